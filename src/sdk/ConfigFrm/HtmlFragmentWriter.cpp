#include "sdk/ConfigFrm/HtmlFragmentWriter.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <vector>

namespace Harbek::ConfigFrm {

namespace {

// A run of the document's text as HTML: the shared escaping, plus what the text document
// stores as characters of its own (a line break inside a paragraph, objects, block ends).
QString writtenText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != 0x2028 && c != 0x2029 && c != 0xFFFC)
            continue;
        out += WebSubmit::HtmlRules::escapeText(text.mid(start, i - start));
        if (c == 0x2028) // a line break inside a paragraph
            out += QLatin1String("<br>");
        // 0xFFFC: an object the writer does not know (images are written from their format)
        start = i + 1;
    }
    out += WebSubmit::HtmlRules::escapeText(text.mid(start));
    return out;
}

// The inline elements, always nested in this order so that neighbouring runs share the
// elements they have in common instead of closing and reopening them.
struct Inline
{
    enum Kind { Link, Strong, Em, Underline } kind;
    QString href;
    bool operator==(const Inline &other) const { return kind == other.kind && href == other.href; }
};

QString openTag(const Inline &e)
{
    switch (e.kind) {
    case Inline::Link:
        return QLatin1String("<a href=\"") + WebSubmit::HtmlRules::escapeAttribute(e.href) + QLatin1String("\">");
    case Inline::Strong:
        return QStringLiteral("<strong>");
    case Inline::Em:
        return QStringLiteral("<em>");
    case Inline::Underline:
        return QStringLiteral("<u>");
    }
    return {};
}

QString closeTag(const Inline &e)
{
    switch (e.kind) {
    case Inline::Link:
        return QStringLiteral("</a>");
    case Inline::Strong:
        return QStringLiteral("</strong>");
    case Inline::Em:
        return QStringLiteral("</em>");
    case Inline::Underline:
        return QStringLiteral("</u>");
    }
    return {};
}

std::vector<Inline> wanted(const QTextCharFormat &format, bool inHeading)
{
    std::vector<Inline> list;
    const bool link = format.isAnchor() && !format.anchorHref().isEmpty();
    if (link)
        list.push_back({ Inline::Link, format.anchorHref() });
    // A heading is bold by itself, a link underlined by itself.
    if (!inHeading && format.fontWeight() >= QFont::DemiBold)
        list.push_back({ Inline::Strong, {} });
    if (format.fontItalic())
        list.push_back({ Inline::Em, {} });
    if (!link && format.fontUnderline())
        list.push_back({ Inline::Underline, {} });
    return list;
}

QString inlineContent(const QTextBlock &block, bool inHeading)
{
    QString out;
    std::vector<Inline> open;
    auto moveTo = [&](const std::vector<Inline> &target) {
        size_t common = 0;
        while (common < open.size() && common < target.size() && open[common] == target[common])
            ++common;
        while (open.size() > common) {
            out += closeTag(open.back());
            open.pop_back();
        }
        for (size_t i = common; i < target.size(); ++i) {
            out += openTag(target[i]);
            open.push_back(target[i]);
        }
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        moveTo(wanted(format, inHeading));
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            // One object character per image; neighbouring equal images share a fragment.
            for (const QChar c : text) {
                if (c != QChar::ObjectReplacementCharacter)
                    continue;
                out += QLatin1String("<img src=\"") + WebSubmit::HtmlRules::escapeAttribute(image.name())
                    + QLatin1String("\" alt=\"")
                    + WebSubmit::HtmlRules::escapeAttribute(image.stringProperty(QTextFormat::ImageAltText))
                    + QLatin1String("\">");
            }
            continue;
        }
        out += writtenText(text);
    }
    moveTo({});
    return out;
}

int quoteLevel(const QTextBlockFormat &format)
{
    // The importer marks only the first paragraph of a quotation with a level, but gives
    // every paragraph in it the same margins on both sides, 40 per level.
    int level = format.intProperty(QTextFormat::BlockQuoteLevel);
    const qreal left = format.leftMargin();
    const qreal right = format.rightMargin();
    if (left > 0 && right > 0)
        level = qMax(level, qMax(1, qRound(qMin(left, right) / 40.0)));
    return level;
}

bool isRuler(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

bool isEmptyParagraph(const QTextBlock &block)
{
    return !block.textList() && block.length() <= 1;
}

bool hasNoCharacters(const QTextBlock &block)
{
    return block.length() <= 1;
}

bool followsTable(const QTextBlock &block)
{
    const QTextBlock previous = block.previous();
    return previous.isValid() && QTextCursor(previous).currentTable() != nullptr
        && QTextCursor(block).currentTable() == nullptr;
}

bool isOrdered(const QTextList *list)
{
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
    case QTextListFormat::ListStyleUndefined:
        return false;
    default:
        return true;
    }
}

struct OpenList
{
    QTextList *list;
    int indent;
    bool ordered;
};

} // namespace

QString HtmlFragmentWriter::write(const QTextDocument &document)
{
    // The blocks worth writing: rulers, empty blocks at either end (also an empty list item
    // left behind when everything was deleted) and the empty paragraph the toolkit adds after
    // a table leave no trace.
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (isRuler(block) && block.length() <= 1)
            continue;
        if (isEmptyParagraph(block) && followsTable(block))
            continue;
        blocks.push_back(block);
    }
    while (!blocks.empty() && hasNoCharacters(blocks.front()))
        blocks.erase(blocks.begin());
    while (!blocks.empty() && hasNoCharacters(blocks.back()))
        blocks.pop_back();

    QString out;
    std::vector<OpenList> lists;
    int quotes = 0;
    auto closeLists = [&](int downToIndent) {
        while (!lists.empty() && lists.back().indent >= downToIndent) {
            out += lists.back().ordered ? QLatin1String("</li></ol>") : QLatin1String("</li></ul>");
            lists.pop_back();
        }
    };

    for (const QTextBlock &block : blocks) {
        const QTextBlockFormat format = block.blockFormat();
        QTextList *list = block.textList();
        const int level = quoteLevel(format);
        if (!list || level != quotes)
            closeLists(0);
        while (quotes > level) {
            out += QLatin1String("</blockquote>");
            --quotes;
        }
        while (quotes < level) {
            out += QLatin1String("<blockquote>");
            ++quotes;
        }

        if (list) {
            const int indent = list->format().indent();
            while (!lists.empty() && lists.back().list != list && lists.back().indent >= indent)
                closeLists(lists.back().indent);
            if (!lists.empty() && lists.back().list == list) {
                out += QLatin1String("</li><li>");
            } else {
                const bool ordered = isOrdered(list);
                out += ordered ? QLatin1String("<ol><li>") : QLatin1String("<ul><li>");
                lists.push_back({ list, indent, ordered });
            }
            out += inlineContent(block, false);
            continue;
        }

        const int heading = format.headingLevel();
        const bool isHeading = heading >= 1 && heading <= 6;
        const QString tag = isHeading ? QStringLiteral("h%1").arg(heading) : QStringLiteral("p");
        QString content = inlineContent(block, isHeading);
        if (content.isEmpty())
            content = QStringLiteral("<br>"); // keeps the empty line the operator made
        out += QLatin1Char('<') + tag + QLatin1Char('>') + content + QLatin1String("</") + tag + QLatin1Char('>');
    }
    closeLists(0);
    while (quotes-- > 0)
        out += QLatin1String("</blockquote>");
    return out;
}

} // namespace Harbek::ConfigFrm
