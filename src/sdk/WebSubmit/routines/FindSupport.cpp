/*
 * Decides whether a post seen on a service is the one being looked for. Bodies are reduced to
 * their first letters and digits, so that differences in markup, spacing and punctuation do not
 * hide a match.
 */
#include "sdk/WebSubmit/routines/FindSupport.h"

#include <QRegularExpression>

namespace Harbek::WebSubmit {

namespace {

// Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as text. Decoding is a
// single pass: "&amp;lt;" becomes "&lt;" and no more.
QString withoutMarkup(const QString &body)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entities(QStringLiteral("&(#x?[0-9a-fA-F]+|[a-zA-Z]+);"));
    QString text = body;
    text.replace(tags, QStringLiteral(" "));
    // The few named entities a body holds; numeric ones by their code.
    QString decoded;
    qsizetype last = 0;
    for (auto it = entities.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        decoded += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // "&#x41;" and "&#65;" both give "A". Digits that do not parse, zero and codes above
            // 0x10FFFF add nothing.
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF)
                decoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else if (name == QLatin1String("amp")) {
            decoded += QLatin1Char('&');
        } else if (name == QLatin1String("lt")) {
            decoded += QLatin1Char('<');
        } else if (name == QLatin1String("gt")) {
            decoded += QLatin1Char('>');
        } else if (name == QLatin1String("quot")) {
            decoded += QLatin1Char('"');
        } else {
            decoded += QLatin1Char(' ');
        }
        last = m.capturedEnd();
    }
    decoded += QStringView(text).mid(last);
    return decoded;
}

} // namespace

QString FindSupport::textStart(const QString &body, int length)
{
    const QString text = withoutMarkup(body);
    QString result;
    for (const QChar c : text) {
        // The limit counts kept characters, not those read: "<p>Hi, Bob!</p>" gives "hibob", five.
        if (result.size() >= length)
            break;
        if (c.isLetterOrNumber())
            result += c.toLower();
    }
    return result;
}

bool FindSupport::matches(
    const FindQuery &query, const QString &title, const QString &body, const QString &url, const QDateTime &published)
{
    if (title.trimmed() != query.title.trimmed())
        return false;
    if (!url.isEmpty() && query.knownUrls.contains(url))
        return false;
    if (published.isValid() && query.since.isValid() && published < query.since.addSecs(-ClockSlackSeconds))
        return false;
    // With no body to compare on either side, title, address and date have already decided.
    if (query.bodyStart.isEmpty() || body.isEmpty())
        return true;
    // The service may keep a shorter or longer start than we do: compare the common part.
    const QString seen = textStart(body, int(query.bodyStart.size()));
    const qsizetype common = std::min(seen.size(), query.bodyStart.size());
    // A stored "hi" matches a wanted "hibob" on two characters. A body without letters or digits
    // leaves nothing in common and is refused, since two empty starts would otherwise be equal.
    return common > 0 && seen.left(common) == query.bodyStart.left(common);
}

} // namespace Harbek::WebSubmit
