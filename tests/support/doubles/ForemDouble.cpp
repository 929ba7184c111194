/*
 * Imitates a publishing API in memory: `handle` picks the route, checks method and key, and either
 * stores an article or reports on stored ones. A create passes its checks in a fixed order
 * (method, key, body, title, tags, publish rate), and the first failure answers and returns before
 * anything is stored. Articles are kept in arrival order and their list index determines their id,
 * which both the create answer and `listPublished` rely on. Keys map to usernames, so ownership,
 * listing and the rate limit go by user rather than by key.
 */
#include "support/doubles/ForemDouble.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QRegularExpression>
#include <algorithm>

namespace Doubles {

namespace {

// Puts the status both on the HTTP response and in the JSON body, so the two cannot disagree.
void fail(httplib::Response &response, int status, const QString &message)
{
    ApiDouble::json(response, status, { { QStringLiteral("error"), message }, { QStringLiteral("status"), status } });
}

} // namespace

ForemDouble::ForemDouble() = default;

ForemDouble::~ForemDouble()
{
    stop();
}

void ForemDouble::addKey(const QString &apiKey, const QString &username)
{
    std::lock_guard lock(m_mutex);
    // Adding the same key again replaces its username; two keys given the same username share
    // articles and rate limit.
    m_keys.insert(apiKey, username);
}

void ForemDouble::setPublishLimit(int limit)
{
    std::lock_guard lock(m_mutex);
    m_publishLimit = limit;
}

QList<ForemDouble::Article> ForemDouble::articles() const
{
    std::lock_guard lock(m_mutex);
    return m_articles;
}

void ForemDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    // Checked before routing, so a missing or blank user agent gets this 403 even on an unknown
    // path or with a valid key.
    if (header(request, "User-Agent").trimmed().isEmpty()) {
        response.status = 403;
        return;
    }
    if (path(request) == QLatin1String("/api/articles/me/published")) {
        const QString key = QString::fromUtf8(header(request, "api-key"));
        if (request.method != "GET")
            fail(response, 405, QStringLiteral("method not allowed"));
        else if (!m_keys.contains(key))
            fail(response, 401, QStringLiteral("unauthorized"));
        else
            listPublished(m_keys.value(key), request, response);
        return;
    }
    if (path(request) == QLatin1String("/api/users/me")) {
        // The key's own user; like every Forem route, an unknown key is 401.
        const QString key = QString::fromUtf8(header(request, "api-key"));
        if (request.method != "GET") {
            fail(response, 405, QStringLiteral("method not allowed"));
        } else if (!m_keys.contains(key)) {
            fail(response, 401, QStringLiteral("unauthorized"));
        } else {
            // The id is the same fixed number for each user; the username is what tells them
            // apart.
            json(response, 200,
                { { QStringLiteral("type_of"), QStringLiteral("user") }, { QStringLiteral("id"), 7 },
                    { QStringLiteral("username"), m_keys.value(key) } });
        }
        return;
    }
    if (path(request) != QLatin1String("/api/articles")) {
        fail(response, 404, QStringLiteral("not found"));
        return;
    }
    if (request.method != "POST") {
        fail(response, 405, QStringLiteral("method not allowed"));
        return;
    }
    const QString key = QString::fromUtf8(header(request, "api-key"));
    if (!m_keys.contains(key)) {
        fail(response, 401, QStringLiteral("unauthorized"));
        return;
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    // A missing body gives an empty object here, so the test below can treat bad JSON, an absent
    // `article` and an `article` that is not an object alike.
    const QJsonObject article = body ? body->value(QLatin1String("article")).toObject() : QJsonObject();
    if (!body || !body->value(QLatin1String("article")).isObject()) {
        fail(response, 400, QStringLiteral("param is missing or the value is empty: article"));
        return;
    }
    const QString title = article.value(QLatin1String("title")).toString();
    if (title.trimmed().isEmpty()) {
        fail(response, 422, QStringLiteral("Validation failed: Title can't be blank"));
        return;
    }
    QStringList tags;
    const QJsonValue tagValue = article.value(QLatin1String("tags"));
    // The string form is split, trimmed and rid of empty parts: "a, b,," gives two tags. Array
    // items are taken as they are, so an empty or padded one stays and fails the character check
    // below.
    if (tagValue.isString()) {
        for (const QString &t : tagValue.toString().split(QLatin1Char(','))) {
            if (!t.trimmed().isEmpty())
                tags << t.trimmed();
        }
    } else {
        for (const QJsonValue &t : tagValue.toArray())
            tags << t.toString();
    }
    if (tags.size() > 4) {
        fail(response, 422, QStringLiteral("Validation failed: Tag list exceed the maximum of 4 tags"));
        return;
    }
    // Forem lowercases every tag and checks each against Ruby's [[:alnum:]] (letters, marks
    // and decimal digits of any script) and 30 characters; one bad tag fails the article.
    static const QRegularExpression alnum(
        QStringLiteral("^[\\p{L}\\p{M}\\p{Nd}]+$"), QRegularExpression::UseUnicodePropertiesOption);
    // Iterates by reference so the lowercased form is what gets stored and returned.
    for (QString &tag : tags) {
        tag = tag.toLower();
        // Counts code points, not UTF-16 units, so a letter outside the basic plane counts once
        // rather than twice.
        if (tag.toUcs4().size() > 30) {
            fail(response, 422,
                QStringLiteral("Validation failed: Tag \"%1\" is too long (maximum is 30 characters)").arg(tag));
            return;
        }
        if (!alnum.match(tag).hasMatch()) {
            fail(response, 422,
                QStringLiteral("Validation failed: Tag \"%1\" contains non-alphanumeric characters").arg(tag));
            return;
        }
    }
    const bool published = article.value(QLatin1String("published")).toBool(false);
    // Drafts skip the rate limit altogether: they are neither counted nor refused.
    if (published) {
        const auto now = std::chrono::steady_clock::now();
        const QString user = m_keys.value(key);
        int recent = 0;
        // Counts this user's earlier publications less than 30 seconds old; one exactly 30 seconds
        // old has dropped out. The steady clock keeps the window unaffected by changes to the
        // system time.
        for (const auto &[who, when] : std::as_const(m_published))
            recent += who == user && now - when < std::chrono::seconds(30) ? 1 : 0;
        // The current article is not in `recent` yet. With a limit of 9, the tenth sees 9 and
        // passes, and the eleventh sees 10 and is refused.
        if (recent > m_publishLimit) {
            response.set_header("Retry-After", "30");
            fail(response, 429, QStringLiteral("Rate limit reached, try again in 30 seconds"));
            return;
        }
        // Recorded after the refusal above, so rejected attempts do not extend the wait.
        m_published.append({ user, now });
    }
    Article stored;
    stored.username = m_keys.value(key);
    stored.title = title;
    stored.bodyMarkdown = article.value(QLatin1String("body_markdown")).toString();
    stored.published = article.value(QLatin1String("published")).toBool(false);
    stored.tags = tags;
    stored.accept = header(request, "Accept");
    if (stored.published)
        stored.publishedAt = QDateTime::currentDateTimeUtc();
    // The id is 1000 plus the index the article is about to get, so the first is 1000.
    // `listPublished` recomputes it from the index, so articles must not be removed or reordered.
    const int id = 1000 + int(m_articles.size());
    const QString slug = QStringLiteral("article-%1-4k2j").arg(id);
    stored.url = QStringLiteral("https://dev.to/%1/%2").arg(stored.username, slug);
    m_articles.append(stored);
    json(response, 201,
        { { QStringLiteral("id"), id }, { QStringLiteral("title"), title }, { QStringLiteral("slug"), slug },
            { QStringLiteral("path"), QStringLiteral("/%1/%2").arg(stored.username, slug) },
            { QStringLiteral("url"), stored.url }, { QStringLiteral("published"), stored.published },
            { QStringLiteral("tag_list"), tags.join(QStringLiteral(", ")) } });
}

void ForemDouble::listPublished(const QString &username, const httplib::Request &request, httplib::Response &response)
{
    // Forem reads the numbers leniently: what is not one counts as absent, and per_page is
    // held to its maximum.
    const int page = std::max(1, QString::fromStdString(request.get_param_value("page")).toInt());
    const int asked = QString::fromStdString(request.get_param_value("per_page")).toInt();
    // For example, 0 or "abc" gives 30 and 5000 gives 1000.
    const int perPage = asked <= 0 ? 30 : std::min(asked, 1000);
    // Holds indices rather than copies, because the id is derived from the position in
    // `m_articles`.
    QList<int> mine;
    for (int i = 0; i < m_articles.size(); ++i) {
        if (m_articles[i].username == username && m_articles[i].published)
            mine.append(i);
    }
    // Newest first; on equal times the later-stored article, with the higher index, comes first,
    // which keeps paging stable.
    std::stable_sort(mine.begin(), mine.end(), [this](int a, int b) {
        return m_articles[a].publishedAt > m_articles[b].publishedAt
            || (m_articles[a].publishedAt == m_articles[b].publishedAt && a > b);
    });
    QJsonArray list;
    // Page 2 at 30 a page starts at position 30. A page past the end skips the loop and answers an
    // empty array with 200. The cast comes first so that the product is computed in `qsizetype`.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < mine.size() && list.size() < perPage; ++i) {
        const Article &a = m_articles[mine[i]];
        const int id = 1000 + mine[i];
        list.append(QJsonObject { { QStringLiteral("type_of"), QStringLiteral("article") },
            { QStringLiteral("id"), id }, { QStringLiteral("title"), a.title },
            { QStringLiteral("description"), a.bodyMarkdown.left(100) }, { QStringLiteral("published"), true },
            { QStringLiteral("published_at"), a.publishedAt.toString(Qt::ISODate) }, { QStringLiteral("url"), a.url },
            { QStringLiteral("body_markdown"), a.bodyMarkdown },
            { QStringLiteral("tag_list"), QJsonArray::fromStringList(a.tags) } });
    }
    response.status = 200;
    response.set_content(QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace Doubles
