/*
 * Answers a small blog API from memory. handle() picks a route by method and path, and the route
 * methods check the token, read the input and reply through json() or fail(). logIn() turns an
 * alias and password into an entry of m_tokens; the other routes follow that token back to the
 * alias and from there to the user's collections in m_users. createPost() appends to m_posts,
 * which listPosts() reads back through a timed cache for each owner. A test has to call addUser()
 * before a login can succeed.
 */
#include "support/doubles/WriteFreelyDouble.h"

#include "sdk/Helper/Clock.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace Doubles {

namespace {

// Puts the code both in the HTTP status and in the JSON body, so a client sees the same number
// whichever it reads. It only fills in the response; the caller must return afterwards, or later
// code would overwrite the error.
void fail(httplib::Response &response, int code, const QString &message)
{
    response.status = code;
    ApiDouble::json(response, code, { { QStringLiteral("code"), code }, { QStringLiteral("error_msg"), message } });
}

} // namespace

WriteFreelyDouble::WriteFreelyDouble() = default;

WriteFreelyDouble::~WriteFreelyDouble()
{
    // Called here because the maps and lists that handle() uses are destroyed right after this
    // body, before the base class's destructor runs.
    stop();
}

void WriteFreelyDouble::addUser(const QString &alias, const QString &password, const QStringList &moreCollections)
{
    std::lock_guard lock(m_mutex);
    // The alias itself is the first collection: "ann" with { "notes" } owns "ann" and "notes".
    // Adding an alias again replaces the whole entry, which also clears its silenced mark and its
    // last login.
    m_users.insert(alias, { password, QStringList { alias } + moreCollections });
}

void WriteFreelyDouble::revokeTokens()
{
    std::lock_guard lock(m_mutex);
    // Only the tokens go. Each user's lastLogin stays, so a new login straight after this can
    // still get 429 until the login interval has passed.
    m_tokens.clear();
}

void WriteFreelyDouble::setRefuseTokens(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuseTokens = refuse;
}

void WriteFreelyDouble::setLoginInterval(std::chrono::milliseconds interval)
{
    std::lock_guard lock(m_mutex);
    // An interval of 0 lets the same alias log in again at once, since an elapsed time of 0 ms is
    // not below 0.
    m_loginInterval = interval;
}

void WriteFreelyDouble::setOmitPostUrl(bool omit)
{
    std::lock_guard lock(m_mutex);
    m_omitPostUrl = omit;
}

void WriteFreelyDouble::silence(const QString &alias)
{
    std::lock_guard lock(m_mutex);
    if (const auto user = m_users.find(alias); user != m_users.end())
        user->silenced = true;
}

int WriteFreelyDouble::logins() const
{
    std::lock_guard lock(m_mutex);
    return m_logins;
}

QList<WriteFreelyDouble::Post> WriteFreelyDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

QStringList WriteFreelyDouble::extractTags(const QString &body)
{
    // Without the multiline option ^ matches only at the start of the body; a tag that opens a
    // later line is found because \s takes the newline before it. "#one#two" gives only "one", and
    // "a#b" gives nothing.
    static const QRegularExpression hashtag(
        QStringLiteral("(?:^|\\s)#([\\p{L}\\p{M}\\p{N}_]+)"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList tags;
    for (auto it = hashtag.globalMatch(body); it.hasNext();) {
        const QString tag = it.next().captured(1);
        // Keeps the order of first appearance and compares case: "#Qt #qt #Qt" gives "Qt", "qt".
        if (!tags.contains(tag))
            tags << tag;
    }
    return tags;
}

void WriteFreelyDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    if (anonymousClient(request)) {
        fail(response, 403, QStringLiteral("Forbidden."));
        return;
    }
    const QString p = path(request);
    static const QRegularExpression collectionPosts(QStringLiteral("^/api/collections/([^/]+)/posts$"));
    // The GET routes must come before the test for POST. Past that test an unknown path gets 404
    // for a POST, but 405 for any other method.
    if (request.method == "GET" && p == QLatin1String("/api/me/posts")) {
        listPosts(request, response);
    } else if (request.method == "GET" && p == QLatin1String("/api/me/collections")) {
        myCollections(request, response);
    } else if (request.method != "POST") {
        fail(response, 405, QStringLiteral("Method not allowed."));
    } else if (p == QLatin1String("/api/auth/login")) {
        logIn(request, response);
    } else if (p == QLatin1String("/api/posts")) {
        // An empty collection name tells createPost() that the post belongs to no collection.
        createPost(request, response, QString());
    } else if (const auto m = collectionPosts.match(p); m.hasMatch()) {
        createPost(request, response, QUrl::fromPercentEncoding(m.captured(1).toUtf8()));
    } else {
        fail(response, 404, QStringLiteral("Page not found."));
    }
}

void WriteFreelyDouble::logIn(const httplib::Request &request, httplib::Response &response)
{
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body) {
        fail(response, 400, QStringLiteral("Expected JSON."));
        return;
    }
    const QString alias = body->value(QLatin1String("alias")).toString();
    const QString pass = body->value(QLatin1String("pass")).toString();
    if (alias.isEmpty() || pass.isEmpty()) {
        fail(response, 400, QStringLiteral("A username and password are required."));
        return;
    }
    auto user = m_users.find(alias);
    if (user == m_users.end()) {
        fail(response, 404, QStringLiteral("User doesn't exist."));
        return;
    }
    const QDateTime now = Harbek::Helper::Clock::currentDateTimeUtc();
    // The loggedIn flag is needed because msecsTo() gives 0 for an unset lastLogin, which would
    // refuse even the first login. With the default 3000 ms, a login 2999 ms after the last is
    // refused and one at 3000 ms passes. This comes before the password check, so a wrong password
    // within the interval gets 429, not 401.
    if (user->loggedIn && user->lastLogin.msecsTo(now) < m_loginInterval.count()) {
        fail(response, 429, QStringLiteral("You're doing that too much."));
        return;
    }
    if (user->password != pass) {
        fail(response, 401, QStringLiteral("Incorrect password."));
        return;
    }
    // Reached only by a successful login, so failed attempts neither start nor extend the
    // interval. Earlier tokens of the alias stay valid beside the new one.
    user->loggedIn = true;
    user->lastLogin = now;
    ++m_logins;
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_tokens.insert(token, alias);
    json(response, 200,
        { { QStringLiteral("code"), 200 },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("access_token"), token },
                    { QStringLiteral("user"), QJsonObject { { QStringLiteral("username"), alias } } } } } });
}

// GET /api/me/collections: the blogs of the token's user, {"code": 200, "data": [{alias, title}]}.
void WriteFreelyDouble::myCollections(const httplib::Request &request, httplib::Response &response)
{
    QString token = QString::fromUtf8(header(request, "Authorization")).trimmed();
    // The "Token " prefix (6 characters) is optional: a bare token works too, while another scheme
    // stays part of the string and fails the lookup below.
    if (token.startsWith(QLatin1String("Token ")))
        token = token.mid(6).trimmed();
    if (token.isEmpty()) {
        fail(response, 401, QStringLiteral("Not logged in."));
        return;
    }
    if (m_refuseTokens || !m_tokens.contains(token)) {
        fail(response, 401, QStringLiteral("Invalid access token."));
        return;
    }
    QJsonArray list;
    for (const QString &alias : m_users.value(m_tokens.value(token)).collections)
        list.append(QJsonObject { { QStringLiteral("alias"), alias }, { QStringLiteral("title"), alias } });
    json(response, 200, { { QStringLiteral("code"), 200 }, { QStringLiteral("data"), list } });
}

void WriteFreelyDouble::createPost(
    const httplib::Request &request, httplib::Response &response, const QString &collection)
{
    QString token = QString::fromUtf8(header(request, "Authorization")).trimmed();
    if (token.startsWith(QLatin1String("Token ")))
        token = token.mid(6).trimmed();
    // A post without a token is allowed only outside collections; it is then stored with an empty
    // owner.
    if (token.isEmpty() && !collection.isEmpty()) {
        fail(response, 401, QStringLiteral("You must be logged in to post to a collection."));
        return;
    }
    QString owner;
    if (!token.isEmpty()) {
        if (m_refuseTokens || !m_tokens.contains(token)) {
            fail(response, 401, QStringLiteral("Invalid access token."));
            return;
        }
        owner = m_tokens.value(token);
        if (m_users.value(owner).silenced) {
            fail(response, 403, QStringLiteral("Account is silenced."));
            return;
        }
    }
    if (!collection.isEmpty()) {
        // Looks through every user's collections first, so that a name nobody owns gets 404 and
        // another user's collection gets 403.
        bool exists = false;
        for (const User &u : std::as_const(m_users))
            exists = exists || u.collections.contains(collection);
        if (!exists) {
            fail(response, 404, QStringLiteral("Collection doesn't exist."));
            return;
        }
        if (!m_users.value(owner).collections.contains(collection)) {
            fail(response, 403, QStringLiteral("You don't have permission to post to this blog."));
            return;
        }
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body) {
        fail(response, 400, QStringLiteral("Expected JSON."));
        return;
    }
    const QString text = body->value(QLatin1String("body")).toString();
    if (text.trimmed().isEmpty()) {
        fail(response, 400, QStringLiteral("Post body is empty."));
        return;
    }
    Post post;
    post.owner = owner;
    post.collection = collection;
    // The id must be built before the slug, whose line advances m_nextPost: the first post gets
    // "p000001x0aw" and "post-1". Refused requests return earlier and use up no number.
    post.id = QStringLiteral("p%1x0aw").arg(m_nextPost, 6, 10, QLatin1Char('0'));
    const QString slug = QStringLiteral("post-%1").arg(m_nextPost++);
    post.title = body->value(QLatin1String("title")).toString();
    post.body = text;
    post.tags = extractTags(text);
    const QString collectionUrl = QStringLiteral("https://write.as/%1/").arg(collection);
    // Only a post outside collections gets an address on this double. listPosts() relies on the
    // slug being the last segment of a collection post's address.
    post.url = collection.isEmpty() ? QString(baseUrl() + QLatin1Char('/') + post.id) : QString(collectionUrl + slug);
    post.created = Harbek::Helper::Clock::currentDateTimeUtc();
    m_posts.append(post);

    QJsonObject data { { QStringLiteral("id"), post.id },
        { QStringLiteral("slug"), collection.isEmpty() ? QJsonValue() : QJsonValue(slug) },
        { QStringLiteral("title"), post.title }, { QStringLiteral("body"), post.body },
        { QStringLiteral("tags"), QJsonArray::fromStringList(post.tags) } };
    if (!collection.isEmpty())
        data.insert(QStringLiteral("collection"),
            QJsonObject { { QStringLiteral("alias"), collection }, { QStringLiteral("url"), collectionUrl } });
    // Leaves out only the post's own url; the collection object above keeps its url.
    if (!m_omitPostUrl)
        data.insert(QStringLiteral("url"), post.url);
    json(response, 201, { { QStringLiteral("code"), 201 }, { QStringLiteral("data"), data } });
}

QString WriteFreelyDouble::tokenOwner(const httplib::Request &request, httplib::Response &response)
{
    QString token = QString::fromUtf8(header(request, "Authorization")).trimmed();
    if (token.startsWith(QLatin1String("Token ")))
        token = token.mid(6).trimmed();
    if (token.isEmpty()) {
        fail(response, 401, QStringLiteral("Not logged in."));
        return QString();
    }
    if (m_refuseTokens || !m_tokens.contains(token)) {
        fail(response, 401, QStringLiteral("Invalid access token."));
        return QString();
    }
    // Never empty for an accepted token, because logIn() refuses an empty alias. Callers can
    // therefore take an empty result to mean that the 401 is already written.
    return m_tokens.value(token);
}

void WriteFreelyDouble::listPosts(const httplib::Request &request, httplib::Response &response)
{
    const QString owner = tokenOwner(request, response);
    if (owner.isEmpty())
        return;
    const QDateTime now = Harbek::Helper::Clock::currentDateTimeUtc();
    // The age counts from when the list was built, and a cached answer doesn't renew it. After a
    // list at 0 ms and a post at 1000 ms, a read at 3999 ms still lacks the post and one at 4000
    // ms shows it. createPost() must leave this cache alone, or that delay would vanish.
    if (const auto cached = m_listCache.constFind(owner);
        cached != m_listCache.constEnd() && cached->first.msecsTo(now) < 4000) {
        json(response, 200, { { QStringLiteral("code"), 200 }, { QStringLiteral("data"), cached->second } });
        return;
    }
    QJsonArray list;
    // Posts are appended as they are made, so walking backwards gives newest first. The order
    // matters to a client because Qt::ISODate drops milliseconds, and posts of the same second
    // show equal dates.
    for (qsizetype i = m_posts.size() - 1; i >= 0; --i) {
        const Post &post = m_posts[i];
        if (post.owner != owner)
            continue;
        // Post has no slug field, so the slug is cut from the text after the last slash of url,
        // "post-7" for example; outside a collection it is JSON null.
        QJsonObject item { { QStringLiteral("id"), post.id },
            { QStringLiteral("slug"),
                post.collection.isEmpty() ? QJsonValue() : QJsonValue(post.url.section(QLatin1Char('/'), -1)) },
            { QStringLiteral("appearance"), QStringLiteral("norm") }, { QStringLiteral("language"), QString() },
            { QStringLiteral("rtl"), false }, { QStringLiteral("created"), post.created.toString(Qt::ISODate) },
            { QStringLiteral("updated"), post.created.toString(Qt::ISODate) }, { QStringLiteral("title"), post.title },
            { QStringLiteral("body"), post.body }, { QStringLiteral("tags"), QJsonArray::fromStringList(post.tags) },
            { QStringLiteral("views"), 0 } };
        if (!post.collection.isEmpty())
            item.insert(QStringLiteral("collection"),
                QJsonObject { { QStringLiteral("alias"), post.collection },
                    { QStringLiteral("title"), post.collection },
                    { QStringLiteral("url"), QStringLiteral("https://write.as/%1/").arg(post.collection) } });
        list.append(item);
    }
    // Stored even when the list is empty, so a user's first post can also be missing from the next
    // read.
    m_listCache.insert(owner, { now, list });
    json(response, 200, { { QStringLiteral("code"), 200 }, { QStringLiteral("data"), list } });
}

} // namespace Doubles
