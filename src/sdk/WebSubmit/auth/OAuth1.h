#pragma once

#include "sdk/WebSubmit/auth/OAuthSupport.h"
#include "sdk/WebSubmit/http/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace Harbek::WebSubmit {

// OAuth 1.0a request signing (RFC 5849) with HMAC-SHA1, the parameters carried in the
// Authorization header. Values are Unicode texts; they are signed and sent as UTF-8.
struct OAuth1 final
{
    using Params = OAuthSupport::FormParams;

    struct Credentials
    {
        QString consumerKey;
        QString consumerSecret;
        QString token; // empty while asking for a request token
        QString tokenSecret;
    };

    // The signature base string (RFC 5849 3.4.1): the method, the base string URI (scheme
    // and host in lower case, a default port dropped, no query) and the normalised
    // parameters: those of the URL's query, of `formBody` and `protocolParams`
    // (oauth_signature and realm are left out wherever they come from).
    static QByteArray baseString(
        const QByteArray &method, const QUrl &url, const QByteArray &formBody, const Params &protocolParams);

    // HMAC-SHA1 of `baseString` keyed with the encoded consumer secret & token secret,
    // Base64 (RFC 5849 3.4.2).
    static QByteArray hmacSha1(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret);

    // The complete Authorization header value for one request. `extra` adds protocol
    // parameters of a step (oauth_callback, oauth_verifier); `nonce` and `timestamp` are
    // given so that a worked example can be reproduced.
    static QByteArray authorization(const QByteArray &method, const QUrl &url, const QByteArray &formBody,
        const Credentials &credentials, const Params &extra, const QString &nonce, const QString &timestamp);

    // Adds a fresh nonce and the current time and sets the Authorization header of
    // `request` (whose body, when it has one, must be form-encoded and is signed with it).
    static void sign(HttpRequest &request, const Credentials &credentials, const Params &extra = Params());

    // 32 random characters from [A-Za-z0-9], a new one for each request.
    static QString nonce();
};

} // namespace Harbek::WebSubmit
