/*
 * Turns a plain text document into an HTML body of paragraphs, or passes it through when it
 * already looks like markup. bodyOf makes that choice with holdsMarkup. toHtml splits the text
 * into line views, scans them once to learn whether a blank line separates text, and then groups
 * them into paragraphs in one of two ways. The views point into the caller's text, so no line is
 * copied before it is escaped.
 */
#include "sdk/WebSubmit/convert/PlainTextHtml.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"

#include <QList>
#include <QStringList>

namespace Harbek::WebSubmit {

namespace {

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

// The lines of `text`, any of CRLF, CR or LF ending one.
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // The bound is <= so that a text ending in a line break still yields its last, empty line:
    // "a\n" gives "a" and "", and an empty text gives one empty line.
    while (start <= size) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        lines.append(text.sliced(start, end - start));
        if (end >= size)
            break;
        // CRLF is stepped over as one break; taken as two it would add an empty line and turn
        // every line into a block of its own.
        start = end + ((text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') ? 2 : 1);
    }
    return lines;
}

QString paragraph(const QList<QStringView> &lines)
{
    QString html = QStringLiteral("<p>");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            html += QStringLiteral("<br>");
        html += HtmlRules::escapeText(lines.at(i));
    }
    html += QStringLiteral("</p>");
    return html;
}

} // namespace

bool PlainTextHtml::holdsMarkup(QStringView text)
{
    static const QStringList openers { QStringLiteral("<p"), QStringLiteral("<div"), QStringLiteral("<br"),
        QStringLiteral("<h1"), QStringLiteral("<h2"), QStringLiteral("<h3"), QStringLiteral("<h4"),
        QStringLiteral("<h5"), QStringLiteral("<h6"), QStringLiteral("<ul"), QStringLiteral("<ol"),
        QStringLiteral("<table"), QStringLiteral("<img"), QStringLiteral("<a ") };
    // These are prefixes found anywhere in the text, so "<p" also answers for "<pre>", while "<a "
    // needs its space.
    for (const QString &opener : openers)
        if (text.contains(opener, Qt::CaseInsensitive))
            return true;
    return false;
}

QString PlainTextHtml::toHtml(QStringView text)
{
    const QList<QStringView> lines = linesOf(text);
    bool anyBlankBetween = false;
    {
        // A blank line counts only between two lines of text; blank lines at the start or the
        // end separate nothing.
        bool seenText = false;
        bool blankAfterText = false;
        for (QStringView line : lines) {
            if (isBlank(line)) {
                // For "a", "", "b" this is set at the second line and "b" then proves the
                // separation. For "", "a", "" no text follows, so the result stays false.
                blankAfterText = seenText;
            } else {
                if (blankAfterText)
                    anyBlankBetween = true;
                seenText = true;
            }
        }
    }

    QStringList paragraphs;
    if (!anyBlankBetween) {
        for (QStringView line : lines)
            if (!isBlank(line))
                paragraphs.append(paragraph({ line }));
    } else {
        QList<QStringView> block;
        for (QStringView line : lines) {
            if (isBlank(line)) {
                if (!block.isEmpty())
                    paragraphs.append(paragraph(block));
                block.clear();
            } else {
                block.append(line);
            }
        }
        // The last block has no blank line after it when the text ends in a text line, so it is
        // closed here.
        if (!block.isEmpty())
            paragraphs.append(paragraph(block));
    }
    return paragraphs.join(u'\n');
}

QString PlainTextHtml::bodyOf(const QString &text)
{
    return holdsMarkup(text) ? text : toHtml(text);
}

} // namespace Harbek::WebSubmit
