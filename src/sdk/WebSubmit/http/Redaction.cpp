#include "sdk/WebSubmit/http/Redaction.h"

#include <QRegularExpression>

#include <algorithm>

namespace Harbek::WebSubmit {

namespace {

const QString Mask = QStringLiteral("***");

// The names of fields whose value is a credential (JSON, forms, XML).
const QString &fieldNames()
{
    static const QString names = QStringLiteral(
        "access_token|refresh_token|id_token|oauth_token_secret|oauth_token|oauth_verifier|client_secret|"
        "api[_-]?key|apikey|password|passwd|secret|token|ljsession|session");
    return names;
}

// The names of headers whose value is a credential.
const QString &headerNames()
{
    static const QString names
        = QStringLiteral("api-key|x-api-key|authorization|proxy-authorization|cookie|set-cookie|x-wsse");
    return names;
}

} // namespace

QString Redaction::values(QString text, QStringList secrets)
{
    secrets.removeAll(QString());
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets))
        text.replace(secret, Mask);
    return text;
}

QString Redaction::fields(QString text)
{
    const QRegularExpression::PatternOptions ci = QRegularExpression::CaseInsensitiveOption;
    // "name": "value"   (JSON; the value may hold escaped quotes)
    static const QRegularExpression json(QStringLiteral("(\"(?:%1)\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*(\")")
                                             .arg(fieldNames() + QLatin1Char('|') + headerNames()),
        ci);
    // name=value        (forms, query strings, WSSE's Username="…", PasswordDigest="…")
    static const QRegularExpression form(
        QStringLiteral("(\\b(?:%1|passworddigest|nonce)=\"?)[^&\"\\s,;]*").arg(fieldNames()), ci);
    // name: value       (echoed headers: the rest of the line)
    static const QRegularExpression header(
        QStringLiteral("(^|[\\r\\n,{]|\\s)((?:%1)\\s*:\\s*)[^\\r\\n]*").arg(headerNames()), ci);
    // <name>value</name> (XML)
    static const QRegularExpression xml(QStringLiteral("(<(%1)>)[^<]*(</\\2>)").arg(fieldNames()), ci);
    text.replace(json, QStringLiteral("\\1***\\2"));
    text.replace(xml, QStringLiteral("\\1***\\3"));
    text.replace(header, QStringLiteral("\\1\\2***"));
    text.replace(form, QStringLiteral("\\1***"));
    return text;
}

QString Redaction::excerpt(const QByteArray &body, const QStringList &secrets, bool plain, int limit)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Masked before anything is cut or removed; a window far larger than what is shown.
    QString text = fields(values(QString::fromUtf8(body.left(64 * 1024)), secrets));
    if (plain)
        text.remove(tags);
    text = text.replace(space, QStringLiteral(" ")).trimmed();
    if (text.size() > limit)
        text = text.left(limit) + QStringLiteral("…");
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}

QString Redaction::describe(const QByteArray &body, const QByteArray &contentType)
{
    return QStringLiteral("%1 字节，类型 %2")
        .arg(body.size())
        .arg(contentType.isEmpty() ? QStringLiteral("未说明") : QString::fromLatin1(contentType).simplified());
}

} // namespace Harbek::WebSubmit
