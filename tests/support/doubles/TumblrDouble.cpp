/*
 * Plays Tumblr's OAuth 1.0 sign-in and a few of its v2 endpoints from memory. handle() issues a
 * request token, lets the authorize step attach a user and a verifier to it, and then exchanges it
 * for an access token, which userInfo() and create() demand. verify() recomputes the signature of
 * a signed request and writes the refusal itself, so its callers just return when it hands back an
 * empty map. Posts are kept in the order of creation, from which both their ids and the
 * newest-first listing follow. The public setters change the double's behaviour between requests,
 * under m_mutex.
 */
#include "support/doubles/TumblrDouble.h"

#include "support/doubles/FormWire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace Doubles {

namespace {

// Applies in both directions: a timestamp 300 seconds before or after the local clock passes, one
// 301 seconds off does not.
constexpr qint64 AllowedClockSkewSecs = 300;
constexpr qint64 FirstPostId = 723456789012345601; // above 2^53: a double cannot hold it

QJsonObject tumblrError(int status, const QString &msg, int code, const QString &title, const QString &detail)
{
    return { { QStringLiteral("meta"),
                 QJsonObject { { QStringLiteral("status"), status }, { QStringLiteral("msg"), msg } } },
        { QStringLiteral("response"), QJsonArray() },
        { QStringLiteral("errors"),
            QJsonArray { QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("code"), code },
                { QStringLiteral("detail"), detail } } } } };
}

QJsonObject unauthorized()
{
    return tumblrError(401, QStringLiteral("Unauthorized"), 1016, QStringLiteral("Unauthorized"),
        QStringLiteral("Unable to authorize"));
}

// Leaves only letters, digits and - . _ ~ bare, the encoding OAuth 1.0 signs with; a space becomes
// %20, not a plus sign.
QByteArray pct(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

// `OAuth a="1", b="2"` -> {a: 1, b: 2}; an empty map for anything else.
QMap<QString, QString> authorizationParams(const std::string &header)
{
    QMap<QString, QString> params;
    const QByteArray h = QByteArray::fromStdString(header).trimmed();
    if (!h.startsWith("OAuth "))
        return params;
    static const QRegularExpression item(QStringLiteral("\\s*([A-Za-z0-9_]+)=\"([^\"]*)\"\\s*"));
    // Splitting at commas works because a comma inside a value has to arrive as %2C. A raw one, as
    // in a="1,2", leaves the part a="1 without its closing quote, and one part that does not match
    // discards the whole header.
    for (const QByteArray &part : h.mid(6).split(',')) {
        const auto m = item.match(QString::fromLatin1(part));
        if (!m.hasMatch())
            return {};
        params.insert(m.captured(1), QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(2).toLatin1())));
    }
    return params;
}

// Brings both spellings of a blog to one: "Demo.tumblr.com" is lowered, loses its last 11
// characters and becomes "demo", the same as plain "demo".
QString bareName(QString blog)
{
    blog = blog.toLower();
    if (blog.endsWith(QLatin1String(".tumblr.com")))
        blog.chop(11);
    return blog;
}

} // namespace

TumblrDouble::TumblrDouble(QString consumerKey, QString consumerSecret)
    : m_consumerKey(std::move(consumerKey))
    , m_consumerSecret(std::move(consumerSecret))
{ }

TumblrDouble::~TumblrDouble()
{
    // Has to happen before the members go: handle() reads the token maps and posts, and they no
    // longer exist when the base destructor runs.
    stop();
}

// The names must be given bare and in lower case, since ownerOf() compares them with the output of
// bareName(). A second call for the same user replaces the list.
void TumblrDouble::addUser(const QString &user, const QStringList &blogs)
{
    std::lock_guard lock(m_mutex);
    m_blogs.insert(user, blogs);
}

// Gives a test an access token without the consent steps. It returns "token:secret"; both halves
// consist of letters and digits, so the colon splits them unambiguously.
QString TumblrDouble::grantAccess(const QString &user)
{
    std::lock_guard lock(m_mutex);
    const QString token = nextToken("at");
    const QString secret = nextToken("ats");
    m_access.insert(token, { secret, user });
    return token + QLatin1Char(':') + secret;
}

// Once the token is gone, tokenSecret() finds no secret for it and verify() answers 401. Request
// tokens are not affected.
void TumblrDouble::revokeAccess(const QString &token)
{
    std::lock_guard lock(m_mutex);
    m_access.remove(token);
}

// Read when the authorize page is fetched, so it must be set before that. With approve false or no
// user, the browser is still sent back, but without a verifier.
void TumblrDouble::setConsent(const QString &user, bool approve)
{
    std::lock_guard lock(m_mutex);
    m_consentUser = user;
    m_approve = approve;
}

// Affects only the reply to a new post; lookup() and list() send both the number and the text.
void TumblrDouble::setIdForm(IdForm form)
{
    std::lock_guard lock(m_mutex);
    m_idForm = form;
}

// Arms one failure, which the next post to get past authentication and ownership uses up; a post
// refused earlier leaves it in place. A status of 0 stands for no fault, so it cannot be used as
// one.
void TumblrDouble::failNextPost(int status, const QString &msg, int code, const QString &title)
{
    std::lock_guard lock(m_mutex);
    m_nextFault = { status, msg, code, title };
}

// Breaks the listing as well as the lookup by id, since list() is reached only through lookup().
void TumblrDouble::setPostLookupBroken(bool broken)
{
    std::lock_guard lock(m_mutex);
    m_lookupBroken = broken;
}

QList<TumblrDouble::Post> TumblrDouble::posts() const
{
    std::lock_guard lock(m_mutex);
    return m_posts;
}

// Counts every refusal by verify(), including a missing header, an unknown token or a repeated
// nonce, and not just signatures that differ. A wrong api_key in lookup() is not counted.
int TumblrDouble::refusedSignatures() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

QString TumblrDouble::lastCallback() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCallback;
}

// Takes no lock itself: grantAccess() calls it with m_mutex already held. One serial runs through
// all prefixes.
QString TumblrDouble::nextToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++m_serial)
        + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Searches both maps because the exchange call is signed with a request token and later calls with
// an access token. An empty result means the token is unknown, as issued secrets always have text.
QString TumblrDouble::tokenSecret(const QString &token) const
{
    if (const auto it = m_access.constFind(token); it != m_access.constEnd())
        return it->secret;
    if (const auto it = m_requestTokens.constFind(token); it != m_requestTokens.constEnd())
        return it->secret;
    return QString();
}

// Returns an empty string when no user has the blog. If two users list the same one, the first in
// the map's key order is taken.
QString TumblrDouble::ownerOf(const QString &blog) const
{
    const QString name = bareName(blog);
    for (auto it = m_blogs.cbegin(); it != m_blogs.cend(); ++it) {
        if (it.value().contains(name))
            return it.key();
    }
    return QString();
}

// withToken demands a token known to tokenSecret(); without it, a token must not be sent at all.
// oauthEndpoint selects a plain text refusal in place of the JSON one. On success the decoded
// OAuth parameters are returned; an empty map means that the response is already written. Request
// tokens pass here too, so callers needing an access token must look in m_access themselves.
QMap<QString, QString> TumblrDouble::verify(
    const httplib::Request &request, httplib::Response &response, bool withToken, bool oauthEndpoint)
{
    const auto refuse = [&](const QString &why) {
        ++m_refused;
        if (oauthEndpoint)
            replyText(response, 401, why);
        else
            replyJson(response, 401, unauthorized());
        return QMap<QString, QString>();
    };
    const QMap<QString, QString> oauth = authorizationParams(request.get_header_value("Authorization"));
    if (oauth.isEmpty())
        return refuse(QStringLiteral("missing or malformed OAuth Authorization header"));
    if (oauth.value(QStringLiteral("oauth_consumer_key")) != m_consumerKey)
        return refuse(QStringLiteral("oauth_consumer_key unknown"));
    if (oauth.value(QStringLiteral("oauth_signature_method")) != QLatin1String("HMAC-SHA1"))
        return refuse(QStringLiteral("oauth_signature_method must be HMAC-SHA1"));
    if (oauth.contains(QStringLiteral("oauth_version"))
        && oauth.value(QStringLiteral("oauth_version")) != QLatin1String("1.0"))
        return refuse(QStringLiteral("oauth_version must be 1.0"));
    // A missing timestamp is an empty string, which fails the conversion and is refused like one
    // too far off.
    bool numeric = false;
    const qint64 timestamp = oauth.value(QStringLiteral("oauth_timestamp")).toLongLong(&numeric);
    if (!numeric || std::llabs(QDateTime::currentSecsSinceEpoch() - timestamp) > AllowedClockSkewSecs)
        return refuse(QStringLiteral("oauth_timestamp is too far from now"));
    const QString nonce = oauth.value(QStringLiteral("oauth_nonce"));
    // The nonce is remembered together with its second, so the same nonce under another timestamp
    // counts as new.
    const QString nonceKey = QString::number(timestamp) + QLatin1Char('/') + nonce;
    if (nonce.isEmpty() || m_nonces.contains(nonceKey))
        return refuse(QStringLiteral("oauth_nonce used before"));
    const QString token = oauth.value(QStringLiteral("oauth_token"));
    const QString secret = tokenSecret(token);
    if (withToken && secret.isEmpty())
        return refuse(QStringLiteral("oauth_token unknown"));
    if (!withToken && !token.isEmpty())
        return refuse(QStringLiteral("no oauth_token expected"));

    // The signature base string, built from the request as it arrived.
    QList<std::pair<QByteArray, QByteArray>> pairs;
    // Names and values are encoded before sorting, because OAuth orders the encoded bytes. A list,
    // unlike a map, keeps repeated names, so a=1&a=2 contributes both pairs.
    auto take = [&pairs](const FormPairs &form) {
        for (const auto &[k, v] : form)
            pairs.append({ pct(k), pct(v) });
    };
    take(parseForm(targetQuery(request.target)));
    // A prefix test, so a charset after the type does no harm. Only a form body enters the
    // signature; a body of another type is left out.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        take(parseForm(QByteArray::fromStdString(request.body)));
    // The signature cannot cover itself, and OAuth leaves realm out as well.
    for (auto it = oauth.cbegin(); it != oauth.cend(); ++it) {
        if (it.key() != QLatin1String("oauth_signature") && it.key() != QLatin1String("realm"))
            pairs.append({ pct(it.key()), pct(it.value()) });
    }
    // Pairs sort by name and then by value: b=2, a=3, a=1 become a=1&a=3&b=2.
    std::sort(pairs.begin(), pairs.end());
    QByteArray normalized;
    for (const auto &[k, v] : std::as_const(pairs))
        normalized += (normalized.isEmpty() ? "" : "&") + k + '=' + v;
    // The port stays in the address when the Host header carries it, so a client must sign the
    // same host and port that it sends.
    const QString url = QStringLiteral("http://") + QString::fromStdString(request.get_header_value("Host")).toLower()
        + QString::fromUtf8(targetPath(request.target));
    // The joined parameters are encoded a second time: the value "x y" is x%20y after the first
    // pass and x%2520y here. The two ampersands added on this line are therefore the only bare
    // ones in the base string.
    const QByteArray base
        = QByteArray::fromStdString(request.method) + '&' + pct(url) + '&' + pct(QString::fromLatin1(normalized));
    // The ampersand is needed even without a token: for the first call the key is the consumer
    // secret followed by "&" alone.
    const QByteArray key = pct(m_consumerSecret) + '&' + pct(secret);
    const QByteArray expected = QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
    // The header's value was percent-decoded on reading, so the +, / and = of Base64 are back and
    // the texts compare directly.
    if (oauth.value(QStringLiteral("oauth_signature")).toLatin1() != expected)
        return refuse(QStringLiteral("oauth_signature does not match expected value"));
    // Recorded only after everything matched, so a refused request does not use up its nonce.
    m_nonces.insert(nonceKey);
    return oauth;
}

void TumblrDouble::handle(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromUtf8(targetPath(request.target));
    static const QRegularExpression createPath(QStringLiteral("^/v2/blog/([^/]+)/post$"));
    static const QRegularExpression postsPath(QStringLiteral("^/v2/blog/([^/]+)/posts$"));

    if (request.method == "POST" && path == QLatin1String("/oauth/request_token")) {
        // No token exists yet at this step, so verify() is told to refuse one and to sign with the
        // consumer secret alone.
        const auto oauth = verify(request, response, false, true);
        if (oauth.isEmpty())
            return;
        const QString callback = oauth.value(QStringLiteral("oauth_callback"));
        if (callback.isEmpty())
            return replyText(response, 400, QStringLiteral("oauth_callback required"));
        const QString token = nextToken("rt");
        RequestToken fresh;
        fresh.secret = nextToken("rts");
        fresh.callback = callback;
        m_requestTokens.insert(token, fresh);
        m_lastCallback = callback;
        return replyForm(response,
            { { QStringLiteral("oauth_token"), token },
                { QStringLiteral("oauth_token_secret"), m_requestTokens[token].secret },
                { QStringLiteral("oauth_callback_confirmed"), QStringLiteral("true") } });
    }
    // The browser makes this request, so there is no signature to check; the token in the query is
    // all that links it to the sign-in.
    if (request.method == "GET" && path == QLatin1String("/oauth/authorize")) {
        const QString token = formValue(parseForm(targetQuery(request.target)), QStringLiteral("oauth_token"));
        const auto it = m_requestTokens.find(token);
        if (it == m_requestTokens.end() || it->used)
            return replyText(response, 400, QStringLiteral("Invalid request token"));
        FormPairs back { { QStringLiteral("oauth_token"), token } };
        // After a refusal the callback gets oauth_token alone, which is how the program can tell
        // it from an approval. Opening the page again before the exchange replaces the verifier.
        if (m_approve && !m_consentUser.isEmpty()) {
            it->user = m_consentUser;
            it->verifier = nextToken("v");
            back.append({ QStringLiteral("oauth_verifier"), it->verifier });
        }
        return redirectWith(response, it->callback, back);
    }
    if (request.method == "GET" && path == QLatin1String("/oauth/access_token")) {
        const auto oauth = verify(request, response, true, true);
        if (oauth.isEmpty())
            return;
        const auto it = m_requestTokens.find(oauth.value(QStringLiteral("oauth_token")));
        // The test for a user matters: a token that nobody approved has an empty verifier, which
        // would equal an absent oauth_verifier.
        if (it == m_requestTokens.end() || it->used || it->user.isEmpty()
            || oauth.value(QStringLiteral("oauth_verifier")) != it->verifier)
            return replyText(response, 401, QStringLiteral("Invalid oauth_verifier parameter"));
        // The token is marked and not removed, so tokenSecret() still finds it: a second exchange
        // passes the signature check and is refused by the test above.
        it->used = true;
        const QString token = nextToken("at");
        const QString secret = nextToken("ats");
        m_access.insert(token, { secret, it->user });
        return replyForm(
            response, { { QStringLiteral("oauth_token"), token }, { QStringLiteral("oauth_token_secret"), secret } });
    }
    if (request.method == "GET" && path == QLatin1String("/v2/user/info"))
        return userInfo(request, response);
    // The verb is part of the match, so a GET on the post path or a POST on the posts path falls
    // through to the 404 below.
    if (const auto m = createPath.match(path); m.hasMatch() && request.method == "POST")
        return create(m.captured(1), request, response);
    if (const auto m = postsPath.match(path); m.hasMatch() && request.method == "GET")
        return lookup(m.captured(1), request, response);
    replyJson(response, 404, tumblrError(404, QStringLiteral("Not Found"), 0, QStringLiteral("Not Found"), QString()));
}

void TumblrDouble::userInfo(const httplib::Request &request, httplib::Response &response)
{
    const auto oauth = verify(request, response, true, false);
    if (oauth.isEmpty())
        return;
    // verify() accepts request tokens as well; this lookup is what limits the call to access
    // tokens.
    const auto access = m_access.constFind(oauth.value(QStringLiteral("oauth_token")));
    if (access == m_access.constEnd())
        return replyJson(response, 401, unauthorized());
    QJsonArray blogs;
    // A user without an entry in m_blogs gets an empty list and still a 200 answer.
    for (const QString &name : m_blogs.value(access->user))
        blogs.append(QJsonObject { { QStringLiteral("name"), name },
            { QStringLiteral("url"), QStringLiteral("https://%1.tumblr.com/").arg(name) },
            { QStringLiteral("uuid"), QStringLiteral("t:%1").arg(name) }, { QStringLiteral("admin"), true } });
    replyJson(response, 200,
        { { QStringLiteral("meta"),
              QJsonObject { { QStringLiteral("status"), 200 }, { QStringLiteral("msg"), QStringLiteral("OK") } } },
            { QStringLiteral("response"),
                QJsonObject { { QStringLiteral("user"),
                    QJsonObject {
                        { QStringLiteral("name"), access->user }, { QStringLiteral("blogs"), blogs } } } } } });
}

// The checks run from the caller to the content: 401 for the signature or token, 404 for an
// unknown blog, 403 for another user's blog, then the armed fault, then 400 for the fields. A
// request with several faults gets the first of these.
void TumblrDouble::create(const QString &blog, const httplib::Request &request, httplib::Response &response)
{
    const auto oauth = verify(request, response, true, false);
    if (oauth.isEmpty())
        return;
    const auto access = m_access.constFind(oauth.value(QStringLiteral("oauth_token")));
    if (access == m_access.constEnd())
        return replyJson(response, 401, unauthorized()); // a request token is no access token
    const QString owner = ownerOf(blog);
    if (owner.isEmpty())
        return replyJson(
            response, 404, tumblrError(404, QStringLiteral("Not Found"), 0, QStringLiteral("Not Found"), QString()));
    if (owner != access->user)
        return replyJson(response, 403,
            tumblrError(403, QStringLiteral("Forbidden"), 0, QStringLiteral("Forbidden"),
                QStringLiteral("You do not have permission to post to this blog")));
    // exchange() takes the fault and clears it in one step, so the following post goes through. It
    // comes before the field checks, so even an empty post uses it up.
    if (m_nextFault.status != 0) {
        const Fault f = std::exchange(m_nextFault, Fault());
        return replyJson(response, f.status, tumblrError(f.status, f.msg, f.code, f.title, QString()));
    }
    // Only the type and a non-empty body are required; all the fields are stored, and list() later
    // reads title and body from them.
    const QMap<QString, QString> fields = formMap(parseForm(QByteArray::fromStdString(request.body)));
    if (fields.value(QStringLiteral("type")) != QLatin1String("text") || fields.value(QStringLiteral("body")).isEmpty())
        return replyJson(response, 400,
            tumblrError(400, QStringLiteral("Bad Request"), 8001, QStringLiteral("Bad Request"),
                QStringLiteral("Post cannot be empty.")));

    // Ids follow the number of posts: the first ends in 601, the second in 602. They stay distinct
    // only as long as posts are never removed from the list.
    const qint64 id = FirstPostId + m_posts.size();
    const QString idText = QString::number(id);
    m_posts.append({ idText, bareName(blog), owner, fields,
        QStringLiteral("https://%1.tumblr.com/post/%2/entry").arg(bareName(blog), idText),
        QDateTime::currentSecsSinceEpoch() });
    QJsonObject created;
    switch (m_idForm) {
    case IdForm::Number:
        created.insert(QStringLiteral("id"), id);
        break;
    case IdForm::String:
        created.insert(QStringLiteral("id"), idText);
        break;
    case IdForm::IdString:
        // As a JavaScript client sees it: the number rounded to a double, the exact text beside it.
        created.insert(QStringLiteral("id"), double(id));
        // Doubles of this size lie 128 apart, so 723456789012345601 is sent as 723456789012345600,
        // and so is the next post's id. Only this text tells them apart.
        created.insert(QStringLiteral("id_string"), idText);
        break;
    }
    replyJson(response, 201,
        { { QStringLiteral("meta"),
              QJsonObject { { QStringLiteral("status"), 201 }, { QStringLiteral("msg"), QStringLiteral("Created") } } },
            { QStringLiteral("response"), created } });
}

// The consumer key in the query is enough for reading. A signature is optional, but if an
// Authorization header is sent it must pass verify().
void TumblrDouble::lookup(const QString &blog, const httplib::Request &request, httplib::Response &response)
{
    if (m_lookupBroken) {
        response.status = 500;
        response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
        return;
    }
    const FormPairs query = parseForm(targetQuery(request.target));
    if (formValue(query, QStringLiteral("api_key")) != m_consumerKey)
        return replyJson(response, 401, unauthorized());
    if (!request.get_header_value("Authorization").empty() && verify(request, response, true, false).isEmpty())
        return;
    bool byId = false;
    // The same path serves two purposes: with an id it returns that post, without one it lists the
    // blog.
    const QString id = formValue(query, QStringLiteral("id"), &byId);
    if (!byId)
        return list(blog, query, response);
    // Both the id and the blog must match, so an existing post asked for under another blog's name
    // gives 404.
    for (const Post &post : std::as_const(m_posts)) {
        if (post.id != id || post.blog != bareName(blog))
            continue;
        const QJsonObject item { { QStringLiteral("id"), post.id.toLongLong() },
            { QStringLiteral("id_string"), post.id }, { QStringLiteral("blog_name"), post.blog },
            { QStringLiteral("type"), QStringLiteral("text") }, { QStringLiteral("post_url"), post.url } };
        return replyJson(response, 200,
            { { QStringLiteral("meta"),
                  QJsonObject { { QStringLiteral("status"), 200 }, { QStringLiteral("msg"), QStringLiteral("OK") } } },
                { QStringLiteral("response"),
                    QJsonObject {
                        { QStringLiteral("posts"), QJsonArray { item } }, { QStringLiteral("total_posts"), 1 } } } });
    }
    replyJson(response, 404, tumblrError(404, QStringLiteral("Not Found"), 0, QStringLiteral("Not Found"), QString()));
}

// Relies on lookup() having checked the key and any signature. total_posts counts all of the
// blog's posts, whatever the limit and offset.
void TumblrDouble::list(const QString &blog, const FormPairs &query, httplib::Response &response)
{
    if (ownerOf(blog).isEmpty())
        return replyJson(
            response, 404, tumblrError(404, QStringLiteral("Not Found"), 0, QStringLiteral("Not Found"), QString()));
    bool present = false;
    // Starts true and is changed only by a conversion, so an absent parameter takes its default
    // and passes, while "abc" clears it and gets a 400.
    bool ok = true;
    const QString limitText = formValue(query, QStringLiteral("limit"), &present);
    const int limit = present ? limitText.toInt(&ok) : 20;
    if (!ok || limit < 1 || limit > 20)
        return replyJson(response, 400,
            tumblrError(400, QStringLiteral("Bad Request"), 0, QStringLiteral("Bad Request"),
                QStringLiteral("limit must be between 1 and 20")));
    const QString offsetText = formValue(query, QStringLiteral("offset"), &present);
    const int offset = present ? offsetText.toInt(&ok) : 0;
    if (!ok || offset < 0)
        return replyJson(response, 400,
            tumblrError(400, QStringLiteral("Bad Request"), 0, QStringLiteral("Bad Request"),
                QStringLiteral("offset must be a positive number")));
    // Holds positions in m_posts, not copies. If the blog's posts are at 0, 2 and 3, this becomes
    // 3, 2, 0; offset 1 with limit 1 then returns the post at 2, and total_posts is 3.
    QList<int> chosen;
    for (int i = int(m_posts.size()) - 1; i >= 0; --i) { // the newest first
        if (m_posts[i].blog == bareName(blog))
            chosen.append(i);
    }
    QJsonArray posts;
    // An offset beyond the last post skips the loop and gives an empty list with the true total,
    // not an error.
    for (qsizetype i = offset; i < chosen.size() && posts.size() < limit; ++i) {
        const Post &post = m_posts[chosen[i]];
        posts.append(
            QJsonObject { { QStringLiteral("id"), post.id.toLongLong() }, { QStringLiteral("id_string"), post.id },
                { QStringLiteral("blog_name"), post.blog }, { QStringLiteral("type"), QStringLiteral("text") },
                { QStringLiteral("post_url"), post.url }, { QStringLiteral("timestamp"), post.timestamp },
                { QStringLiteral("date"),
                    QDateTime::fromSecsSinceEpoch(post.timestamp, Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'GMT'")) },
                { QStringLiteral("state"), QStringLiteral("published") },
                { QStringLiteral("title"), post.fields.value(QStringLiteral("title")) },
                { QStringLiteral("body"), post.fields.value(QStringLiteral("body")) } });
    }
    replyJson(response, 200,
        { { QStringLiteral("meta"),
              QJsonObject { { QStringLiteral("status"), 200 }, { QStringLiteral("msg"), QStringLiteral("OK") } } },
            { QStringLiteral("response"),
                QJsonObject { { QStringLiteral("blog"), QJsonObject { { QStringLiteral("name"), bareName(blog) } } },
                    { QStringLiteral("posts"), posts }, { QStringLiteral("total_posts"), int(chosen.size()) } } } });
}

} // namespace Doubles
