#include "sdk/WebSubmit/http/Redaction.h"

#include "sdk/Helper/PlainText.h"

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

// A hexadecimal number as a pattern that matches it in either case ("2f" matches "2F").
QString hexPattern(uint value, int width = 0)
{
    QString pattern;
    for (const QChar c : QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'))) {
        if (c.isLetter())
            pattern += QLatin1Char('[') + c + c.toUpper() + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

// The HTML names of the ASCII characters a password may hold (HTML5's list; the first four
// are also read without their ';', as browsers do).
QString entityNames(char32_t c)
{
    switch (c) {
    case U'&':
        return QStringLiteral("(?:amp|AMP);?");
    case U'<':
        return QStringLiteral("(?:lt|LT);?");
    case U'>':
        return QStringLiteral("(?:gt|GT);?");
    case U'"':
        return QStringLiteral("(?:quot|QUOT);?");
    case U'\'':
        return QStringLiteral("apos;");
    case U'!':
        return QStringLiteral("excl;");
    case U'#':
        return QStringLiteral("num;");
    case U'$':
        return QStringLiteral("dollar;");
    case U'%':
        return QStringLiteral("percnt;");
    case U'(':
        return QStringLiteral("lpar;");
    case U')':
        return QStringLiteral("rpar;");
    case U'*':
        return QStringLiteral("(?:ast|midast);");
    case U'+':
        return QStringLiteral("plus;");
    case U',':
        return QStringLiteral("comma;");
    case U'.':
        return QStringLiteral("period;");
    case U'/':
        return QStringLiteral("sol;");
    case U':':
        return QStringLiteral("colon;");
    case U';':
        return QStringLiteral("semi;");
    case U'=':
        return QStringLiteral("equals;");
    case U'?':
        return QStringLiteral("quest;");
    case U'@':
        return QStringLiteral("commat;");
    case U'[':
        return QStringLiteral("(?:lsqb|lbrack);");
    case U'\\':
        return QStringLiteral("bsol;");
    case U']':
        return QStringLiteral("(?:rsqb|rbrack);");
    case U'^':
        return QStringLiteral("Hat;");
    case U'_':
        return QStringLiteral("(?:lowbar|UnderBar);");
    case U'`':
        return QStringLiteral("(?:grave|DiacriticalGrave);");
    case U'{':
        return QStringLiteral("(?:lcub|lbrace);");
    case U'|':
        return QStringLiteral("(?:verbar|vert|VerticalLine);");
    case U'}':
        return QStringLiteral("(?:rcub|rbrace);");
    case U'\u00A0':
        return QStringLiteral("(?:nbsp|NonBreakingSpace);?");
    default:
        return QString();
    }
}

// A pattern that matches one character of a secret as it stands or in any escaped form a
// service may quote it in; the escapes come first, so a match takes an escape whole.
QString anyForm(char32_t c)
{
    QStringList forms;
    // XML and HTML character references, decimal and hexadecimal, with any leading zeros
    // (HTML also reads one without its ';').
    forms << QStringLiteral("&#0*%1(?![0-9]);?").arg(uint(c));
    forms << QStringLiteral("&#[xX]0*%1(?![0-9a-fA-F]);?").arg(hexPattern(uint(c)));
    if (const QString names = entityNames(c); !names.isEmpty())
        forms << QLatin1Char('&') + names;
    // JSON: \u escapes (a pair of surrogates beyond the BMP), and the short escapes.
    if (c > 0xFFFF) {
        const uint v = uint(c) - 0x10000;
        forms << QStringLiteral("\\\\u%1\\\\u%2")
                     .arg(hexPattern(0xD800 + (v >> 10), 4), hexPattern(0xDC00 + (v & 0x3FF), 4));
    } else {
        forms << QStringLiteral("\\\\u%1").arg(hexPattern(uint(c), 4));
    }
    if (c == U'"' || c == U'\\' || c == U'/')
        forms << QRegularExpression::escape(QStringLiteral("\\") + QChar(char16_t(c)));
    // URL encoding of the character's UTF-8 bytes; a space also as '+' (forms).
    const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    QString percent;
    for (const char byte : utf8)
        percent += QLatin1Char('%') + hexPattern(uchar(byte), 2);
    forms << percent;
    if (c == U' ')
        forms << QStringLiteral("\\+");
    forms << QRegularExpression::escape(QString::fromUcs4(&c, 1));
    return QStringLiteral("(?:") + forms.join(QLatin1Char('|')) + QLatin1Char(')');
}

// Whether `text` holds anything an escaped form starts with.
bool mayHoldEscapes(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('&') || c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('+'))
            return true;
    }
    return false;
}

} // namespace

QString Redaction::values(QString text, QStringList secrets)
{
    secrets.removeAll(QString());
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets))
        text.replace(secret, Mask);
    if (!mayHoldEscapes(text))
        return text;
    for (const QString &secret : std::as_const(secrets)) {
        QString pattern;
        for (const char32_t c : secret.toUcs4())
            pattern += anyForm(c);
        text.replace(QRegularExpression(pattern), Mask);
    }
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

QString Redaction::clean(QString text, const QStringList &secrets)
{
    text = fields(values(std::move(text), secrets));
    // A CRLF is a line break like a LF (which stays); a carriage return on its own, like ESC,
    // would drive the terminal, so it is shown.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return Helper::PlainText::shown(text);
}

QString Redaction::excerpt(const QByteArray &body, const QStringList &secrets, bool plain, int limit)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Masked before anything is cut or removed; a window far larger than what is shown. The
    // white space (line breaks, tabs) is folded before what drives a terminal is shown.
    QString text = fields(values(QString::fromUtf8(body.left(64 * 1024)), secrets));
    if (plain)
        text.remove(tags);
    text = Helper::PlainText::shown(text.replace(space, QStringLiteral(" ")).trimmed());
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
