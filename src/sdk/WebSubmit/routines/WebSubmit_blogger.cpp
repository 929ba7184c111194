#include "sdk/WebSubmit/routines/WebSubmit_blogger.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/RateLimit.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace Harbek::WebSubmit {

// Also the login-cache key and the section name given to OAuthClient::fromConfig, so a change here
// loses sight of the sessions already cached.
const QString WebSubmit_blogger::Key = QStringLiteral("blogger");
const QString WebSubmit_blogger::DisplayName = QStringLiteral("Blogger");
const QString WebSubmit_blogger::ClientIdName = QStringLiteral("client_id");
const QString WebSubmit_blogger::ClientSecretName = QStringLiteral("client_secret");

namespace {

// An access token this close to its end is not used: it could expire on the way.
constexpr qint64 ExpiryMarginSecs = 60;

// The login-cache entry of an account: its access token and, for an account named by its
// blog's address, the blog id found for that address.
struct Session
{
    QString tokenUrl; // the token endpoint that gave out the access token
    QString grant; // fingerprint of the refresh token it came from
    QString accessToken;
    // Seconds since the Unix epoch; 0 makes tokenUsable turn the token down.
    qint64 expiresAt = 0;
    QString blogFor; // the login name blogId was looked up for
    QString blogId;

    QJsonObject toJson() const
    {
        return { { QStringLiteral("token_url"), tokenUrl }, { QStringLiteral("grant"), grant },
            { QStringLiteral("access_token"), accessToken }, { QStringLiteral("expires_at"), expiresAt },
            { QStringLiteral("blog_for"), blogFor }, { QStringLiteral("blog_id"), blogId } };
    }
    // Missing or mistyped fields read as empty strings and 0, so an empty cache entry becomes a
    // session with no usable token and no blog id. The field names must stay the same as in
    // toJson.
    static Session fromJson(const QJsonObject &o)
    {
        Session s;
        s.tokenUrl = o.value(QStringLiteral("token_url")).toString();
        s.grant = o.value(QStringLiteral("grant")).toString();
        s.accessToken = o.value(QStringLiteral("access_token")).toString();
        s.expiresAt = o.value(QStringLiteral("expires_at")).toInteger();
        s.blogFor = o.value(QStringLiteral("blog_for")).toString();
        s.blogId = o.value(QStringLiteral("blog_id")).toString();
        return s;
    }
    // The token must come from the same endpoint and the same refresh token, and have more than
    // the margin left. With expiresAt 1000 it is usable at second 939 (940 > 939) but no longer at
    // 940.
    bool tokenUsable(const QString &url, const QString &grantPrint) const
    {
        return !accessToken.isEmpty() && tokenUrl == url && grant == grantPrint
            && expiresAt - ExpiryMarginSecs > QDateTime::currentSecsSinceEpoch();
    }
};

// A login name made only of digits is taken as the id itself, with no request: "12345" is an id,
// "123.example.com" is not.
bool isBlogId(const QString &login)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return digits.match(login).hasMatch();
}

// The blog's address as blogs/byurl takes it; empty when the login name is none.
QString blogUrlOf(const QString &login)
{
    // Without a scheme QUrl would read "example.blogspot.com" as a path and leave the host empty,
    // so https is put in front first.
    const QUrl url(login.contains(QLatin1String("://")) ? login : QStringLiteral("https://") + login);
    // The dot keeps out bare words: "myblog" parses as a valid https address with the host
    // "myblog", yet is no blog address.
    if (!url.isValid() || url.host().isEmpty() || !url.host().contains(QLatin1Char('.')))
        return QString();
    const QString scheme
        = url.scheme().toLower() == QLatin1String("http") ? QStringLiteral("http") : QStringLiteral("https");
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    return scheme + QStringLiteral("://") + url.host().toLower() + path;
}

// One post's exchange with the API: the access token, replaced at most once.
class Exchange
{
public:
    // `cacheKey`: the login name exactly as the account holds it, the key the accounts page
    // clears cached logins by.
    Exchange(QString cacheKey, QString refreshToken, GoogleOAuth::Endpoints endpoints, OAuthClient client)
        : m_cacheKey(std::move(cacheKey))
        , m_refreshToken(std::move(refreshToken))
        , m_endpoints(std::move(endpoints))
        , m_client(std::move(client))
    {
        m_session = Session::fromJson(RoutineSupport::cachedObject(WebSubmit_blogger::Key, m_cacheKey));
        if (m_session.tokenUrl != m_endpoints.token.toString())
            m_session = Session(); // another service behind the same name: nothing of it applies
    }

    // Handed out by reference so that findBlogId can put the blog id in; the change stays in
    // memory until save() is called.
    Session &session() { return m_session; }
    // Writes the whole entry, token and blog id together, so saving one never drops the other.
    void save() const { RoutineSupport::saveObject(WebSubmit_blogger::Key, m_cacheKey, m_session.toJson()); }
    // Collected when an error is being built, so the list holds the access token in use at that
    // moment, including one just renewed.
    QStringList secrets() const { return { m_refreshToken, m_client.secret, m_session.accessToken }; }

    // Sends the request with the bearer token, twice at most, and returns the answer whatever its
    // status: judging it is left to the caller. A failed token renewal leaves as an exception.
    HttpResponse call(HttpRequest request)
    {
        // Renewing here also sets m_renewed, so a 401 given to a brand-new token goes back to the
        // caller instead of causing another renewal.
        if (!m_session.tokenUsable(m_endpoints.token.toString(), OAuthSupport::fingerprint(m_refreshToken)))
            renewToken();
        while (true) {
            // Each round starts from the request without the header; adding to the same object
            // would send the old and the new token together on the second try.
            HttpRequest authorized = request;
            authorized.headers.append(
                { QByteArrayLiteral("Authorization"), "Bearer " + m_session.accessToken.toUtf8() });
            HttpResponse response = HttpClient::send(authorized);
            // 401: the token expired or was revoked early. One new token per post: a second
            // 401 is the service's answer.
            if (response.status == 401 && !m_renewed) {
                renewToken();
                continue;
            }
            return response;
        }
    }

    [[noreturn]] void fail(const HttpResponse &response, const QString &what) const
    {
        // Google's quota refusals are 429 (RESOURCE_EXHAUSTED): said as what they are.
        const std::optional<std::chrono::seconds> retryAfter = RateLimit::of(response);
        // refuse() always throws. The handlers only add the waiting time when the response carries
        // one, and otherwise pass the same exception on.
        try {
            refuse(response, what);
        } catch (const ServiceFault &fault) {
            if (retryAfter)
                throw RateLimit::limited(fault, *retryAfter);
            throw;
        } catch (const HttpStatusError &) {
            // This error carries no service code, so a ServiceFault is made from the HTTP status
            // to give the waiting time something to attach to.
            if (retryAfter)
                throw RateLimit::limited(
                    ServiceFault(QString::number(response.status), QString(),
                        QStringLiteral("Blogger：%1失败（HTTP %2）").arg(what).arg(response.status)),
                    *retryAfter);
            throw;
        }
    }

private:
    QString m_cacheKey;
    QString m_refreshToken;
    GoogleOAuth::Endpoints m_endpoints;
    OAuthClient m_client;
    Session m_session;
    // Lasts as long as the Exchange, so the blog lookup, the main request and each page of a
    // search share the one renewal after a 401.
    bool m_renewed = false;

    // Throws a ServiceFault when the body is a JSON object with a non-empty `error` object, and an
    // HttpStatusError for any other body. The fault's code is the number as text, which is what
    // check() compares with "401" and "403".
    [[noreturn]] void refuse(const HttpResponse &response, const QString &what) const
    {
        bool isObject = false;
        const QJsonObject error
            = OAuthSupport::jsonObject(response.body, &isObject).value(QStringLiteral("error")).toObject();
        if (isObject && !error.isEmpty()) {
            // The HTTP status stands in when the error object has no integer code.
            const int code = error.value(QStringLiteral("code")).toInt(response.status);
            const QString status = error.value(QStringLiteral("status")).toString();
            QString text = error.value(QStringLiteral("message")).toString();
            // Falls back to the first entry of `errors`. If that list is missing or empty, at(0)
            // gives an undefined value and the text stays empty.
            if (text.isEmpty())
                text = error.value(QStringLiteral("errors"))
                           .toArray()
                           .at(0)
                           .toObject()
                           .value(QStringLiteral("message"))
                           .toString();
            QString message = QStringLiteral("Blogger：%1失败（HTTP %2%3：%4）")
                                  .arg(what)
                                  .arg(code)
                                  .arg(status.isEmpty() ? QString() : QLatin1Char(' ') + status, text);
            // call() hands back a 401 only after this Exchange has already renewed the token, so
            // another renewal is no answer and the user is asked to authorise again.
            if (code == 401)
                message += QStringLiteral("。请在“站点设置”中重新授权该账号");
            // The message contains the service's text, which could echo a token, so both strings
            // are redacted.
            throw ServiceFault(
                QString::number(code), OAuthSupport::redact(text, secrets()), OAuthSupport::redact(message, secrets()));
        }
        throw HttpStatusError(response.status,
            OAuthSupport::redact(QStringLiteral("Blogger：%1时服务返回 HTTP %2：%3")
                                     .arg(what)
                                     .arg(response.status)
                                     .arg(OAuthSupport::excerpt(response.body)),
                secrets()));
    }

    // Trades the refresh token for an access token and saves it with the endpoint and fingerprint
    // that tokenUsable() checks. The blog id in the session is left alone, since it depends on the
    // login name and not on the grant.
    void renewToken()
    {
        m_renewed = true;
        GoogleOAuth::Tokens tokens;
        try {
            tokens = GoogleOAuth::refresh(m_endpoints, m_client, m_refreshToken);
        } catch (const ServiceFault &) {
            // Whatever was cached belongs to a grant Google no longer honours.
            m_session.accessToken.clear();
            // Cleared and saved before the exception goes on, so the next Exchange for this
            // account does not load the refused token. Exceptions other than ServiceFault leave
            // the cached entry as it was.
            m_session.expiresAt = 0;
            save();
            throw;
        }
        m_session.tokenUrl = m_endpoints.token.toString();
        // Ties the token to this refresh token: once the account holds a different one, the cached
        // access token is no longer used.
        m_session.grant = OAuthSupport::fingerprint(m_refreshToken);
        m_session.accessToken = tokens.accessToken;
        m_session.expiresAt = tokens.expiresAt;
        save();
    }
};

// Takes the cheapest route that works: a numeric login name as it is, then the cached id, then a
// lookup by address. It returns a non-empty id or throws, given the non-empty login name its
// callers check for.
QString findBlogId(Exchange &exchange, const GoogleOAuth::Endpoints &endpoints, const QString &login)
{
    if (isBlogId(login))
        return login;
    // A reference and not a copy: exchange.call() below may renew the token in this same session,
    // and the save at the end must keep that token.
    Session &session = exchange.session();
    if (session.blogFor == login && !session.blogId.isEmpty())
        return session.blogId;
    const QString blogUrl = blogUrlOf(login);
    // The fault has an empty code, so check() matches it to no account state and passes it on.
    if (blogUrl.isEmpty())
        throw ServiceFault(QString(), QString(),
            QStringLiteral("Blogger：登录名“%1”既不是博客 ID，也不是博客地址（例如 example.blogspot.com）").arg(login));

    HttpRequest request;
    request.url = endpoints.api;
    // Appends to the configured base path instead of replacing it: a base path of /x gives
    // /x/blogs/byurl.
    request.url.setPath(endpoints.api.path() + QStringLiteral("/blogs/byurl"));
    request.url.setQuery(QString::fromLatin1(OAuthSupport::formEncode({ { QStringLiteral("url"), blogUrl } })));
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    const HttpResponse response = exchange.call(request);
    if (response.status != 200)
        exchange.fail(response, QStringLiteral("查找博客 %1 ").arg(blogUrl));
    const QString id = OAuthSupport::jsonObject(response.body).value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        throw PostError(QStringLiteral("Blogger：查找博客 %1 的响应中没有博客 ID：%2")
                            .arg(blogUrl, OAuthSupport::excerpt(response.body)));
    // Stored only once an id is in hand, so a failed lookup is not remembered and is tried again
    // next time.
    session.blogFor = login;
    session.blogId = id;
    exchange.save();
    return id;
}

// The access token (cached, or renewed from the refresh token as Post renews it), the blog
// id, then blogUserInfos.get: the account's role on the blog. A READER may not post; a
// deleted blog is closed; a refusal is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const QString login = user.UserName.trimmed();
    if (login.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::Error, QStringLiteral("Blogger：登录名为空，应填写博客 ID 或博客地址"));
    const QString refreshToken = user.UserPass.trimmed();
    if (refreshToken.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::BadCredentials, QStringLiteral("Blogger：账号尚未授权，请在“站点设置”中为它授权"));
    const SiteConfig config = SiteConfig::load();
    const GoogleOAuth::Endpoints endpoints = GoogleOAuth::endpoints(config);
    Exchange exchange(user.UserName, refreshToken, endpoints, WebSubmit_blogger::Client(config));
    const QString blogId = findBlogId(exchange, endpoints, login);
    HttpRequest request;
    request.url = endpoints.api;
    request.url.setPath(endpoints.api.path() + QStringLiteral("/users/self/blogs/%1").arg(blogId));
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    const HttpResponse response = exchange.call(request);
    if (response.status != 200)
        exchange.fail(response, QStringLiteral("检查账号"));
    const QJsonObject info = OAuthSupport::jsonObject(response.body);
    const QString role
        = info.value(QStringLiteral("blog_user_info")).toObject().value(QStringLiteral("role")).toString();
    const QString status = info.value(QStringLiteral("blog")).toObject().value(QStringLiteral("status")).toString();
    if (status == QLatin1String("DELETED"))
        return AccountHealth::of(AccountHealth::Kind::Blocked, QStringLiteral("Blogger：博客 %1 已被删除").arg(blogId));
    if (role == QLatin1String("READER"))
        return AccountHealth::of(AccountHealth::Kind::NoPermission,
            QStringLiteral("Blogger：该账号在博客 %1 上只是读者（READER），不能发布").arg(blogId));
    return AccountHealth::ok(role);
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString login = user.UserName.trimmed();
    if (login.isEmpty())
        return PostOutcome::failed(QStringLiteral("Blogger：登录名为空，应填写博客 ID 或博客地址"));
    const QString refreshToken = user.UserPass.trimmed();
    if (refreshToken.isEmpty())
        return PostOutcome::failed(QStringLiteral("Blogger：账号尚未授权，请在“站点设置”中为它授权"));

    const SiteConfig config = SiteConfig::load();
    const GoogleOAuth::Endpoints endpoints = GoogleOAuth::endpoints(config);
    Exchange exchange(user.UserName, refreshToken, endpoints, WebSubmit_blogger::Client(config));
    const QString blogId = findBlogId(exchange, endpoints, login);

    QJsonObject post { { QStringLiteral("kind"), QStringLiteral("blogger#post") },
        { QStringLiteral("blog"), QJsonObject { { QStringLiteral("id"), blogId } } },
        { QStringLiteral("title"), data.DataTile }, { QStringLiteral("content"), data.DataContent } };
    const QStringList labels = RoutineSupport::splitTags(data.DataTags);
    if (!labels.isEmpty())
        post.insert(QStringLiteral("labels"), QJsonArray::fromStringList(labels));

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpoints.api;
    request.url.setPath(endpoints.api.path() + QStringLiteral("/blogs/%1/posts").arg(blogId));
    request.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    request.body = QJsonDocument(post).toJson(QJsonDocument::Compact);
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    request.creates = true;
    const HttpResponse response = exchange.call(request);
    if (response.status < 200 || response.status > 299)
        exchange.fail(response, QStringLiteral("发布文章"));

    const QJsonObject created = OAuthSupport::jsonObject(response.body);
    const QString url = created.value(QStringLiteral("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    // Published, but the answer names no address readers can open (the editor's page or
    // selfLink are no such address).
    const QString postId = created.value(QStringLiteral("id")).toString();
    if (postId.isEmpty())
        throw PostError(
            QStringLiteral("Blogger：发布文章的响应不是文章资源：%1").arg(OAuthSupport::excerpt(response.body)));
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_blogger::DisplayName, user.UserName, QStringLiteral("url"));
}

// The blog's live posts published since the window opened (posts.list with startDate,
// newest first), read page by page with nextPageToken. `content` is the HTML Blogger keeps
// of what post() sent.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString login = user.UserName.trimmed();
    const QString refreshToken = user.UserPass.trimmed();
    if (login.isEmpty() || refreshToken.isEmpty())
        throw PostError(QStringLiteral("Blogger：账号没有登录名或尚未授权，无法查询已发文章"));
    const SiteConfig config = SiteConfig::load();
    const GoogleOAuth::Endpoints endpoints = GoogleOAuth::endpoints(config);
    Exchange exchange(user.UserName, refreshToken, endpoints, WebSubmit_blogger::Client(config));
    const QString blogId = findBlogId(exchange, endpoints, login);
    const QDateTime start = FindPages::windowStart(query);
    QString pageToken;
    return FindPages::search(WebSubmit_blogger::DisplayName, query, FindSupport::Form::Html, true, [&](int) {
        OAuthSupport::FormParams fields { { QStringLiteral("orderBy"), QStringLiteral("published") },
            { QStringLiteral("status"), QStringLiteral("live") },
            { QStringLiteral("fetchBodies"), QStringLiteral("true") },
            { QStringLiteral("maxResults"), QString::number(WebSubmit_blogger::FindPageSize) } };
        if (start.isValid())
            fields.append({ QStringLiteral("startDate"), start.toString(Qt::ISODate) });
        if (!pageToken.isEmpty())
            fields.append({ QStringLiteral("pageToken"), pageToken });
        HttpRequest request;
        request.url = endpoints.api;
        request.url.setPath(endpoints.api.path() + QStringLiteral("/blogs/%1/posts").arg(blogId));
        request.url.setQuery(QString::fromLatin1(OAuthSupport::formEncode(fields)));
        request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
        const HttpResponse response = exchange.call(request);
        if (response.status != 200)
            exchange.fail(response, QStringLiteral("查询已发文章"));
        bool isObject = false;
        const QJsonObject list = OAuthSupport::jsonObject(response.body, &isObject);
        // A list with no posts leaves out `items`, but never says it is something else.
        if (!isObject || list.value(QStringLiteral("kind")).toString() != QLatin1String("blogger#postList"))
            throw PostError(QStringLiteral("Blogger：查询已发文章的响应不是文章列表：%1")
                                .arg(OAuthSupport::excerpt(response.body)));
        ListedPage listed;
        for (const QJsonValue &value : list.value(QStringLiteral("items")).toArray()) {
            const QJsonObject post = value.toObject();
            listed.posts.append(
                { post.value(QStringLiteral("title")).toString(), post.value(QStringLiteral("content")).toString(),
                    post.value(QStringLiteral("url")).toString().trimmed(),
                    FindPages::isoTime(post.value(QStringLiteral("published")).toString()) });
        }
        pageToken = list.value(QStringLiteral("nextPageToken")).toString();
        listed.more = !pageToken.isEmpty();
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_blogger::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("invalid_grant") || fault.code() == QLatin1String("401"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code() == QLatin1String("403"))
        return AccountHealth::Kind::NoPermission;
    return std::nullopt;
}

// The one place where the client credentials are read from the configuration; post, find and check
// each build their Exchange with it.
OAuthClient WebSubmit_blogger::Client(const SiteConfig &config)
{
    return OAuthClient::fromConfig(config, DisplayName, Key, ClientIdName, ClientSecretName);
}

// `userName` must be the login name exactly as the account holds it, untrimmed, because an
// Exchange later looks up the cache entry by that same text.
void WebSubmit_blogger::RememberAccessToken(const QString &userName, const QString &refreshToken,
    const GoogleOAuth::Tokens &tokens, const GoogleOAuth::Endpoints &endpoints)
{
    // Starts from the cached entry and not from an empty session, so a blog id already looked up
    // outlives a new authorisation.
    Session session = Session::fromJson(RoutineSupport::cachedObject(Key, userName));
    // The same rule as in the Exchange constructor: an entry from another token endpoint is
    // dropped whole, blog id included.
    if (session.tokenUrl != endpoints.token.toString())
        session = Session();
    session.tokenUrl = endpoints.token.toString();
    // Trimmed because post, find and check trim the stored password before taking its fingerprint.
    // With a stray space left in, the two would differ and the token saved here would never be
    // used.
    session.grant = OAuthSupport::fingerprint(refreshToken.trimmed());
    session.accessToken = tokens.accessToken;
    session.expiresAt = tokens.expiresAt;
    RoutineSupport::saveObject(Key, userName, session.toJson());
}

WebSubmit_blogger::WebSubmit_blogger()
    : RoutineService(Key, { QStringLiteral("blogspot.com"), QStringLiteral("blogger.com") })
{ }

PostOutcome WebSubmit_blogger::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_blogger::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_blogger::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_blogger::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

QStringList WebSubmit_blogger::accountHosts(const WebUserParam &account) const
{
    return hostsNamedIn(account.UserName);
}

} // namespace Harbek::WebSubmit
