#include "sdk/WebSubmit/auth/OAuthSupport.h"

#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace Harbek::WebSubmit {

OAuthClient OAuthClient::fromConfig(const SiteConfig &config, const QString &serviceName, const QString &section,
    const QString &idName, const QString &secretName)
{
    OAuthClient client;
    client.id = config.value(section, idName).trimmed();
    client.secret = config.secret(section, secretName).trimmed();
    // Both values are trimmed first, so one made of blanks counts as missing.
    if (client.id.isEmpty() || client.secret.isEmpty())
        throw PostError(QStringLiteral("%1：尚未设置本程序在该服务注册的应用凭据（%2 和 %3），"
                                       "请在账号页“相关操作 → 站点设置”中填写")
                            .arg(serviceName, idName, secretName));
    return client;
}

namespace {

bool isUnreserved(char c)
{
    // Explicit ASCII ranges keep the result independent of the locale, which isalnum() would not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

QString decodeFormPart(QByteArray part)
{
    // "+" must go before the percent decoding, or an escaped plus would turn into a space too:
    // "a%2Bb+c" gives "a+b c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

} // namespace

QByteArray OAuthSupport::percentEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            // char may be signed, and shifting a negative value would give an index outside the
            // table. The byte 0xC3 becomes "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0f];
        }
    }
    return out;
}

QByteArray OAuthSupport::formEncode(const FormParams &params)
{
    QByteArray body;
    for (const auto &[name, value] : params) {
        if (!body.isEmpty())
            body += '&';
        body += percentEncode(name) + '=' + percentEncode(value);
    }
    return body;
}

OAuthSupport::FormParams OAuthSupport::parseForm(const QByteArray &encoded)
{
    FormParams params;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            params.append({ decodeFormPart(pair), QString() });
        else
            params.append({ decodeFormPart(pair.left(eq)), decodeFormPart(pair.mid(eq + 1)) });
    }
    return params;
}

QString OAuthSupport::redact(QString text, QStringList secrets)
{
    return Redaction::clean(std::move(text), secrets);
}

QString OAuthSupport::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    // Three bytes make four characters, so 32 bytes give 43 once the padding is dropped.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OAuthSupport::excerpt(const QByteArray &body)
{
    return Redaction::excerpt(body, QStringList(), false);
}

QString OAuthSupport::fingerprint(const QString &secret)
{
    // The 16 digits are the first 64 bits of the hash, enough to compare by but not to recover the
    // secret.
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QJsonObject OAuthSupport::jsonObject(const QByteArray &body, bool *ok)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON whose top level is an array is refused as well.
    const bool valid = error.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = valid;
    return valid ? doc.object() : QJsonObject();
}

} // namespace Harbek::WebSubmit
