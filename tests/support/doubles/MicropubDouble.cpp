#include "support/doubles/MicropubDouble.h"

namespace Doubles {

namespace {

void fail(httplib::Response &response, int status, const QString &error, const QString &description)
{
    ApiDouble::json(
        response, status, { { QStringLiteral("error"), error }, { QStringLiteral("error_description"), description } });
}

} // namespace

MicropubDouble::MicropubDouble() = default;

MicropubDouble::~MicropubDouble()
{
    stop();
}

void MicropubDouble::addToken(const QString &token, const QStringList &blogs)
{
    std::lock_guard lock(m_mutex);
    m_tokens.insert(token, blogs);
}

QList<MicropubDouble::Entry> MicropubDouble::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void MicropubDouble::handle(const httplib::Request &request, httplib::Response &response)
{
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
    if (request.method != "POST") {
        fail(response, 400, QStringLiteral("invalid_request"), QStringLiteral("Only q=config is supported by GET."));
        return;
    }
    const std::optional<FormFields> form = formBody(request);
    if (!form || field(*form, QStringLiteral("h")) != QLatin1String("entry")) {
        fail(response, 400, QStringLiteral("invalid_request"), QStringLiteral("Expected h=entry."));
        return;
    }
    Entry entry;
    entry.token = token;
    entry.name = field(*form, QStringLiteral("name"));
    entry.content = field(*form, QStringLiteral("content"));
    entry.categories = fields(*form, QStringLiteral("category[]"));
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
    entry.url = entry.blog + QStringLiteral("2026/01/05/post-%1.html").arg(m_entries.size() + 1);
    m_entries.append(entry);
    response.status = 202;
    response.set_header("Location", entry.url.toStdString());
}

} // namespace Doubles
