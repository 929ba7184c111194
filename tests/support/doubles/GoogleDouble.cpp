/*
 * Plays the Google sign-in and the Blogger API for tests, with accounts, blogs, tokens and posts
 * held in memory. handle() routes by method and path: consent() issues a code, token() turns a
 * code or a refresh token into an access token, and the blog calls pass bearer() first, which maps
 * that token back to an account. The maps of codes, refresh tokens and access tokens link these
 * steps, so a client has to take them in order unless a test hands it a refresh token through
 * grantRefreshToken(). The public methods set up the state, provoke failures and read results
 * under m_mutex.
 */
#include "support/doubles/GoogleDouble.h"

#include "support/doubles/FormWire.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace Doubles {

namespace {

// The code goes into the body only; the caller passes the HTTP status to replyJson() separately
// and must keep the two equal.
QJsonObject googleError(int code, const QString &status, const QString &message, const QString &reason)
{
    return { { QStringLiteral("error"),
        QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
            { QStringLiteral("errors"),
                QJsonArray { QJsonObject { { QStringLiteral("message"), message },
                    { QStringLiteral("domain"), QStringLiteral("global") }, { QStringLiteral("reason"), reason } } } },
            { QStringLiteral("status"), status } } } };
}

// The token endpoint's flat error shape, where `error` is a string; the blog calls use the nested
// object of googleError() instead.
QJsonObject oauthError(const QString &error, const QString &description)
{
    return { { QStringLiteral("error"), error }, { QStringLiteral("error_description"), description } };
}

// The port must be written out, since port() gives -1 for a URL without one, but its value is
// free: a desktop client listens on whichever port it got. QUrl returns an IPv6 host without its
// brackets, hence the bare `::1`.
bool loopbackRedirect(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() > 0
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("::1")
            || url.host() == QLatin1String("localhost"));
}

// The PKCE challenge for a verifier. A SHA-256 hash has 32 bytes, which make 43 base64url
// characters without padding; consent() tests for that length.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Scheme, port and query are dropped, the host's case is ignored and a final slash is supplied, so
// http and https forms of Blog.Example and blog.example/ all become `blog.example/`. The case of
// the path still counts.
QString comparableBlogUrl(const QString &url)
{
    QUrl u(url);
    QString path = u.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return u.host().toLower() + path;
}

} // namespace

GoogleDouble::GoogleDouble(QString clientId, QString clientSecret)
    : m_clientId(std::move(clientId))
    , m_clientSecret(std::move(clientSecret))
{ }

// Stops while the maps and the handle() override still exist, since a request in progress may use
// them.
GoogleDouble::~GoogleDouble()
{
    stop();
}

// Ids should be unique. Nothing rejects a repeated one, and the lookups differ: userInfo() takes
// the first match, insert() and list() the last.
void GoogleDouble::addBlog(const QString &account, const QString &blogId, const QString &url)
{
    std::lock_guard lock(m_mutex);
    m_blogs.append({ account, blogId, url, {}, false });
}

// Stands for a consent given earlier: the token works in token() at once, without a code exchange.
QString GoogleDouble::grantRefreshToken(const QString &account)
{
    std::lock_guard lock(m_mutex);
    const QString token = nextToken("1//rt-");
    m_refreshTokens.insert(token, account);
    return token;
}

// A reader gets an answer from userInfo() but is still refused by insert(), which wants the owner.
// An unknown blog id changes nothing.
void GoogleDouble::addReader(const QString &blogId, const QString &account)
{
    std::lock_guard lock(m_mutex);
    for (Blog &blog : m_blogs)
        if (blog.id == blogId)
            blog.readers << account;
}

// The blog stays in the list; what changes is the status that userInfo() reports.
void GoogleDouble::deleteBlog(const QString &blogId)
{
    std::lock_guard lock(m_mutex);
    for (Blog &blog : m_blogs)
        if (blog.id == blogId)
            blog.deleted = true;
}

// Stops further refreshes only. Access tokens already minted from it go on working until
// expireAccessTokens().
void GoogleDouble::revoke(const QString &refreshToken)
{
    std::lock_guard lock(m_mutex);
    m_refreshTokens.remove(refreshToken);
}

// Refresh tokens survive, so a client that meets the 401 can fetch a new access token and carry
// on.
void GoogleDouble::expireAccessTokens()
{
    std::lock_guard lock(m_mutex);
    m_accessTokens.clear();
}

// Unlike expireAccessTokens(), this also refuses tokens minted afterwards, while token() goes on
// granting them: the case where refreshing does not help.
void GoogleDouble::setRefuseAccessTokens(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuseAccess = refuse;
}

// Changes just the number announced in token answers. No clock runs here; a token is good until
// expireAccessTokens() clears it.
void GoogleDouble::setExpiresIn(int seconds)
{
    std::lock_guard lock(m_mutex);
    m_expiresIn = seconds;
}

// Decides every consent request from now on. An empty account counts as a refusal even when
// `approve` is true.
void GoogleDouble::setConsent(const QString &account, bool approve)
{
    std::lock_guard lock(m_mutex);
    m_consentAccount = account;
    m_approve = approve;
}

// Spent by the next insert that has a valid token and comes from the blog's owner; earlier
// refusals leave it waiting. A code of 0 means no fault is set.
void GoogleDouble::failNextInsert(int code, const QString &status, const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_nextInsertFault = { code, status, message };
}

QList<GoogleDouble::Post> GoogleDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

// Counts access tokens minted, by the grant type as sent on the wire; one that was never granted
// gives 0.
int GoogleDouble::tokensGranted(const QString &grantType) const
{
    std::lock_guard lock(m_mutex);
    return m_granted.value(grantType);
}

// Holds the query even of a request that was refused, so a test can see what was wrong with it.
QMap<QString, QString> GoogleDouble::lastConsentQuery() const
{
    std::lock_guard lock(m_mutex);
    return m_lastConsent;
}

// The serial number makes each token of this double distinct, and the random tail makes it differ
// between runs. It takes no lock itself, because grantRefreshToken() calls it with m_mutex already
// held.
QString GoogleDouble::nextToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++m_serial) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The one place where access tokens arise, so the counts behind tokensGranted() cannot drift from
// the tokens handed out.
QString GoogleDouble::mintAccessToken(const QString &account, const QString &grantType)
{
    const QString token = nextToken("ya29.at-");
    m_accessTokens.insert(token, account);
    ++m_granted[grantType];
    return token;
}

// The patterns are anchored and an id cannot contain a slash, so no two routes overlap. A known
// path with the wrong method falls through to the 404 as well.
void GoogleDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromUtf8(targetPath(request.target));
    static const QRegularExpression postsPath(QStringLiteral("^/blogger/v3/blogs/([^/]+)/posts$"));
    if (request.method == "GET" && path == QLatin1String("/o/oauth2/v2/auth"))
        return consent(request, response);
    if (request.method == "POST" && path == QLatin1String("/token"))
        return token(request, response);
    if (request.method == "GET" && path == QLatin1String("/blogger/v3/blogs/byurl"))
        return byUrl(request, response);
    static const QRegularExpression userBlogPath(QStringLiteral("^/blogger/v3/users/self/blogs/([^/]+)$"));
    if (const auto match = userBlogPath.match(path); match.hasMatch() && request.method == "GET")
        return userInfo(match.captured(1), request, response);
    if (const auto match = postsPath.match(path); match.hasMatch() && request.method == "POST")
        return insert(match.captured(1), request, response);
    if (const auto match = postsPath.match(path); match.hasMatch() && request.method == "GET")
        return list(match.captured(1), request, response);
    replyJson(response, 404,
        googleError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not Found"), QStringLiteral("notFound")));
}

void GoogleDouble::consent(const httplib::Request &request, httplib::Response &response)
{
    const QMap<QString, QString> q = formMap(parseForm(targetQuery(request.target)));
    // Stored before the first check, so that refused requests are seen too.
    m_lastConsent = q;
    // Google shows its own error page for a request it cannot send back.
    if (q.value(QStringLiteral("client_id")) != m_clientId)
        return replyText(response, 401, QStringLiteral("Error 401: invalid_client"));
    const QString redirectUri = q.value(QStringLiteral("redirect_uri"));
    if (!loopbackRedirect(redirectUri))
        return replyText(response, 400, QStringLiteral("Error 400: redirect_uri_mismatch"));
    // The scope is a list separated by spaces, so the Blogger scope may stand among others but
    // must match as a whole word.
    if (q.value(QStringLiteral("response_type")) != QLatin1String("code")
        || !q.value(QStringLiteral("scope"))
                .split(QLatin1Char(' '))
                .contains(QStringLiteral("https://www.googleapis.com/auth/blogger"))
        || q.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256")
        || q.value(QStringLiteral("code_challenge")).size() != 43)
        return replyText(response, 400, QStringLiteral("Error 400: invalid_request"));

    FormPairs back;
    // A refusal by the user, unlike the errors above, travels back to the client through the
    // redirect.
    if (!m_approve || m_consentAccount.isEmpty()) {
        back.append({ QStringLiteral("error"), QStringLiteral("access_denied") });
    } else {
        const QString code = nextToken("4/code-");
        // The code remembers the redirect address and the challenge because token() must find both
        // confirmed by whoever redeems it.
        m_codes.insert(code, { m_consentAccount, redirectUri, q.value(QStringLiteral("code_challenge")) });
        back.append({ QStringLiteral("code"), code });
        back.append({ QStringLiteral("scope"), q.value(QStringLiteral("scope")) });
    }
    // Returned with a refusal as well as with a code, so the client can match either to its
    // request. contains() tells an empty state, which is echoed, from an absent one.
    if (q.contains(QStringLiteral("state")))
        back.prepend({ QStringLiteral("state"), q.value(QStringLiteral("state")) });
    redirectWith(response, redirectUri, back);
}

// Checks the content type, then the client, then the grant. Both grants fill in the same prepared
// answer; only the code exchange adds a refresh token to it.
void GoogleDouble::token(const httplib::Request &request, httplib::Response &response)
{
    // rfind() from position 0 is a prefix test, so a charset parameter after the type is accepted.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return replyJson(response, 400, oauthError(QStringLiteral("invalid_request"), QStringLiteral("Bad Request")));
    const FormPairs form = parseForm(QByteArray::fromStdString(request.body));
    if (formValue(form, QStringLiteral("client_id")) != m_clientId
        || formValue(form, QStringLiteral("client_secret")) != m_clientSecret)
        return replyJson(response, 401,
            oauthError(QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found.")));

    const QString grant = formValue(form, QStringLiteral("grant_type"));
    QJsonObject answer { { QStringLiteral("expires_in"), m_expiresIn },
        { QStringLiteral("token_type"), QStringLiteral("Bearer") },
        { QStringLiteral("scope"), QStringLiteral("https://www.googleapis.com/auth/blogger") } };
    // The refresh token is neither replaced nor used up: a client keeps the one it has and may
    // send it again.
    if (grant == QLatin1String("refresh_token")) {
        const QString refresh = formValue(form, QStringLiteral("refresh_token"));
        if (!m_refreshTokens.contains(refresh))
            return replyJson(response, 400,
                oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked.")));
        answer.insert(QStringLiteral("access_token"), mintAccessToken(m_refreshTokens.value(refresh), grant));
        return replyJson(response, 200, answer);
    }
    if (grant == QLatin1String("authorization_code")) {
        // Used codes stay in the map with a mark, and get the same answer as unknown ones. The
        // iterator stays valid through the exchange because nothing below adds to or removes from
        // m_codes.
        const auto code = m_codes.find(formValue(form, QStringLiteral("code")));
        if (code == m_codes.end() || code->used)
            return replyJson(
                response, 400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code.")));
        code->used = true; // a code is good for one exchange, whatever its outcome
        // Compared as text with the address given at consent, port included, so a client must not
        // open a new listener in between.
        if (formValue(form, QStringLiteral("redirect_uri")) != code->redirectUri)
            return replyJson(
                response, 400, oauthError(QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request")));
        // Hashes the verifier and compares it with the stored challenge, which proves that the
        // client redeeming the code is the one that asked for it.
        if (s256(formValue(form, QStringLiteral("code_verifier"))) != code->challenge)
            return replyJson(
                response, 400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier.")));
        const QString refresh = nextToken("1//rt-");
        m_refreshTokens.insert(refresh, code->account);
        answer.insert(QStringLiteral("access_token"), mintAccessToken(code->account, grant));
        answer.insert(QStringLiteral("refresh_token"), refresh);
        return replyJson(response, 200, answer);
    }
    replyJson(response, 400,
        oauthError(QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type: ") + grant));
}

// Returns the account behind the token. When the result is empty the 401 is already written, so a
// caller must return at once and leave the response alone.
QString GoogleDouble::bearer(const httplib::Request &request, httplib::Response &response) const
{
    const QString header = QString::fromStdString(request.get_header_value("Authorization"));
    const QString token = header.startsWith(QLatin1String("Bearer ")) ? header.mid(7) : QString();
    // An unknown token and a missing header both end as an empty account, the same as a refusal
    // ordered by the test.
    const QString account = m_refuseAccess ? QString() : m_accessTokens.value(token);
    if (account.isEmpty())
        replyJson(response, 401,
            googleError(401, QStringLiteral("UNAUTHENTICATED"),
                QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 access token, login "
                               "cookie or other valid authentication credential."),
                QStringLiteral("authError")));
    return account;
}

// Needs a valid token but not ownership. The answer carries the address as registered, not as the
// client spelled it.
void GoogleDouble::byUrl(const httplib::Request &request, httplib::Response &response)
{
    if (bearer(request, response).isEmpty())
        return;
    const QString url = formValue(parseForm(targetQuery(request.target)), QStringLiteral("url"));
    for (const Blog &blog : std::as_const(m_blogs)) {
        if (comparableBlogUrl(blog.url) == comparableBlogUrl(url))
            return replyJson(response, 200,
                { { QStringLiteral("kind"), QStringLiteral("blogger#blog") }, { QStringLiteral("id"), blog.id },
                    { QStringLiteral("url"), blog.url } });
    }
    replyJson(response, 404,
        googleError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Blog not found"), QStringLiteral("notFound")));
}

// blogUserInfos.get for the token's own user: the blog and the user's role on it (ADMIN for
// the owner, READER for an account added as a reader); 403 for anyone else.
void GoogleDouble::userInfo(const QString &blogId, const httplib::Request &request, httplib::Response &response)
{
    const QString account = bearer(request, response);
    if (account.isEmpty())
        return;
    for (const Blog &blog : std::as_const(m_blogs)) {
        if (blog.id != blogId)
            continue;
        const bool owner = blog.owner == account;
        // Leaving the loop leads to the same 403 as an unknown id, so the answer does not tell
        // whether the blog exists.
        if (!owner && !blog.readers.contains(account))
            break;
        return replyJson(response, 200,
            { { QStringLiteral("kind"), QStringLiteral("blogger#blogUserInfo") },
                { QStringLiteral("blog"),
                    QJsonObject { { QStringLiteral("kind"), QStringLiteral("blogger#blog") },
                        { QStringLiteral("id"), blog.id }, { QStringLiteral("url"), blog.url },
                        { QStringLiteral("status"),
                            blog.deleted ? QStringLiteral("DELETED") : QStringLiteral("LIVE") } } },
                { QStringLiteral("blog_user_info"),
                    QJsonObject { { QStringLiteral("kind"), QStringLiteral("blogger#blogPerUserInfo") },
                        { QStringLiteral("blogId"), blog.id },
                        { QStringLiteral("role"), owner ? QStringLiteral("ADMIN") : QStringLiteral("READER") },
                        { QStringLiteral("hasAdminAccess"), owner } } } });
    }
    replyJson(response, 403,
        googleError(403, QStringLiteral("PERMISSION_DENIED"),
            QStringLiteral("We're sorry, but you don't have permission to access this resource."),
            QStringLiteral("forbidden")));
}

// The order of checks is token, blog, owner, planned fault, body. Nothing is stored unless all of
// them pass.
void GoogleDouble::insert(const QString &blogId, const httplib::Request &request, httplib::Response &response)
{
    const QString account = bearer(request, response);
    if (account.isEmpty())
        return;
    const Blog *blog = nullptr;
    for (const Blog &b : std::as_const(m_blogs)) {
        // The pointer leads into m_blogs and holds only while that list is unchanged, which is so
        // for the rest of this call.
        if (b.id == blogId)
            blog = &b;
    }
    if (!blog)
        return replyJson(response, 404,
            googleError(
                404, QStringLiteral("NOT_FOUND"), QStringLiteral("Blog not found"), QStringLiteral("notFound")));
    if (blog->owner != account)
        return replyJson(response, 403,
            googleError(403, QStringLiteral("PERMISSION_DENIED"),
                QStringLiteral("We're sorry, but you don't have permission to access this resource."),
                QStringLiteral("forbidden")));
    // Comes before the body is looked at, so even a malformed insert uses up the fault. exchange()
    // clears it in the same step, and a retry then succeeds.
    if (m_nextInsertFault.code != 0) {
        const Fault fault = std::exchange(m_nextInsertFault, Fault());
        return replyJson(response, fault.code,
            googleError(fault.code, fault.status, fault.message, QStringLiteral("rateLimitExceeded")));
    }
    QJsonParseError error {};
    // Broken JSON and JSON that is not an object both leave an empty object, so the content test
    // refuses them too. A missing title is let through.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error).object();
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0
        || error.error != QJsonParseError::NoError || body.value(QStringLiteral("content")).toString().isEmpty())
        return replyJson(response, 400,
            googleError(
                400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Invalid value"), QStringLiteral("invalid")));
    // The blog id in the body is optional, but one that is sent must agree with the path. A number
    // instead of a string reads as empty and counts as a mismatch.
    const QJsonValue sentBlog = body.value(QStringLiteral("blog")).toObject().value(QStringLiteral("id"));
    if (!sentBlog.isUndefined() && sentBlog.toString() != blogId)
        return replyJson(response, 400,
            googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Blog id mismatch"),
                QStringLiteral("invalid")));

    Post post;
    // Starting at 10 keeps the ids equally long for the first 90 posts, whose endings run from 10
    // to 99.
    post.id = QStringLiteral("70000000000000000%1").arg(m_posts.size() + 10);
    post.blogId = blogId;
    post.account = account;
    post.kind = body.value(QStringLiteral("kind")).toString();
    post.title = body.value(QStringLiteral("title")).toString();
    post.content = body.value(QStringLiteral("content")).toString();
    for (const QJsonValue &label : body.value(QStringLiteral("labels")).toArray())
        post.labels << label.toString();
    // Lets a blog be registered with or without the final slash and still give a well-formed post
    // address.
    QString root = blog->url;
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    // Uses the count before the append, so the first post is post-1. The year and month are fixed
    // and do not follow the publishing time.
    post.url = root + QStringLiteral("2024/05/post-%1.html").arg(m_posts.size() + 1);
    post.published = QDateTime::currentDateTimeUtc();
    m_posts.append(post);
    replyJson(response, 200,
        { { QStringLiteral("kind"), QStringLiteral("blogger#post") }, { QStringLiteral("id"), post.id },
            { QStringLiteral("blog"), QJsonObject { { QStringLiteral("id"), blogId } } },
            { QStringLiteral("url"), post.url }, { QStringLiteral("title"), post.title },
            { QStringLiteral("status"), QStringLiteral("LIVE") },
            { QStringLiteral("selfLink"),
                QStringLiteral("https://www.googleapis.com/blogger/v3/blogs/%1/posts/%2").arg(blogId, post.id) } });
}

// Any valid token may list live posts; ownership matters only when drafts or scheduled posts are
// asked for. Every parameter is checked before posts are gathered, and the first bad one is named
// in the 400.
void GoogleDouble::list(const QString &blogId, const httplib::Request &request, httplib::Response &response)
{
    const QString account = bearer(request, response);
    if (account.isEmpty())
        return;
    const Blog *blog = nullptr;
    for (const Blog &b : std::as_const(m_blogs)) {
        if (b.id == blogId)
            blog = &b;
    }
    if (!blog)
        return replyJson(response, 404,
            googleError(
                404, QStringLiteral("NOT_FOUND"), QStringLiteral("Blog not found"), QStringLiteral("notFound")));
    const FormPairs query = parseForm(targetQuery(request.target));
    const auto invalid = [&response](const QString &what) {
        replyJson(response, 400,
            googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Invalid value for ") + what,
                QStringLiteral("invalid")));
    };
    // An absent parameter is fine and gives an invalid QDateTime, which means "no bound" further
    // down. One that is present must parse and contain a `T`, so a bare date such as 2024-05-01 is
    // refused.
    const auto moment = [&query](const QString &name, bool *ok) {
        bool present = false;
        const QString text = formValue(query, name, &present);
        const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
        *ok = !present || (when.isValid() && text.contains(QLatin1Char('T')));
        return present ? when.toUTC() : QDateTime();
    };
    bool ok = true;
    const QDateTime start = moment(QStringLiteral("startDate"), &ok);
    if (!ok)
        return invalid(QStringLiteral("startDate"));
    const QDateTime end = moment(QStringLiteral("endDate"), &ok);
    if (!ok)
        return invalid(QStringLiteral("endDate"));
    bool present = false;
    // `present` is shared by the lookups that follow, so each test of it has to come before the
    // next formValue() call. The order is checked but changes nothing: posts are not edited after
    // insertion and always come newest first.
    const QString orderBy = formValue(query, QStringLiteral("orderBy"), &present).toLower();
    if (present && orderBy != QLatin1String("published") && orderBy != QLatin1String("updated"))
        return invalid(QStringLiteral("orderBy"));
    const QString max = formValue(query, QStringLiteral("maxResults"), &present);
    const int maxResults = present ? max.toInt(&ok) : 10;
    if (present && (!ok || maxResults < 1 || maxResults > 500))
        return invalid(QStringLiteral("maxResults"));
    const QString status = formValue(query, QStringLiteral("status"), &present).toLower();
    // insert() stores live posts only, so the owner asking for drafts or scheduled posts gets a
    // list without items.
    if (present && status != QLatin1String("live")) {
        if (status != QLatin1String("draft") && status != QLatin1String("scheduled"))
            return invalid(QStringLiteral("status"));
        if (blog->owner != account)
            return replyJson(response, 403,
                googleError(403, QStringLiteral("PERMISSION_DENIED"),
                    QStringLiteral("We're sorry, but you don't have permission to access this resource."),
                    QStringLiteral("forbidden")));
        return replyJson(response, 200, { { QStringLiteral("kind"), QStringLiteral("blogger#postList") } });
    }
    const bool bodies = formValue(query, QStringLiteral("fetchBodies"), &present) != QLatin1String("false");
    const QString token = formValue(query, QStringLiteral("pageToken"), &present);
    int offset = 0;
    // A page token is `pt-` and the position to start from. A wrong prefix is turned into -1
    // because toInt() never runs then and `ok` would still be true.
    if (present) {
        offset = token.startsWith(QLatin1String("pt-")) ? token.mid(3).toInt(&ok) : -1;
        if (!ok || offset < 0)
            return invalid(QStringLiteral("pageToken"));
    }
    QList<int> chosen;
    // Posts are appended as they are published, so walking backwards gives the order without a
    // sort.
    for (int i = int(m_posts.size()) - 1; i >= 0; --i) { // the newest first
        const Post &p = m_posts[i];
        // The start is inclusive and the end exclusive, compared in milliseconds, while the answer
        // shows whole seconds. A post from 12:00:00.400 is listed as 12:00:00: a start at that
        // second includes it, and so does an end one second later, but not an end at 12:00:00.
        if (p.blogId == blogId && (!start.isValid() || p.published >= start) && (!end.isValid() || p.published < end))
            chosen.append(i);
    }
    QJsonArray items;
    for (qsizetype i = offset; i < chosen.size() && items.size() < maxResults; ++i) {
        const Post &p = m_posts[chosen[i]];
        QJsonObject item { { QStringLiteral("kind"), QStringLiteral("blogger#post") }, { QStringLiteral("id"), p.id },
            { QStringLiteral("blog"), QJsonObject { { QStringLiteral("id"), blogId } } },
            { QStringLiteral("published"), p.published.toString(Qt::ISODate) }, { QStringLiteral("url"), p.url },
            { QStringLiteral("title"), p.title } };
        if (bodies)
            item.insert(QStringLiteral("content"), p.content);
        items.append(item);
    }
    QJsonObject answer { { QStringLiteral("kind"), QStringLiteral("blogger#postList") } };
    // An empty result has no `items` key at all, so a client must not count on finding an array.
    if (!items.isEmpty())
        answer.insert(QStringLiteral("items"), items);
    // With 25 posts and 10 a page the tokens are pt-10, then pt-20, then none. They count
    // positions in the filtered list, so a client must repeat the same filters, and a post added
    // between two pages shifts the rest by one.
    if (offset + items.size() < chosen.size())
        answer.insert(QStringLiteral("nextPageToken"), QStringLiteral("pt-%1").arg(offset + items.size()));
    replyJson(response, 200, answer);
}

} // namespace Doubles
