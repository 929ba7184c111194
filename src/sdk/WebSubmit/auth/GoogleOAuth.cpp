/*
 * Obtains Google access and refresh tokens through the OAuth authorization code flow with PKCE. A
 * caller creates a Pkce pair, sends the user to authorizationUrl, then passes the returned code to
 * exchangeCode with the same verifier and redirect address. Later, refresh turns the refresh token
 * into a new access token. Both token calls share one form POST that either returns tokens or
 * throws. Nothing is stored here: keeping the verifier, state and tokens between the steps is up
 * to the caller.
 */
#include "sdk/WebSubmit/auth/GoogleOAuth.h"

#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonValue>

namespace Harbek::WebSubmit {

const QString GoogleOAuth::Scope = QStringLiteral("https://www.googleapis.com/auth/blogger");

namespace {

const QString Service = QStringLiteral("Blogger");

// Joins the paths as plain text, so `path` must bring its own leading slash: a base path of /a and
// /token give /a/token.
QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(base.path() + path);
    return url;
}

// Tells requestTokens whether a refresh token must be in the answer, and which advice fits an
// invalid_grant error.
enum class Grant { Refresh, Code };

// Returns tokens only for status 200 with an access token. An error object from Google becomes a
// ServiceFault, and other statuses an HttpStatusError. `secrets` lists the values sent in the form
// that must not show up in the fault's texts.
GoogleOAuth::Tokens requestTokens(const GoogleOAuth::Endpoints &endpoints, const OAuthSupport::FormParams &params,
    const QStringList &secrets, Grant grant)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpoints.token;
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    request.body = OAuthSupport::formEncode(params);
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });
    const HttpResponse response = HttpClient::send(request);

    // Parsed before the status is looked at, because refusals carry a JSON object as well.
    bool isObject = false;
    const QJsonObject body = OAuthSupport::jsonObject(response.body, &isObject);
    if (response.status == 200) {
        if (!isObject)
            // Even cut short, the answer holds the new tokens: never quoted.
            throw PostError(
                QStringLiteral("%1：Google 令牌服务的响应不是 JSON（%2）")
                    .arg(Service,
                        Redaction::describe(response.body, response.header(QByteArrayLiteral("Content-Type")))));
        GoogleOAuth::Tokens tokens;
        tokens.accessToken = body.value(QStringLiteral("access_token")).toString();
        tokens.refreshToken = body.value(QStringLiteral("refresh_token")).toString();
        // 3600 stands in when the field is missing or is not a JSON integer; a string such as
        // "3599" also gives 3600.
        const qint64 expiresIn = body.value(QStringLiteral("expires_in")).toInteger(3600);
        // Kept as an absolute time in epoch seconds: an answer received at 1000 with a lifetime of
        // 3599 expires at 4599.
        tokens.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresIn;
        if (tokens.accessToken.isEmpty())
            throw PostError(QStringLiteral("%1：Google 令牌服务的响应中没有 access_token").arg(Service));
        // Only the code exchange insists on a refresh token. A refresh answer may omit it, which
        // leaves `refreshToken` empty; the caller then goes on using the one it sent.
        if (grant == Grant::Code && tokens.refreshToken.isEmpty())
            throw PostError(QStringLiteral("%1：Google 没有发给刷新令牌（refresh_token），无法长期发布；"
                                           "请到 Google 账号的“第三方应用访问权限”中移除本程序后重新授权")
                                .arg(Service));
        return tokens;
    }

    const QString error = body.value(QStringLiteral("error")).toString();
    // Google's own error answer, whatever the status: the service said no inside its protocol.
    if (isObject && !error.isEmpty()) {
        const QString description = body.value(QStringLiteral("error_description")).toString();
        // Google's own texts go in last and in a single arg call, so a "%1" inside them is not
        // taken for a placeholder.
        QString message = QStringLiteral("%1：Google 令牌服务拒绝了请求（HTTP %2 %3%4）")
                              .arg(Service)
                              .arg(response.status)
                              .arg(error, description.isEmpty() ? QString() : QStringLiteral("：") + description);
        // The same error code has two causes: on refresh the stored authorization is gone, while
        // on exchange the one-time code is bad or spent.
        if (error == QLatin1String("invalid_grant"))
            message += grant == Grant::Refresh
                ? QStringLiteral("。该账号的授权已失效或被撤销，请在“站点设置”中重新授权")
                : QStringLiteral("。授权码无效或已用过，请重新授权");
        else if (error == QLatin1String("invalid_client") || error == QLatin1String("unauthorized_client"))
            message += QStringLiteral("。请检查“站点设置”中的 Google 客户端 ID 和客户端密钥");
        // The message contains the description, and a description might repeat a value that was
        // sent, so both are redacted.
        throw ServiceFault(error, OAuthSupport::redact(description, secrets), OAuthSupport::redact(message, secrets));
    }
    // Reached when the body holds no OAuth error, for example a 502 with an HTML page from a
    // proxy.
    throw HttpStatusError(response.status,
        QStringLiteral("%1：Google 令牌服务返回 HTTP %2（%3）")
            .arg(Service)
            .arg(response.status)
            .arg(Redaction::describe(response.body, response.header(QByteArrayLiteral("Content-Type")))));
}

} // namespace

// Google serves the three endpoints from different hosts. A configured base_url puts all of them
// under that one address, with the API path kept as /blogger/v3.
GoogleOAuth::Endpoints GoogleOAuth::endpoints(const SiteConfig &config)
{
    if (config.value(QStringLiteral("blogger"), QStringLiteral("base_url")).isEmpty())
        return { QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
            QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
            QUrl(QStringLiteral("https://www.googleapis.com/blogger/v3")) };
    const QUrl base = config.baseUrl(QStringLiteral("blogger"), QUrl());
    return { withPath(base, QStringLiteral("/o/oauth2/v2/auth")), withPath(base, QStringLiteral("/token")),
        withPath(base, QStringLiteral("/blogger/v3")) };
}

GoogleOAuth::Tokens GoogleOAuth::refresh(
    const Endpoints &endpoints, const OAuthClient &client, const QString &refreshToken)
{
    return requestTokens(endpoints,
        { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") }, { QStringLiteral("client_id"), client.id },
            { QStringLiteral("client_secret"), client.secret }, { QStringLiteral("refresh_token"), refreshToken } },
        { client.secret, refreshToken }, Grant::Refresh);
}

// The redirect address must equal the one sent in authorizationUrl; both encode it with
// FullyEncoded so the strings match. `verifier` must be the one whose challenge went out with that
// request, or Google refuses the code.
GoogleOAuth::Tokens GoogleOAuth::exchangeCode(const Endpoints &endpoints, const OAuthClient &client,
    const QString &code, const QString &verifier, const QUrl &redirectUri)
{
    return requestTokens(endpoints,
        { { QStringLiteral("grant_type"), QStringLiteral("authorization_code") }, { QStringLiteral("code"), code },
            { QStringLiteral("client_id"), client.id }, { QStringLiteral("client_secret"), client.secret },
            { QStringLiteral("redirect_uri"), redirectUri.toString(QUrl::FullyEncoded) },
            { QStringLiteral("code_verifier"), verifier } },
        { client.secret, code, verifier }, Grant::Code);
}

GoogleOAuth::Pkce GoogleOAuth::Pkce::create()
{
    Pkce pkce;
    // 64 random bytes are 512 bits, at 6 bits a character 86 characters, within the 43 to 128 that
    // PKCE allows.
    pkce.verifier = OAuthSupport::randomToken(64); // 86 characters of [A-Za-z0-9-_]
    pkce.challenge = challengeOf(pkce.verifier);
    return pkce;
}

// The S256 method: the 32-byte SHA-256 digest becomes 43 base64url characters once the padding is
// dropped. Padding or the ordinary base64 alphabet would not match what the server computes from
// the verifier.
QString GoogleOAuth::Pkce::challengeOf(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `state` returns unchanged in the redirect, and the caller must compare it with the value passed
// here before using the code. Only the challenge appears in this address; the verifier stays with
// the caller until exchangeCode. The query is already form-encoded, so StrictMode takes it without
// repairing it.
QUrl GoogleOAuth::authorizationUrl(const Endpoints &endpoints, const OAuthClient &client, const QUrl &redirectUri,
    const Pkce &pkce, const QString &state)
{
    QUrl url = endpoints.authorize;
    // access_type=offline and prompt=consent: a refresh token also when this Google account
    // has consented before (Google sends one only with a fresh consent).
    url.setQuery(QString::fromLatin1(OAuthSupport::formEncode({ { QStringLiteral("client_id"), client.id },
                     { QStringLiteral("redirect_uri"), redirectUri.toString(QUrl::FullyEncoded) },
                     { QStringLiteral("response_type"), QStringLiteral("code") }, { QStringLiteral("scope"), Scope },
                     { QStringLiteral("code_challenge"), pkce.challenge },
                     { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
                     { QStringLiteral("state"), state }, { QStringLiteral("access_type"), QStringLiteral("offline") },
                     { QStringLiteral("prompt"), QStringLiteral("consent") } })),
        QUrl::StrictMode);
    return url;
}

} // namespace Harbek::WebSubmit
