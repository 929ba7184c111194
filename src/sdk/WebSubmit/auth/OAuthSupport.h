#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Harbek::WebSubmit {

class SiteConfig;

// The registration of the program with an OAuth service (Google's client id and secret,
// Tumblr's consumer key and secret). It is the operator's: it lives in `sites.ini`, the
// secret sealed, and never in the program.
struct OAuthClient
{
    QString id;
    QString secret;

    // [section] idName and secretName; the secret may be sealed or plain. Raises PostError
    // naming the service and the site settings dialog when either is missing.
    static OAuthClient fromConfig(const SiteConfig &config, const QString &serviceName, const QString &section,
        const QString &idName, const QString &secretName);
};

struct OAuthSupport final
{
    using FormParams = QList<std::pair<QString, QString>>;

    // RFC 3986 percent-encoding of the UTF-8 bytes: everything but A-Z a-z 0-9 - . _ ~ is
    // escaped, with upper-case hex digits (what RFC 5849 3.6 and the OAuth 2.0 form posts want).
    static QByteArray percentEncode(const QString &text);
    // The pairs as an application/x-www-form-urlencoded body (or query), each name and
    // value percentEncode()d.
    static QByteArray formEncode(const FormParams &params);
    // A query or form body taken apart into name/value pairs, `+` read as a space; a pair
    // without `=` has an empty value.
    static FormParams parseForm(const QByteArray &encoded);

    // `text` with every non-empty secret replaced by *** (the longest first, so a secret
    // that holds another is masked whole), and every credential field's value too; the
    // characters that drive a terminal shown (Redaction::clean).
    static QString redact(QString text, QStringList secrets);
    // `bytes` random bytes from the system's source, Base64url without padding.
    static QString randomToken(int bytes);
    // The start of a body as a message may quote it: one line, at most 200 characters,
    // credential fields (tokens, secrets) masked before the cut. Never for a token
    // endpoint's answer: Redaction::describe says what may be said of that.
    static QString excerpt(const QByteArray &body);
    // A short fingerprint of a secret (SHA-256, 16 hex digits): tells whether something
    // cached belongs to that secret without keeping the secret.
    static QString fingerprint(const QString &secret);
    // The body as a JSON object; an empty object with `*ok` false when it is none.
    static QJsonObject jsonObject(const QByteArray &body, bool *ok = nullptr);
};

} // namespace Harbek::WebSubmit
