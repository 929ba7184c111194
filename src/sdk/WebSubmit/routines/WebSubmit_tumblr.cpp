#include "sdk/WebSubmit/routines/WebSubmit_tumblr.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/RateLimit.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace Harbek::WebSubmit {

// Also the section name used for lookups in SiteConfig, so a changed value would no longer find
// the settings already stored.
const QString WebSubmit_tumblr::Key = QStringLiteral("tumblr");
const QString WebSubmit_tumblr::DisplayName = QStringLiteral("Tumblr");
const QString WebSubmit_tumblr::ConsumerKeyName = QStringLiteral("consumer_key");
const QString WebSubmit_tumblr::ConsumerSecretName = QStringLiteral("consumer_secret");

namespace {

// Appends to the base's path instead of replacing it, so a /v2 base with /user/info gives
// /v2/user/info. Slashes are neither added nor merged: the path has to bring its leading one.
QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(base.path() + path);
    return url;
}

// Tumblr's error answer: {"meta": {"status", "msg"}, "errors": [{"title", "code", "detail"}]}.
[[noreturn]] void refuse(const HttpResponse &response, const QString &what, const QStringList &secrets)
{
    bool isObject = false;
    const QJsonObject body = OAuthSupport::jsonObject(response.body, &isObject);
    const QJsonObject meta = body.value(QStringLiteral("meta")).toObject();
    if (isObject && !meta.isEmpty()) {
        // The status inside the body wins; the HTTP status is used when meta has no numeric one.
        const int status = meta.value(QStringLiteral("status")).toInt(response.status);
        // Reading element 0 of an empty or missing array yields an undefined value, not a crash,
        // so an answer without errors goes on with code 0 and empty texts.
        const QJsonObject first = body.value(QStringLiteral("errors")).toArray().at(0).toObject();
        const qint64 code = first.value(QStringLiteral("code")).toInteger();
        QString detail = first.value(QStringLiteral("detail")).toString();
        const QString title = first.value(QStringLiteral("title")).toString();
        // Title and detail are joined only when they differ: "Bad Request" with detail "Invalid
        // tag" keeps both, while two equal texts are shown once.
        if (detail.isEmpty() || detail == title)
            detail = title;
        else if (!title.isEmpty())
            detail = title + QStringLiteral("，") + detail;
        // The server's msg is filled in last, and later parts are appended, so a percent sign with
        // a digit in the server's text is not taken for a placeholder.
        QString message = QStringLiteral("Tumblr：%1失败（HTTP %2 %3")
                              .arg(what)
                              .arg(status)
                              .arg(meta.value(QStringLiteral("msg")).toString());
        if (code != 0)
            message += QStringLiteral("，错误 %1").arg(code);
        if (!detail.isEmpty())
            message += QStringLiteral("：") + detail;
        message += QStringLiteral("）");
        if (status == 401)
            message += QStringLiteral("。请在“站点设置”中重新授权该账号");
        // Status and Tumblr's own code are kept together: 401 with code 1016 becomes "401.1016",
        // and without a code it is just "401".
        const QString faultCode = code != 0 ? QStringLiteral("%1.%2").arg(status).arg(code) : QString::number(status);
        // The server's words may repeat what was sent to it, so detail and message both pass
        // through redact() before they leave.
        throw ServiceFault(faultCode, OAuthSupport::redact(detail, secrets), OAuthSupport::redact(message, secrets));
    }
    // Reached when the body is not a JSON object or has no filled meta, such as an HTML error
    // page. An excerpt of the body then stands in for Tumblr's message.
    throw HttpStatusError(response.status,
        OAuthSupport::redact(QStringLiteral("Tumblr：%1时服务返回 HTTP %2：%3")
                                 .arg(what)
                                 .arg(response.status)
                                 .arg(OAuthSupport::excerpt(response.body)),
            secrets));
}

// Tumblr answers 429 beyond its documented rates: said as what it is.
[[noreturn]] void fail(const HttpResponse &response, const QString &what, const QStringList &secrets)
{
    // refuse() reports only by throwing, so the waiting time is read first and attached to
    // whatever it throws. Without a waiting time the original exception goes on unchanged.
    const std::optional<std::chrono::seconds> retryAfter = RateLimit::of(response);
    try {
        refuse(response, what, secrets);
    } catch (const ServiceFault &fault) {
        if (retryAfter)
            throw RateLimit::limited(fault, *retryAfter);
        throw;
    } catch (const HttpStatusError &) {
        // RateLimit::limited() is given a ServiceFault, and this branch has none, so one is built
        // with the HTTP status as its code. The body excerpt is dropped here.
        if (retryAfter)
            throw RateLimit::limited(ServiceFault(QString::number(response.status), QString(),
                                         QStringLiteral("Tumblr：%1失败（HTTP %2）").arg(what).arg(response.status)),
                *retryAfter);
        throw;
    }
}

// Brings string and numeric ids to one text form so they can be compared. Zero, negative numbers,
// fractions and other types give an empty string, which the callers take as no id.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().trimmed();
    // toInteger() keeps a 64-bit id exact, where a double would start rounding above 2^53.
    if (value.isDouble() && value.toInteger() > 0)
        return QString::number(value.toInteger());
    return QString();
}

// The post's id from the create answer; the legacy answer is not documented in detail, so
// every form the API uses for ids is taken.
QString createdId(const QJsonObject &body)
{
    const QJsonObject response = body.value(QStringLiteral("response")).toObject();
    // The string form is tried first; the numeric id is used only when that one is absent or
    // empty.
    for (const QString &name : { QStringLiteral("id_string"), QStringLiteral("id") }) {
        const QString id = idText(response.value(name));
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

// A dot marks a complete host: "example" becomes "example.tumblr.com", while "blog.example.com"
// stays as it is.
QString blogHost(const QString &blog)
{
    return blog.contains(QLatin1Char('.')) ? blog : blog + QStringLiteral(".tumblr.com");
}

// Asks for one post with the consumer key as api_key and no OAuth signature. An empty result means
// that no returned post had this id or that its post_url was empty; a status other than 200
// throws.
QString readPostUrl(
    const WebSubmit_tumblr::Endpoints &endpoints, const OAuthClient &client, const QString &blog, const QString &id)
{
    HttpRequest request;
    request.url = withPath(endpoints.api, QStringLiteral("/blog/%1/posts").arg(blog));
    request.url.setQuery(QString::fromLatin1(
        OAuthSupport::formEncode({ { QStringLiteral("api_key"), client.id }, { QStringLiteral("id"), id } })));
    const HttpResponse response = HttpClient::send(request);
    if (response.status != 200)
        fail(response, QStringLiteral("读取文章地址"), { client.secret });
    const QJsonArray posts = OAuthSupport::jsonObject(response.body)
                                 .value(QStringLiteral("response"))
                                 .toObject()
                                 .value(QStringLiteral("posts"))
                                 .toArray();
    for (const QJsonValue &item : posts) {
        const QJsonObject post = item.toObject();
        // The id is compared again on each returned post, in both forms, so a different post in
        // the list cannot supply the address.
        if (idText(post.value(QStringLiteral("id_string"))) == id || idText(post.value(QStringLiteral("id"))) == id)
            return post.value(QStringLiteral("post_url")).toString().trimmed();
    }
    return QString();
}

// GET /v2/user/info, signed with the account's token: the blogs the token's user may post
// to. A token Tumblr no longer takes is 401; a blog not among them, nowhere to post.
AccountHealth check(const WebUserParam &user)
{
    const QString blog = WebSubmit_tumblr::BlogIdentifier(user.UserName);
    if (blog.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::Error, QStringLiteral("Tumblr：登录名“%1”不是博客名称或博客地址").arg(user.UserName));
    const QString password = user.UserPass.trimmed();
    const qsizetype colon = password.indexOf(QLatin1Char(':'));
    // Both halves must be non-empty: "abc:def" splits at 3, while "abc" (-1), ":def" (0) and
    // "abc:" (the last position) are refused. The first colon splits, so further ones stay in the
    // secret.
    if (colon <= 0 || colon == password.size() - 1)
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("Tumblr：账号的密码不是授权得到的“令牌:令牌密钥”，请在“站点设置”中为它授权"));
    const SiteConfig config = SiteConfig::load();
    const WebSubmit_tumblr::Endpoints endpoints = WebSubmit_tumblr::endpoints(config);
    const OAuthClient client = WebSubmit_tumblr::Client(config);
    const OAuth1::Credentials credentials { client.id, client.secret, password.left(colon), password.mid(colon + 1) };
    HttpRequest request;
    request.url = withPath(endpoints.api, QStringLiteral("/user/info"));
    OAuth1::sign(request, credentials);
    const HttpResponse response = HttpClient::send(request);
    if (response.status != 200)
        fail(response, QStringLiteral("检查账号"), { client.secret, credentials.token, credentials.tokenSecret });
    const QJsonArray blogs = OAuthSupport::jsonObject(response.body)
                                 .value(QStringLiteral("response"))
                                 .toObject()
                                 .value(QStringLiteral("user"))
                                 .toObject()
                                 .value(QStringLiteral("blogs"))
                                 .toArray();
    QStringList names;
    for (const QJsonValue &item : blogs) {
        const QJsonObject b = item.toObject();
        const QString name = b.value(QStringLiteral("name")).toString();
        const QString host = QUrl(b.value(QStringLiteral("url")).toString()).host();
        // The name and the host of the blog's address are both compared, so a login name given as
        // a custom domain matches too. The result carries the name as Tumblr spells it.
        if (blog.compare(name, Qt::CaseInsensitive) == 0 || blog.compare(host, Qt::CaseInsensitive) == 0
            || blog == b.value(QStringLiteral("uuid")).toString())
            return AccountHealth::ok(name);
        names << name;
    }
    // The blogs the token does cover are listed in the message, which shows when the wrong account
    // was authorised.
    return AccountHealth::of(AccountHealth::Kind::NoPermission,
        QStringLiteral("Tumblr：博客 %1 不在该授权账号的博客中（%2）").arg(blog, names.join(QStringLiteral("、"))));
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString blog = WebSubmit_tumblr::BlogIdentifier(user.UserName);
    if (blog.isEmpty())
        return PostOutcome::failed(
            QStringLiteral("Tumblr：登录名“%1”不是博客名称或博客地址（例如 example 或 example.tumblr.com）")
                .arg(user.UserName));
    const QString password = user.UserPass.trimmed();
    const qsizetype colon = password.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == password.size() - 1)
        return PostOutcome::failed(
            QStringLiteral("Tumblr：账号的密码不是授权得到的“令牌:令牌密钥”，请在“站点设置”中为它授权"));

    const SiteConfig config = SiteConfig::load();
    const WebSubmit_tumblr::Endpoints endpoints = WebSubmit_tumblr::endpoints(config);
    const OAuthClient client = WebSubmit_tumblr::Client(config);
    const OAuth1::Credentials credentials { client.id, client.secret, password.left(colon), password.mid(colon + 1) };
    const QStringList secrets { client.secret, credentials.token, credentials.tokenSecret };

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = withPath(endpoints.api, QStringLiteral("/blog/%1/post").arg(blog));
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    request.body = OAuthSupport::formEncode({ { QStringLiteral("type"), QStringLiteral("text") },
        { QStringLiteral("state"), QStringLiteral("published") }, { QStringLiteral("format"), QStringLiteral("html") },
        { QStringLiteral("title"), data.DataTile }, { QStringLiteral("body"), data.DataContent },
        { QStringLiteral("tags"), RoutineSupport::splitTags(data.DataTags).join(QLatin1Char(',')) } });
    request.creates = true;
    OAuth1::sign(request, credentials);
    const HttpResponse response = HttpClient::send(request);
    if (response.status != 201 && response.status != 200)
        fail(response, QStringLiteral("发布文章"), secrets);
    const QString id = createdId(OAuthSupport::jsonObject(response.body));
    if (id.isEmpty())
        throw PostError(QStringLiteral("Tumblr：文章可能已发布，但响应中没有文章 ID：%1")
                            .arg(OAuthSupport::excerpt(response.body)));

    // The post exists from here on: a failure to read its address must not lose it.
    QString url;
    try {
        url = readPostUrl(endpoints, client, blog, id);
    } catch (const ServiceFault &fault) {
        Log::ReLog::Put(
            QStringLiteral("Tumblr 文章已发布，但读取文章地址失败：%1").arg(fault.message()), user.UserName);
    } catch (const PostError &error) {
        Log::ReLog::Put(
            QStringLiteral("Tumblr 文章已发布，但读取文章地址失败：%1").arg(error.message()), user.UserName);
    }
    if (url.isEmpty())
        url = QStringLiteral("https://%1/post/%2").arg(blogHost(blog), id);
    return PostOutcome::ok(url);
}

// The blog's posts, newest first (/v2/blog/{blog}/posts, `offset` paging, signed with the
// account's OAuth 1 token, the API key in the query as the call documents). A text post
// comes back in the legacy form post() made it in: its title and its HTML body.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString blog = WebSubmit_tumblr::BlogIdentifier(user.UserName);
    const QString password = user.UserPass.trimmed();
    const qsizetype colon = password.indexOf(QLatin1Char(':'));
    if (blog.isEmpty() || colon <= 0 || colon == password.size() - 1)
        throw PostError(QStringLiteral("Tumblr：账号的登录名或授权令牌不可用，无法查询已发文章"));
    const SiteConfig config = SiteConfig::load();
    const WebSubmit_tumblr::Endpoints endpoints = WebSubmit_tumblr::endpoints(config);
    const OAuthClient client = WebSubmit_tumblr::Client(config);
    const OAuth1::Credentials credentials { client.id, client.secret, password.left(colon), password.mid(colon + 1) };
    const QStringList secrets { client.secret, credentials.token, credentials.tokenSecret };
    return FindPages::search(WebSubmit_tumblr::DisplayName, query, FindSupport::Form::Html, true, [&](int page) {
        HttpRequest request;
        request.url = withPath(endpoints.api, QStringLiteral("/blog/%1/posts").arg(blog));
        request.url.setQuery(QString::fromLatin1(OAuthSupport::formEncode({ { QStringLiteral("api_key"), client.id },
            { QStringLiteral("limit"), QString::number(WebSubmit_tumblr::FindPageSize) },
            { QStringLiteral("offset"), QString::number((page - 1) * WebSubmit_tumblr::FindPageSize) } })));
        OAuth1::sign(request, credentials);
        const HttpResponse response = HttpClient::send(request);
        if (response.status != 200)
            fail(response, QStringLiteral("查询已发文章"), secrets);
        bool isObject = false;
        const QJsonObject body = OAuthSupport::jsonObject(response.body, &isObject);
        const QJsonValue posts = body.value(QStringLiteral("response")).toObject().value(QStringLiteral("posts"));
        if (!isObject || !posts.isArray())
            throw PostError(QStringLiteral("Tumblr：查询已发文章的响应中没有文章列表：%1")
                                .arg(OAuthSupport::excerpt(response.body)));
        ListedPage listed;
        for (const QJsonValue &value : posts.toArray()) {
            const QJsonObject post = value.toObject();
            const QJsonValue timestamp = post.value(QStringLiteral("timestamp"));
            listed.posts.append({ post.value(QStringLiteral("title")).toString(),
                post.value(QStringLiteral("body")).toString(),
                post.value(QStringLiteral("post_url")).toString().trimmed(),
                timestamp.isDouble() ? QDateTime::fromSecsSinceEpoch(timestamp.toInteger(), Qt::UTC) : QDateTime() });
        }
        listed.more = posts.toArray().size() >= WebSubmit_tumblr::FindPageSize;
        return listed;
    });
}

} // namespace

WebSubmit_tumblr::Endpoints WebSubmit_tumblr::endpoints(const SiteConfig &config)
{
    // The default addresses lie on two hosts, so one fallback base could not stand for them; they
    // are returned whole when base_url is not set.
    if (config.value(Key, QStringLiteral("base_url")).isEmpty())
        return { QUrl(QStringLiteral("https://api.tumblr.com/v2")),
            QUrl(QStringLiteral("https://www.tumblr.com/oauth/request_token")),
            QUrl(QStringLiteral("https://www.tumblr.com/oauth/authorize")),
            QUrl(QStringLiteral("https://www.tumblr.com/oauth/access_token")) };
    const QUrl base = config.baseUrl(Key, QUrl());
    // The paths are added to the configured one: a base path of /mock gives /mock/v2 and
    // /mock/oauth/request_token.
    return { withPath(base, QStringLiteral("/v2")), withPath(base, QStringLiteral("/oauth/request_token")),
        withPath(base, QStringLiteral("/oauth/authorize")), withPath(base, QStringLiteral("/oauth/access_token")) };
}

OAuthClient WebSubmit_tumblr::Client(const SiteConfig &config)
{
    return OAuthClient::fromConfig(config, DisplayName, Key, ConsumerKeyName, ConsumerSecretName);
}

QString WebSubmit_tumblr::BlogIdentifier(const QString &loginName)
{
    // Starts and ends with a letter or digit, with dots and hyphens allowed between: "a" and
    // "my-blog" pass, "-blog" and "my_blog" do not. As no slash can pass, the result stays a
    // single segment in the request paths.
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?$"));
    QString text = loginName.trimmed();
    if (text.contains(QLatin1String("://")) || text.contains(QLatin1Char('/'))) {
        // Without a scheme QUrl would read "example.tumblr.com/archive" as a bare path and report
        // no host, so one is put in front.
        const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text);
        const QString host = url.host().toLower();
        const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // www.tumblr.com/<name> is how Tumblr now shows a blog's address.
        if ((host == QLatin1String("www.tumblr.com") || host == QLatin1String("tumblr.com")) && !segments.isEmpty())
            text = segments.first();
        else
            text = host;
    }
    // A name taken from a path or typed directly still has its capitals here, and the pattern
    // accepts only lower case.
    text = text.toLower();
    return allowed.match(text).hasMatch() ? text : QString();
}

std::optional<AccountHealth::Kind> WebSubmit_tumblr::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("401") || fault.code().startsWith(QLatin1String("401.")))
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_tumblr::WebSubmit_tumblr()
    : RoutineService(Key, { QStringLiteral("tumblr.com") })
{ }

PostOutcome WebSubmit_tumblr::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_tumblr::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_tumblr::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_tumblr::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

QStringList WebSubmit_tumblr::accountHosts(const WebUserParam &account) const
{
    return hostsNamedIn(account.UserName);
}

} // namespace Harbek::WebSubmit
