#include "sdk/Helper/PlainText.h"

namespace Harbek::Helper {

bool PlainText::isHidden(char16_t c)
{
    if (c < 0x20)
        return c != u'\t' && c != u'\n';
    if (c >= 0x7F && c <= 0x9F)
        return true;
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString PlainText::visible(char16_t c)
{
    if (c <= 0xFF)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\x{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
}

QString PlainText::shown(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isHidden(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out += QStringView(text).left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isHidden(c))
            out += visible(c);
        else
            out += QChar(c);
    }
    return out;
}

QString PlainText::tip(const QString &text)
{
    const QString plain = shown(text);
    if (!plain.contains(QLatin1Char('<')) && !plain.contains(QLatin1Char('&')))
        return plain;
    QString html = plain.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

} // namespace Harbek::Helper
