#include "sdk/WebSubmit/convert/UrlScheme.h"

namespace Harbek::WebSubmit::UrlScheme {

namespace {

// Characters a browser skips in a URL, or that stand for nothing a reader sees: C0 controls,
// space, DEL, and Unicode's invisible format and separator characters.
bool isIgnorable(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Other_Format || category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

QString of(const QString &url)
{
    QString scheme;
    for (const QChar c : url) {
        if (isIgnorable(c))
            continue;
        // A path, query or fragment starts before any colon: a relative URL.
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('\\'))
            return QString();
        if (c == QLatin1Char(':'))
            return scheme.toLower();
        scheme += c;
    }
    return QString(); // no colon at all
}

QString allowed(const QString &url, Use use)
{
    const QString scheme = of(url);
    const bool ok = scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || (use == Use::Link && scheme == QLatin1String("mailto"));
    if (!ok)
        return QString();
    QString cleaned = url.trimmed();
    cleaned.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // A URL with no scheme whose first visible text is a colon (":x") is no URL at all.
    if (scheme.isEmpty() && cleaned.trimmed().startsWith(QLatin1Char(':')))
        return QString();
    return cleaned.trimmed();
}

} // namespace Harbek::WebSubmit::UrlScheme
