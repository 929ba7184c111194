#include "sdk/WebSubmit/routines/DesktopAuthorization.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/GoogleOAuth.h"
#include "sdk/WebSubmit/auth/LoopbackRedirect.h"
#include "sdk/WebSubmit/auth/OAuth1.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SiteScope.h"
#include "sdk/WebSubmit/routines/WebSubmit_blogger.h"
#include "sdk/WebSubmit/routines/WebSubmit_tumblr.h"

namespace Harbek::WebSubmit {

namespace {

using Page = LoopbackRedirect::Page;
using Query = LoopbackRedirect::Query;

// Returns the first value under the name. An absent name and an empty value look the same, so
// callers need only one isEmpty() test.
QString valueOf(const OAuthSupport::FormParams &params, const QString &name)
{
    for (const auto &[key, value] : params) {
        if (key == name)
            return value;
    }
    return QString();
}

// A step of the Tumblr handshake: the answer is a form-encoded body, or an error.
OAuthSupport::FormParams tumblrStep(HttpRequest request, const OAuth1::Credentials &credentials,
    const OAuth1::Params &extra, const QString &what, const QStringList &secrets)
{
    // The extra OAuth parameters (callback or verifier) have to be part of the signing, and the
    // request is sent only after it.
    OAuth1::sign(request, credentials, extra);
    const HttpResponse response = HttpClient::send(request);
    if (response.status != 200)
        // A token endpoint's answer is never quoted.
        throw PostError(OAuthSupport::redact(
            QStringLiteral("Tumblr：%1失败（HTTP %2，%3）")
                .arg(what)
                .arg(response.status)
                .arg(Redaction::describe(response.body, response.header(QByteArrayLiteral("Content-Type")))),
            secrets));
    return OAuthSupport::parseForm(response.body.trimmed());
}

} // namespace

// Keep this in step with the branches of Authorize, which raises for any other type.
bool DesktopAuthorization::Supports(const QString &webType)
{
    return webType == WebSubmit_blogger::Key || webType == WebSubmit_tumblr::Key;
}

QString DesktopAuthorization::Authorize(const QString &webType, const QString &loginName,
    const BrowserOpener &openBrowser, std::chrono::milliseconds timeout, PastedRedirects *pasted)
{
    if (webType == WebSubmit_blogger::Key)
        return Blogger(loginName, openBrowser, timeout, pasted);
    if (webType == WebSubmit_tumblr::Key)
        return Tumblr(loginName, openBrowser, timeout, pasted);
    throw PostError(QStringLiteral("网站类型“%1”不需要在浏览器中授权").arg(webType));
}

QString DesktopAuthorization::Blogger(const QString &loginName, const BrowserOpener &openBrowser,
    std::chrono::milliseconds timeout, PastedRedirects *pasted)
{
    const SiteScope scope(WebSubmit_blogger::Key);
    const SiteConfig config = SiteConfig::load();
    const GoogleOAuth::Endpoints endpoints = GoogleOAuth::endpoints(config);
    const OAuthClient client = WebSubmit_blogger::Client(config);

    LoopbackRedirect redirect;
    const QUrl redirectUri = redirect.uri();
    const GoogleOAuth::Pkce pkce = GoogleOAuth::Pkce::create();
    const QString state = OAuthSupport::randomToken(24);
    openBrowser(GoogleOAuth::authorizationUrl(endpoints, client, redirectUri, pkce, state));

    const auto judge = [&state](const Query &q) -> Page {
        if (q.value(QStringLiteral("state")) != state)
            return { false,
                QStringLiteral("这个回应与 Postloom 发出的授权请求不符，已忽略；Postloom 仍在等待本次授权。"), false };
        if (q.contains(QStringLiteral("error")))
            return { false, QStringLiteral("Google 没有给出授权（%1）。").arg(q.value(QStringLiteral("error"))) };
        return { true, QStringLiteral("Postloom 已收到 Google 的授权。") };
    };
    const Query query = redirect.wait(timeout, judge, pasted);
    // A redirect that does not carry this request's state was not caused by it (another
    // program, a forged link): its code must not be used.
    if (query.value(QStringLiteral("state")) != state)
        throw PostError(
            QStringLiteral("Blogger：浏览器带回的授权回应与本次请求不符（state 不一致），已放弃，请重新授权"));
    const QString error = query.value(QStringLiteral("error"));
    if (error == QLatin1String("access_denied"))
        throw PostError(QStringLiteral("Blogger：在 Google 的页面上拒绝了授权，账号的密码没有改动"));
    if (!error.isEmpty())
        throw PostError(QStringLiteral("Blogger：Google 没有给出授权（%1）").arg(error));
    const QString code = query.value(QStringLiteral("code"));
    if (code.isEmpty())
        throw PostError(QStringLiteral("Blogger：Google 的授权回应中没有授权码"));

    GoogleOAuth::Tokens tokens;
    try {
        tokens = GoogleOAuth::exchangeCode(endpoints, client, code, pkce.verifier, redirectUri);
    } catch (const ServiceFault &fault) {
        throw PostError(fault.message());
    }
    WebSubmit_blogger::RememberAccessToken(loginName, tokens.refreshToken, tokens, endpoints);
    Log::ReLog::Put(QStringLiteral("Blogger 账号授权完成"), loginName);
    return tokens.refreshToken;
}

QString DesktopAuthorization::Tumblr(const QString &loginName, const BrowserOpener &openBrowser,
    std::chrono::milliseconds timeout, PastedRedirects *pasted)
{
    const SiteScope scope(WebSubmit_tumblr::Key);
    const SiteConfig config = SiteConfig::load();
    const WebSubmit_tumblr::Endpoints endpoints = WebSubmit_tumblr::endpoints(config);
    const OAuthClient client = WebSubmit_tumblr::Client(config);

    LoopbackRedirect redirect;
    HttpRequest ask;
    ask.method = QByteArrayLiteral("POST");
    ask.url = endpoints.requestToken;
    ask.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    const OAuthSupport::FormParams temporary = tumblrStep(ask, { client.id, client.secret, QString(), QString() },
        { { QStringLiteral("oauth_callback"), redirect.uri().toString(QUrl::FullyEncoded) } },
        QStringLiteral("获取请求令牌"), { client.secret });
    const QString requestToken = valueOf(temporary, QStringLiteral("oauth_token"));
    const QString requestSecret = valueOf(temporary, QStringLiteral("oauth_token_secret"));
    if (requestToken.isEmpty() || requestSecret.isEmpty())
        throw PostError(QStringLiteral("Tumblr：获取请求令牌的响应中没有 oauth_token 和 oauth_token_secret"));
    // Without the confirmation the service would ignore our callback (OAuth 1.0 rather than
    // 1.0a) and the browser would never come back here.
    if (valueOf(temporary, QStringLiteral("oauth_callback_confirmed")) != QLatin1String("true"))
        throw PostError(QStringLiteral("Tumblr：服务没有确认回调地址（oauth_callback_confirmed），无法完成授权"));

    QUrl authorize = endpoints.authorize;
    authorize.setQuery(
        QString::fromLatin1(OAuthSupport::formEncode({ { QStringLiteral("oauth_token"), requestToken } })));
    openBrowser(authorize);

    const auto judge = [&requestToken](const Query &q) -> Page {
        if (q.value(QStringLiteral("oauth_token")) != requestToken)
            return { false,
                QStringLiteral("这个回应与 Postloom 发出的授权请求不符，已忽略；Postloom 仍在等待本次授权。"), false };
        if (q.value(QStringLiteral("oauth_verifier")).isEmpty())
            return { false, QStringLiteral("Tumblr 没有给出授权。") };
        return { true, QStringLiteral("Postloom 已收到 Tumblr 的授权。") };
    };
    const Query query = redirect.wait(timeout, judge, pasted);
    if (query.value(QStringLiteral("oauth_token")) != requestToken)
        throw PostError(
            QStringLiteral("Tumblr：浏览器带回的授权回应与本次请求不符（oauth_token 不一致），已放弃，请重新授权"));
    const QString verifier = query.value(QStringLiteral("oauth_verifier"));
    if (verifier.isEmpty())
        throw PostError(QStringLiteral("Tumblr：在 Tumblr 的页面上没有同意授权，账号的密码没有改动"));

    HttpRequest exchange;
    exchange.url = endpoints.accessToken;
    const OAuthSupport::FormParams access = tumblrStep(exchange,
        { client.id, client.secret, requestToken, requestSecret }, { { QStringLiteral("oauth_verifier"), verifier } },
        QStringLiteral("获取访问令牌"), { client.secret, requestSecret, verifier });
    const QString token = valueOf(access, QStringLiteral("oauth_token"));
    const QString secret = valueOf(access, QStringLiteral("oauth_token_secret"));
    if (token.isEmpty() || secret.isEmpty())
        throw PostError(QStringLiteral("Tumblr：获取访问令牌的响应中没有 oauth_token 和 oauth_token_secret"));
    // The password holds token:secret, split at the first colon.
    if (token.contains(QLatin1Char(':')))
        throw PostError(QStringLiteral("Tumblr：访问令牌中含有冒号，无法按“令牌:令牌密钥”保存"));
    Log::ReLog::Put(QStringLiteral("Tumblr 账号授权完成"), loginName);
    return token + QLatin1Char(':') + secret;
}

} // namespace Harbek::WebSubmit
