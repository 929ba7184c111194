/*
 * Signs HTTP requests with OAuth 1.0a. sign() supplies a nonce and the time to authorization(),
 * which gathers the protocol parameters, has baseString() normalise them with those of the URL and
 * body, and keys hmacSha1() with the two secrets. The result replaces the request's Authorization
 * header, so method, URL and body must be final before sign() is called.
 */
#include "sdk/WebSubmit/auth/OAuth1.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace Harbek::WebSubmit {

namespace {

QByteArray encode(const QString &text)
{
    return OAuthSupport::percentEncode(text);
}

QByteArray baseStringUri(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray uri = scheme.toLatin1() + "://" + url.host(QUrl::FullyEncoded).toLower().toLatin1();
    const int port = url.port(-1);
    // A port is left out when absent or the scheme's own: 443 on https vanishes, while 8080 stays
    // as ":8080".
    const bool defaultPort = port < 0 || (scheme == QLatin1String("http") && port == 80)
        || (scheme == QLatin1String("https") && port == 443);
    if (!defaultPort)
        uri += ':' + QByteArray::number(port);
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    uri += path.isEmpty() ? QByteArrayLiteral("/") : path;
    return uri;
}

} // namespace

QByteArray OAuth1::baseString(
    const QByteArray &method, const QUrl &url, const QByteArray &formBody, const Params &protocolParams)
{
    QList<std::pair<QByteArray, QByteArray>> encoded;
    const auto add = [&encoded](const Params &params) {
        for (const auto &[name, value] : params) {
            if (name == QLatin1String("oauth_signature") || name == QLatin1String("realm"))
                continue;
            encoded.append({ encode(name), encode(value) });
        }
    };
    // Query and body are decoded first and encoded again by add(), so a space sent as "+" or as
    // "%20" is signed as "%20" either way.
    add(OAuthSupport::parseForm(url.query(QUrl::FullyEncoded).toLatin1()));
    add(OAuthSupport::parseForm(formBody));
    add(protocolParams);
    // Sorted by encoded name, then encoded value, as bytes (RFC 5849 3.4.1.3.2).
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto &[name, value] : std::as_const(encoded)) {
        if (!normalized.isEmpty())
            normalized += '&';
        normalized += name + '=' + value;
    }
    // The parameters are encoded a second time as one block: the value "a b" is "a%20b" in the
    // pair and "a%2520b" here, and the joining "=" and "&" become "%3D" and "%26".
    return method.toUpper() + '&' + encode(QString::fromLatin1(baseStringUri(url))) + '&'
        + encode(QString::fromLatin1(normalized));
}

QByteArray OAuth1::hmacSha1(const QByteArray &baseString, const QString &consumerSecret, const QString &tokenSecret)
{
    // The "&" stays even when the token secret is empty, as in "secret&" while no token exists
    // yet.
    const QByteArray key = encode(consumerSecret) + '&' + encode(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

QByteArray OAuth1::authorization(const QByteArray &method, const QUrl &url, const QByteArray &formBody,
    const Credentials &credentials, const Params &extra, const QString &nonce, const QString &timestamp)
{
    Params protocol { { QStringLiteral("oauth_consumer_key"), credentials.consumerKey },
        { QStringLiteral("oauth_nonce"), nonce },
        { QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1") },
        { QStringLiteral("oauth_timestamp"), timestamp }, { QStringLiteral("oauth_version"), QStringLiteral("1.0") } };
    if (!credentials.token.isEmpty())
        protocol.append({ QStringLiteral("oauth_token"), credentials.token });
    // The extra parameters must join before the signature is computed, since the server includes
    // them when it checks it.
    protocol += extra;
    const QByteArray signature
        = hmacSha1(baseString(method, url, formBody, protocol), credentials.consumerSecret, credentials.tokenSecret);
    protocol.append({ QStringLiteral("oauth_signature"), QString::fromLatin1(signature) });
    // Only the header's order depends on this; baseString() has done its own sort for the
    // signature.
    std::sort(protocol.begin(), protocol.end());

    QByteArray header = QByteArrayLiteral("OAuth ");
    for (qsizetype i = 0; i < protocol.size(); ++i) {
        if (i > 0)
            header += ", ";
        header += encode(protocol[i].first) + "=\"" + encode(protocol[i].second) + '"';
    }
    return header;
}

void OAuth1::sign(HttpRequest &request, const Credentials &credentials, const Params &extra)
{
    const QByteArray value = authorization(request.method, request.url, request.body, credentials, extra, nonce(),
        QString::number(QDateTime::currentSecsSinceEpoch()));
    // Signing the same request again must not leave two Authorization headers, and header names
    // ignore case.
    request.headers.removeIf(
        [](const auto &header) { return header.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
    request.headers.append({ QByteArrayLiteral("Authorization"), value });
}

QString OAuth1::nonce()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(32);
    // The bound is exclusive: indices 0 to 61 cover the 62 characters and never reach the
    // terminating NUL.
    for (int i = 0; i < 32; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return text;
}

} // namespace Harbek::WebSubmit
