/*
 * Plays three Telegraph methods from memory: creating a page, listing an account's pages and
 * describing the account. handle() routes by path, reads the parameters from JSON or a form, and
 * runs its checks in a fixed order, so the first one that fails names the error. Accepted pages
 * are appended to m_pages, which listPages() walks backwards to put the newest first. addAccount()
 * has to register a token before requests with it succeed.
 */
#include "support/doubles/TelegraphDouble.h"

#include <QDate>
#include <QJsonDocument>

namespace Doubles {

namespace {

void error(httplib::Response &response, const char *name)
{
    ApiDouble::json(
        response, 200, { { QStringLiteral("ok"), false }, { QStringLiteral("error"), QLatin1String(name) } });
}

} // namespace

TelegraphDouble::TelegraphDouble() = default;

TelegraphDouble::~TelegraphDouble()
{
    // Called here and not left to the base destructor: by then m_pages and the other members are
    // gone, and a virtual call no longer reaches this class's handle().
    stop();
}

void TelegraphDouble::addAccount(const QString &accessToken)
{
    std::lock_guard lock(m_mutex);
    m_tokens << accessToken;
}

QList<TelegraphDouble::Page> TelegraphDouble::pages() const
{
    std::lock_guard lock(m_mutex);
    return m_pages;
}

// Checks the tree depth first, and one bad node anywhere refuses the whole of it. For
// [{"tag":"p","children":["x",{"tag":"h1"}]}] the string passes, the nested call finds h1 outside
// the list, and both levels return false. An empty array is valid here, which is why handle()
// tests for emptiness separately.
bool TelegraphDouble::validNodes(const QJsonArray &nodes)
{
    static const QStringList tags { QStringLiteral("a"), QStringLiteral("aside"), QStringLiteral("b"),
        QStringLiteral("blockquote"), QStringLiteral("br"), QStringLiteral("code"), QStringLiteral("em"),
        QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("hr"), QStringLiteral("i"), QStringLiteral("iframe"), QStringLiteral("img"),
        QStringLiteral("li"), QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("s"),
        QStringLiteral("strong"), QStringLiteral("u"), QStringLiteral("ul"), QStringLiteral("video") };
    for (const QJsonValue &n : nodes) {
        if (n.isString())
            continue;
        if (!n.isObject())
            return false;
        const QJsonObject o = n.toObject();
        // A missing or non-string tag reads as an empty string, which is not in the list, so the
        // node is refused.
        if (!tags.contains(o.value(QLatin1String("tag")).toString()))
            return false;
        for (const QString &key : o.keys()) {
            if (key != QLatin1String("tag") && key != QLatin1String("attrs") && key != QLatin1String("children"))
                return false;
        }
        for (const QString &attr : o.value(QLatin1String("attrs")).toObject().keys()) {
            if (attr != QLatin1String("href") && attr != QLatin1String("src"))
                return false;
        }
        // children may be left out, as for br or img, but when present it must be an array whose
        // nodes pass the same checks.
        if (o.contains(QLatin1String("children"))
            && (!o.value(QLatin1String("children")).isArray()
                || !validNodes(o.value(QLatin1String("children")).toArray())))
            return false;
    }
    return true;
}

namespace {

// The plain text of Telegraph nodes, as its description of a page starts.
void appendText(const QJsonArray &nodes, QString &text)
{
    // Texts are joined with nothing between them: two paragraphs "One" and "Two" give "OneTwo". A
    // node without children adds nothing.
    for (const QJsonValue &node : nodes) {
        if (node.isString())
            text += node.toString();
        else
            appendText(node.toObject().value(QLatin1String("children")).toArray(), text);
    }
}

} // namespace

void TelegraphDouble::listPages(const httplib::Request &request, httplib::Response &response)
{
    // getPageList(access_token, offset = 0, limit = 50, 0..200): the account's pages, newest
    // first, as {"ok": true, "result": {"total_count": N, "pages": [Page]}} without content.
    QJsonObject params;
    // JSON is tried first. From a form, every value arrives as a string, which matters for the
    // numbers read below.
    if (const std::optional<QJsonObject> body = jsonBody(request)) {
        params = *body;
    } else if (const std::optional<FormFields> form = formBody(request)) {
        for (const auto &[name, value] : *form)
            params.insert(name, value);
    }
    const QString token = params.value(QLatin1String("access_token")).toString();
    if (!m_tokens.contains(token)) {
        error(response, "ACCESS_TOKEN_INVALID");
        return;
    }
    // Going through QVariant accepts both 10 and "10"; QJsonValue's own toInt() would turn the
    // string into its default. Text that is no number becomes 0.
    const int offset = params.value(QLatin1String("offset")).toVariant().toInt();
    const int limit
        = params.contains(QLatin1String("limit")) ? params.value(QLatin1String("limit")).toVariant().toInt() : 50;
    if (limit < 0 || limit > 200) {
        error(response, "LIMIT_INVALID");
        return;
    }
    QJsonArray pages;
    int total = 0;
    for (qsizetype i = m_pages.size() - 1; i >= 0; --i) {
        const Page &page = m_pages[i];
        if (page.token != token)
            continue;
        // The old value of total is the page's position among this token's pages, and it rises for
        // skipped pages too, so total_count covers them all. With 5 pages, offset 1 and limit 2,
        // positions 1 and 2 are listed and total ends at 5.
        if (total++ < offset || pages.size() >= limit)
            continue;
        // Whitespace is collapsed before the cut, so line breaks and runs of spaces do not use up
        // the 150 characters.
        QString text;
        appendText(page.content, text);
        pages.append(
            QJsonObject { { QStringLiteral("path"), page.url.mid(QStringLiteral("https://telegra.ph/").size()) },
                { QStringLiteral("url"), page.url }, { QStringLiteral("title"), page.title },
                { QStringLiteral("description"), text.simplified().left(150) },
                { QStringLiteral("author_name"), page.authorName }, { QStringLiteral("views"), 0 },
                { QStringLiteral("can_edit"), true } });
    }
    json(response, 200,
        { { QStringLiteral("ok"), true },
            { QStringLiteral("result"),
                QJsonObject { { QStringLiteral("total_count"), total }, { QStringLiteral("pages"), pages } } } });
}

// getAccountInfo: the account of the token (short_name, author_name), or
// ACCESS_TOKEN_INVALID.
void TelegraphDouble::accountInfo(const httplib::Request &request, httplib::Response &response)
{
    // The body is preferred; only when it is neither JSON nor a form is the token taken from the
    // request's parameters, as in a plain GET.
    QString token;
    if (const std::optional<QJsonObject> body = jsonBody(request))
        token = body->value(QLatin1String("access_token")).toString();
    else if (const std::optional<FormFields> form = formBody(request))
        token = field(*form, QStringLiteral("access_token"));
    else
        token = QString::fromStdString(request.get_param_value("access_token"));
    if (!m_tokens.contains(token)) {
        error(response, "ACCESS_TOKEN_INVALID");
        return;
    }
    json(response, 200,
        { { QStringLiteral("ok"), true },
            { QStringLiteral("result"),
                QJsonObject { { QStringLiteral("short_name"), QStringLiteral("postloom") },
                    { QStringLiteral("author_name"), QString() }, { QStringLiteral("author_url"), QString() } } } });
}

void TelegraphDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    // This method and the next take any HTTP verb; the POST check further down applies to
    // createPage alone.
    if (path(request) == QLatin1String("/getPageList")) {
        listPages(request, response);
        return;
    }
    if (path(request) == QLatin1String("/getAccountInfo")) {
        accountInfo(request, response);
        return;
    }
    if (path(request) != QLatin1String("/createPage")) {
        error(response, "METHOD_NOT_FOUND");
        return;
    }
    // Telegraph takes its parameters as a form or as JSON (content then an array).
    QJsonObject params;
    if (const std::optional<QJsonObject> body = jsonBody(request)) {
        params = *body;
    } else if (const std::optional<FormFields> form = formBody(request)) {
        for (const auto &[name, value] : *form)
            params.insert(name, value);
        // In a form, content is JSON text, so it is parsed and replaced by the array that the JSON
        // branch already has. Text that does not parse becomes an empty array and ends as
        // CONTENT_REQUIRED.
        params.insert(QStringLiteral("content"),
            QJsonDocument::fromJson(params.value(QLatin1String("content")).toString().toUtf8()).array());
    }
    // Empty params mean that neither reader accepted the body, or that the JSON object had no
    // members; the form branch has at least content.
    if (request.method != "POST" || params.isEmpty()) {
        error(response, "CONTENT_TYPE_NOT_SUPPORTED");
        return;
    }
    const QString token = params.value(QLatin1String("access_token")).toString();
    if (!m_tokens.contains(token)) {
        error(response, "ACCESS_TOKEN_INVALID");
        return;
    }
    const QString title = params.value(QLatin1String("title")).toString();
    // Trimming serves this test only; the title is stored and returned with its outer spaces.
    if (title.trimmed().isEmpty()) {
        error(response, "TITLE_REQUIRED");
        return;
    }
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (title.size() > 256) {
        error(response, "TITLE_TOO_LONG");
        return;
    }
    const QString author = params.value(QLatin1String("author_name")).toString();
    if (author.size() > 128) {
        error(response, "AUTHOR_NAME_TOO_LONG");
        return;
    }
    const QJsonArray content = params.value(QLatin1String("content")).toArray();
    // The limit applies to the UTF-8 bytes of the array written out again compactly, so spacing in
    // the request does not count. 65536 bytes pass, 65537 do not.
    if (QJsonDocument(content).toJson(QJsonDocument::Compact).size() > 64 * 1024) {
        error(response, "CONTENT_TOO_BIG");
        return;
    }
    if (content.isEmpty()) {
        error(response, "CONTENT_REQUIRED");
        return;
    }
    if (!validNodes(content)) {
        error(response, "CONTENT_FORMAT_INVALID");
        return;
    }

    QString slug;
    // Each run of other characters becomes one hyphen, at the ends too: "Hello, world!" gives
    // "Hello-world-", and on 17 May the path is "Hello-world--05-17". Letters of any script are
    // kept.
    for (const QChar c : title) {
        if (c.isLetterOrNumber())
            slug += c;
        else if (!slug.endsWith(QLatin1Char('-')))
            slug += QLatin1Char('-');
    }
    slug = slug.isEmpty() ? QStringLiteral("page") : slug;
    QString pagePath = slug + QDate::currentDate().toString(QStringLiteral("-MM-dd"));
    // The count is kept under the path without a suffix, and the old value is used: the first page
    // sees 0 and stays bare, the second sees 1 and gets "-2", the third "-3".
    const int seen = m_paths[pagePath]++;
    if (seen > 0)
        pagePath += QStringLiteral("-%1").arg(seen + 1);
    Page page { token, title, author, content, QStringLiteral("https://telegra.ph/") + pagePath };
    m_pages.append(page);
    json(response, 200,
        { { QStringLiteral("ok"), true },
            { QStringLiteral("result"),
                QJsonObject { { QStringLiteral("path"), pagePath }, { QStringLiteral("url"), page.url },
                    { QStringLiteral("title"), title }, { QStringLiteral("author_name"), author },
                    { QStringLiteral("views"), 0 }, { QStringLiteral("can_edit"), true } } } });
}

} // namespace Doubles
