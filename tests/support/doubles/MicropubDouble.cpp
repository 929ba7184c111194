/*
 * Serves Micropub creates and post list queries from memory, so a test can check what a client
 * sent and what it reads back. A test registers tokens first, since handle() refuses an unknown
 * token before looking at the query or form. Seeded posts from addEntry() and posts created over
 * HTTP go into the same m_entries, so both appear in answerSource() and both advance the number
 * used in new urls. The setup and inspection methods take m_mutex around this shared state.
 */
#include "support/doubles/MicropubDouble.h"

#include <QJsonArray>

#include <algorithm>

namespace Doubles {

namespace {

// Gives each refusal the same JSON shape, a short error code plus a readable description. It only
// fills in the response, so callers must return right after it.
void fail(httplib::Response &response, int status, const QString &error, const QString &description)
{
    ApiDouble::json(
        response, status, { { QStringLiteral("error"), error }, { QStringLiteral("error_description"), description } });
}

} // namespace

MicropubDouble::MicropubDouble() = default;

// Stops here and not later in the base class: once this body ends, m_tokens and m_entries are
// destroyed and a virtual call no longer reaches this class's handle().
MicropubDouble::~MicropubDouble()
{
    stop();
}

void MicropubDouble::addToken(const QString &token, const QStringList &blogs)
{
    std::lock_guard lock(m_mutex);
    // A token added twice keeps only the later list of blogs.
    m_tokens.insert(token, blogs);
}

void MicropubDouble::addEntry(const QString &blog, const QString &name, const QString &content, const QDateTime &when)
{
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.name = name;
    entry.content = content;
    entry.blog = blog;
    // The path is appended directly, so blog must end in a slash. The number is the count of all
    // entries plus one, across blogs: with two entries stored, the next is earlier-3.
    entry.url = blog + QStringLiteral("2026/01/04/earlier-%1.html").arg(m_entries.size() + 1);
    // Kept in UTC because answerSource() rewrites the Z suffix that ISO formatting gives only to
    // UTC times.
    entry.published = when.toUTC();
    m_entries.append(entry);
}

int MicropubDouble::sourceQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_sourceQueries;
}

void MicropubDouble::answerSource(const httplib::Request &request, httplib::Response &response, const QString &token)
{
    const QStringList blogs = m_tokens.value(token);
    const QString destination = QString::fromStdString(request.get_param_value("mp-destination"));
    if (!destination.isEmpty() && !blogs.contains(destination)) {
        fail(response, 400, QStringLiteral("invalid_request"),
            QStringLiteral("mp-destination %1 is not one of your blogs.").arg(destination));
        return;
    }
    // An absent parameter yields the fallback with ok set to true; one that is present but not an
    // integer sets ok to false through toInt().
    auto number = [&request](const char *name, int fallback, bool *ok) {
        *ok = true;
        if (!request.has_param(name))
            return fallback;
        return QString::fromStdString(request.get_param_value(name)).toInt(ok);
    };
    bool limitOk = false;
    bool offsetOk = false;
    const int limit = number("limit", DefaultLimit, &limitOk);
    const int offset = number("offset", 0, &offsetOk);
    // A limit of 0 is refused, while an offset of 0 is the normal start of the list.
    if (!limitOk || !offsetOk || limit < 1 || offset < 0) {
        fail(response, 400, QStringLiteral("invalid_request"), QStringLiteral("limit and offset must be numbers."));
        return;
    }
    // value(0) gives an empty string for a token without blogs, where indexing would be out of
    // range.
    const QString blog = destination.isEmpty() ? blogs.value(0) : destination;
    QList<Entry> listed;
    for (const Entry &e : std::as_const(m_entries))
        if (e.blog == blog)
            listed.append(e);
    // Posts with equal times keep the order they were added in, so paging gives the same result on
    // each query.
    std::stable_sort(
        listed.begin(), listed.end(), [](const Entry &a, const Entry &b) { return a.published > b.published; });
    // Counted only after the parameters pass, so refused queries do not show in sourceQueries().
    ++m_sourceQueries;
    QJsonArray items;
    // mid() shortens or empties the page at the end of the list: with 12 posts, offset 10 and
    // limit 10 give the last two, and offset 20 gives an empty items array with status 200.
    for (const Entry &e : listed.mid(offset, limit)) {
        const QJsonObject properties { { QStringLiteral("uid"), QJsonArray { e.url.section(QLatin1Char('-'), -1) } },
            { QStringLiteral("name"), QJsonArray { e.name } }, { QStringLiteral("content"), QJsonArray { e.content } },
            { QStringLiteral("published"),
                QJsonArray { e.published.toString(Qt::ISODate).replace(QLatin1Char('Z'), QStringLiteral("+00:00")) } },
            { QStringLiteral("post-status"), QJsonArray { QStringLiteral("published") } },
            { QStringLiteral("url"), QJsonArray { e.url } },
            { QStringLiteral("category"), QJsonArray::fromStringList(e.categories) } };
        items.append(QJsonObject { { QStringLiteral("type"), QJsonArray { QStringLiteral("h-entry") } },
            { QStringLiteral("properties"), properties } });
    }
    json(response, 200, { { QStringLiteral("items"), items } });
}

QList<MicropubDouble::Entry> MicropubDouble::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void MicropubDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    // Checks run from path to token to request, so a wrong path is 404 even without a token.
    if (path(request) != QLatin1String("/micropub")) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
    }
    const QString token = credential(request, "Bearer");
    if (token.isEmpty()) {
        fail(response, 401, QStringLiteral("unauthorized"), QStringLiteral("No access token was provided."));
        return;
    }
    if (!m_tokens.contains(token)) {
        fail(response, 403, QStringLiteral("forbidden"), QStringLiteral("The app token is not valid."));
        return;
    }
    if (request.method == "GET" && request.get_param_value("q") == "source") {
        answerSource(request, response, token);
        return;
    }
    if (request.method == "GET" && request.get_param_value("q") == "config") {
        // The account's blogs, as Micro.blog lists them for choosing an mp-destination.
        QJsonArray destinations;
        for (const QString &blog : m_tokens.value(token))
            destinations.append(QJsonObject { { QStringLiteral("uid"), blog }, { QStringLiteral("name"), blog } });
        json(response, 200, { { QStringLiteral("destination"), destinations } });
        return;
    }
    // A GET reaches this point only when q is neither source nor config.
    if (request.method != "POST") {
        fail(response, 400, QStringLiteral("invalid_request"),
            QStringLiteral("Only q=config and q=source are supported by GET."));
        return;
    }
    const std::optional<FormFields> form = formBody(request);
    if (!form || field(*form, QStringLiteral("h")) != QLatin1String("entry")) {
        fail(response, 400, QStringLiteral("invalid_request"), QStringLiteral("Expected h=entry."));
        return;
    }
    // Filled in locally and appended only after the last check, so a refused create leaves
    // m_entries and the url numbering unchanged.
    Entry entry;
    entry.token = token;
    entry.name = field(*form, QStringLiteral("name"));
    entry.content = field(*form, QStringLiteral("content"));
    entry.categories = fields(*form, QStringLiteral("category[]"));
    // Trimming is for the test alone; the content is stored with its whitespace as sent.
    if (entry.content.trimmed().isEmpty()) {
        fail(response, 400, QStringLiteral("invalid_request"), QStringLiteral("The content is missing."));
        return;
    }
    const QStringList blogs = m_tokens.value(token);
    const QString destination = field(*form, QStringLiteral("mp-destination"));
    if (!destination.isEmpty() && !blogs.contains(destination)) {
        fail(response, 400, QStringLiteral("invalid_request"),
            QStringLiteral("mp-destination %1 is not one of your blogs.").arg(destination));
        return;
    }
    entry.blog = destination.isEmpty() ? blogs.value(0) : destination;
    // The number must be taken before the append: with three entries stored, this post becomes
    // post-4.
    entry.url = entry.blog + QStringLiteral("2026/01/05/post-%1.html").arg(m_entries.size() + 1);
    entry.published = QDateTime::currentDateTimeUtc();
    m_entries.append(entry);
    response.status = 202;
    response.set_header("Location", entry.url.toStdString());
}

} // namespace Doubles
