/*
 * Plays a small blog-posting web API from memory, so that client code can be run against it over
 * HTTP. Tests register keys first and then read back what was accepted. Each request passes
 * through path, key and method checks in that order, and a new post is stored only after its
 * fields pass too, so a refused request leaves the list as it was.
 */
#include "support/doubles/MataroaDouble.h"

#include <QDate>
#include <QJsonArray>

namespace Doubles {

namespace {

void fail(httplib::Response &response, int status, const char *name, const QString &message)
{
    ApiDouble::json(response, status, { { QStringLiteral("ok"), false }, { QLatin1String(name), message } });
}

} // namespace

MataroaDouble::MataroaDouble() = default;

MataroaDouble::~MataroaDouble()
{
    // Done here because the members and this class's handle() are gone once the destructor body
    // ends.
    stop();
}

void MataroaDouble::addKey(const QString &apiKey, const QString &username)
{
    std::lock_guard lock(m_mutex);
    m_keys.insert(apiKey, username);
}

QList<MataroaDouble::Post> MataroaDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, which later requests do not change.
    return m_posts;
}

void MataroaDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    if (path(request) != QLatin1String("/api/posts/")) {
        response.status = 404;
        response.set_content("<h1>Not Found</h1>", "text/html");
        return;
    }
    const QString key = credential(request, "Bearer");
    if (!m_keys.contains(key)) {
        fail(response, 403, "error", QStringLiteral("Not authorized."));
        return;
    }
    if (request.method == "GET") {
        QJsonArray list;
        for (const Post &p : std::as_const(m_posts)) {
            if (p.user != m_keys.value(key))
                continue;
            // The URL ends in a slash, so its last section is empty and the slug is the one before
            // it: ".../blog/post-1/" gives "post-1".
            list.append(QJsonObject { { QStringLiteral("title"), p.title },
                { QStringLiteral("slug"), p.url.section(QLatin1Char('/'), -2, -2) }, { QStringLiteral("body"), p.body },
                { QStringLiteral("published_at"), p.publishedAt.isEmpty() ? QJsonValue() : QJsonValue(p.publishedAt) },
                { QStringLiteral("url"), p.url } });
        }
        json(response, 200, { { QStringLiteral("ok"), true }, { QStringLiteral("post_list"), list } });
        return;
    }
    if (request.method != "POST") {
        fail(response, 405, "error", QStringLiteral("Method not allowed."));
        return;
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body) {
        fail(response, 400, "message", QStringLiteral("Input data invalid."));
        return;
    }
    Post post;
    post.user = m_keys.value(key);
    post.title = body->value(QLatin1String("title")).toString();
    // A missing or non-string title reads as an empty string, so it is refused here as well.
    if (post.title.trimmed().isEmpty()) {
        fail(response, 400, "message", QStringLiteral("Title field is required."));
        return;
    }
    post.body = body->value(QLatin1String("body")).toString();
    post.publishedAt = body->value(QLatin1String("published_at")).toString();
    // Impossible days such as 2026-02-30 are refused.
    if (!post.publishedAt.isEmpty() && !QDate::fromString(post.publishedAt, Qt::ISODate).isValid()) {
        fail(response, 400, "message", QStringLiteral("Input data invalid."));
        return;
    }
    // Numbered across all users: after one user's post-1, another user's first post is post-2.
    const QString slug = QStringLiteral("post-%1").arg(m_posts.size() + 1);
    post.url = QStringLiteral("https://%1.mataroa.blog/blog/%2/").arg(post.user, slug);
    m_posts.append(post);
    json(response, 200,
        { { QStringLiteral("ok"), true }, { QStringLiteral("slug"), slug }, { QStringLiteral("url"), post.url } });
}

} // namespace Doubles
