/*
 * Turns a parsed HTML body into Telegraph's JSON nodes with one recursive walk. Builder first
 * scans the body for heading levels, then works in two modes: blocks() gathers loose inline
 * content into paragraphs and splices grouping elements flat, while inlineInto() appends to the
 * array of an element being built. Both hand elements with a Telegraph counterpart to build(),
 * which recurses through childrenInto(), list() or figure(). The modes share m_space, which
 * collapses white space across element borders, m_depth, which bounds the recursion, and
 * m_inFigure. tidy() runs once an array is complete, since trimming depends on a string's
 * neighbours.
 */
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/convert/UrlScheme.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace Harbek::WebSubmit {

namespace {

// An empty result means there is no such element in the output; inlineInto() then keeps the
// content without the tag. Headings answer h3 here whatever their level, which is enough for
// isBlockNode(); tagFor() picks the name that is written.
QString telegraphTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A:
        return QStringLiteral("a");
    case GUMBO_TAG_ASIDE:
        return QStringLiteral("aside");
    case GUMBO_TAG_B:
        return QStringLiteral("b");
    case GUMBO_TAG_BLOCKQUOTE:
        return QStringLiteral("blockquote");
    case GUMBO_TAG_BR:
        return QStringLiteral("br");
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
        return QStringLiteral("code");
    case GUMBO_TAG_EM:
        return QStringLiteral("em");
    case GUMBO_TAG_FIGCAPTION:
        return QStringLiteral("figcaption");
    case GUMBO_TAG_FIGURE:
        return QStringLiteral("figure");
    case GUMBO_TAG_HR:
        return QStringLiteral("hr");
    case GUMBO_TAG_I:
        return QStringLiteral("i");
    case GUMBO_TAG_IFRAME:
        return QStringLiteral("iframe");
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
        return QStringLiteral("img");
    case GUMBO_TAG_LI:
        return QStringLiteral("li");
    case GUMBO_TAG_OL:
        return QStringLiteral("ol");
    case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU:
        return QStringLiteral("ul");
    case GUMBO_TAG_P:
        return QStringLiteral("p");
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
        return QStringLiteral("pre");
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
        return QStringLiteral("s");
    case GUMBO_TAG_STRONG:
        return QStringLiteral("strong");
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
        return QStringLiteral("u");
    case GUMBO_TAG_VIDEO:
        return QStringLiteral("video");
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return QStringLiteral("h3"); // the level is the Builder's (headingTag)
    default:
        return QString();
    }
}

// Elements of the output that stand as blocks (so white space next to them is no text).
bool isBlockNode(const QString &tag)
{
    static const QStringList blocks { QStringLiteral("p"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"), QStringLiteral("blockquote"),
        QStringLiteral("pre"), QStringLiteral("hr"), QStringLiteral("figure"), QStringLiteral("figcaption"),
        QStringLiteral("aside"), QStringLiteral("iframe"), QStringLiteral("video") };
    return blocks.contains(tag);
}

// Source elements that only group other content.
bool isGrouping(GumboTag tag)
{
    // Table rows are not listed: blocks() and inlineInto() treat TR separately to put separators
    // between its cells.
    switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CAPTION:
        return true;
    default:
        return false;
    }
}

// U+00A0 is not among these, so a no-break space counts as text: a paragraph holding just one
// survives tidy(), where QString::trimmed() would have emptied it. appendText() collapses the same
// five characters.
bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

QString trimStart(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && isHtmlSpace(s.at(i)))
        ++i;
    return s.mid(i);
}

QString trimEnd(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isHtmlSpace(s.at(n - 1)))
        --n;
    return s.left(n);
}

// A string node has no tag and gives an empty name, which equals none of the names it is compared
// with, so callers need not test the node's kind first.
QString tagOf(const QJsonValue &node)
{
    return node.isObject() ? node.toObject().value(QLatin1String("tag")).toString() : QString();
}

bool isBreakOrBlock(const QJsonValue &node)
{
    const QString tag = tagOf(node);
    return tag == QLatin1String("br") || isBlockNode(tag);
}

// Merges neighbouring strings and drops empty ones; in a block, also the white space at
// its edges and next to line breaks and blocks, and line breaks at its edges.
void tidy(QJsonArray &nodes, bool block)
{
    // Merging comes first so that each run of text is one string with elements as its neighbours;
    // the trimming below can then judge by index alone. For example "a", " | ", "b" becomes "a |
    // b", with the inner spaces out of reach of the trimming.
    QJsonArray merged;
    for (const QJsonValue &n : std::as_const(nodes)) {
        if (n.isString() && !merged.isEmpty() && merged.last().isString())
            merged[merged.size() - 1] = QString(merged.last().toString() + n.toString());
        else
            merged.append(n);
    }
    if (block) {
        // "a ", br, " b" becomes "a", br, "b". A string may turn empty here; it stays in place
        // until the next loop, so the indexes remain valid.
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (!merged[i].isString())
                continue;
            QString s = merged[i].toString();
            if (i == 0 || isBreakOrBlock(merged[i - 1]))
                s = trimStart(s);
            if (i + 1 == merged.size() || isBreakOrBlock(merged[i + 1]))
                s = trimEnd(s);
            merged[i] = s;
        }
    }
    QJsonArray out;
    for (const QJsonValue &n : std::as_const(merged)) {
        if (n.isString() && n.toString().isEmpty())
            continue;
        out.append(n);
    }
    if (block) {
        // Breaks go after the empty strings have, because a blank string outside an edge break
        // would hide it from first() and last(). The text inside needs no second trim: it was
        // already trimmed as the neighbour of a break.
        while (!out.isEmpty() && tagOf(out.first()) == QLatin1String("br"))
            out.removeFirst();
        while (!out.isEmpty() && tagOf(out.last()) == QLatin1String("br"))
            out.removeLast();
    }
    nodes = out;
}

// Leaves out empty attrs and children, so a line break is an object with just its tag.
QJsonObject node(const QString &tag, const QJsonArray &children = QJsonArray(), const QJsonObject &attrs = {})
{
    QJsonObject o { { QStringLiteral("tag"), tag } };
    if (!attrs.isEmpty())
        o.insert(QStringLiteral("attrs"), attrs);
    if (!children.isEmpty())
        o.insert(QStringLiteral("children"), children);
    return o;
}

QString linkUrl(const QString &url)
{
    return UrlScheme::allowed(url, UrlScheme::Use::Link);
}

// An empty result makes mediaSource() go on to the next candidate, and build() drop the element
// when there is none.
QString mediaUrl(const QString &url)
{
    return UrlScheme::allowed(url, UrlScheme::Use::Media);
}

// 0 marks an element that is no heading; tagFor() and headingLevels() both test for a level above
// 0.
int headingLevel(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_H1:
        return 1;
    case GUMBO_TAG_H2:
        return 2;
    case GUMBO_TAG_H3:
        return 3;
    case GUMBO_TAG_H4:
        return 4;
    case GUMBO_TAG_H5:
        return 5;
    case GUMBO_TAG_H6:
        return 6;
    default:
        return 0;
    }
}

// The heading levels the document uses (in no order). Walked with a stack of its own: a
// body may nest deeper than the call stack would like.
QList<int> headingLevels(const GumboNode *root)
{
    QList<int> levels;
    QList<const GumboNode *> pending { root };
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        // A dropped element takes its subtree with it, so a heading that does not reach the output
        // cannot claim the top level.
        if (!HtmlTree::isElement(node) || HtmlRules::isDropped(HtmlTree::tag(node)))
            continue;
        const int level = headingLevel(HtmlTree::tag(node));
        if (level > 0 && !levels.contains(level))
            levels.append(level);
        for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
            pending.append(HtmlTree::child(node, i));
    }
    return levels;
}

class Builder final
{
public:
    // Telegraph has two heading levels: the top level in use becomes h3, every level
    // below it h4, so an article of h2 and h3 keeps its two levels apart.
    explicit Builder(const GumboNode *root)
    {
        const QList<int> levels = headingLevels(root);
        // With h2 and h3 in use the minimum is 2, so tagFor() writes h2 as h3 and h3 as h4. The
        // empty list needs its own case, as min_element would return end(), which must not be
        // dereferenced.
        m_topLevel = levels.isEmpty() ? 1 : *std::min_element(levels.begin(), levels.end());
    }

    // Returns the container's content as block nodes, without the container itself. Inline
    // children collect in run until a block, a group or the end flushes them as one paragraph:
    // text, a b element, a blockquote and more text give p, blockquote, p.
    QJsonArray blocks(const GumboNode *container)
    {
        QJsonArray result;
        QJsonArray run;
        // tidy() runs before the empty test: the white space between two block tags must not
        // become an empty paragraph. m_space is set again because the next text starts a block.
        auto flush = [&] {
            tidy(run, true);
            if (!run.isEmpty())
                result.append(node(QStringLiteral("p"), run));
            run = QJsonArray();
            m_space = true;
        };
        for (unsigned i = 0; i < HtmlTree::childCount(container); ++i) {
            const GumboNode *child = HtmlTree::child(container, i);
            const GumboTag tag = HtmlTree::tag(child);
            if (!HtmlTree::isElement(child)) {
                inlineInto(child, run);
                continue;
            }
            if (HtmlRules::isDropped(tag))
                continue;
            const Nesting nesting(m_depth);
            // The text goes into a fresh run that is not flushed here, so inline content that
            // follows joins the same paragraph.
            if (nesting.tooDeep()) {
                flush();
                appendText(HtmlTree::textContent(child), run);
                continue;
            }
            // A group's blocks are appended one by one, so nested groups leave no level in the
            // output. The flush keeps the text before the group out of its first paragraph, and
            // the recursion flushes its own last run. A list item gets here when its parent is no
            // list; list() handles the others.
            if (isGrouping(tag) || tag == GUMBO_TAG_LI) {
                flush();
                for (const QJsonValue &b : blocks(child))
                    result.append(b);
                continue;
            }
            if (tag == GUMBO_TAG_TR) {
                flush();
                QJsonArray cells;
                rowInto(child, cells);
                tidy(cells, true);
                if (!cells.isEmpty())
                    result.append(node(QStringLiteral("p"), cells));
                m_space = true;
                continue;
            }
            // An image with alt text counts as a block because build() makes a figure of it; one
            // without stays inline and ends up in a paragraph. When build() returns null, as for
            // an image without a usable address, the paragraph before it has still been closed.
            if (isBlockNode(telegraphTag(tag)) || captionedImage(child)) {
                flush();
                const QJsonValue built = build(child);
                if (!built.isNull())
                    result.append(built);
                m_space = true;
                continue;
            }
            inlineInto(child, run);
        }
        flush();
        return result;
    }

private:
    bool m_space = true; // the text so far ends in white space, or at a block's start
    // How deep the walk is below the body. Beyond HtmlTree::MaxDepth a subtree is read as
    // its text: the walk recurses per level, and a body nested tens of thousands deep must
    // not take the stack of the send job with it.
    int m_depth = 0;

    // Counts one level for as long as it lives, so each continue or early return gives the level
    // back. The test comes after the increment: a node at depth MaxDepth is still converted, the
    // one below it is read as text. A copy would decrement twice, hence the deleted copy
    // operations.
    struct Nesting
    {
        int &depth;
        explicit Nesting(int &d)
            : depth(d)
        {
            ++depth;
        }
        ~Nesting() { --depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        bool tooDeep() const { return depth > HtmlTree::MaxDepth; }
    };
    int m_topLevel = 1;
    // Set while figure() walks its content, so that captionedImage() says no and the images there
    // stay plain img nodes instead of figures inside a figure.
    bool m_inFigure = false;

    // An image that becomes a figure of its own (its alt text as the caption).
    bool captionedImage(const GumboNode *element) const
    {
        return !m_inFigure && HtmlTree::tag(element) == GUMBO_TAG_IMG
            && !HtmlTree::attribute(element, "alt").simplified().isEmpty();
    }

    QString tagFor(const GumboNode *source) const
    {
        const int level = headingLevel(HtmlTree::tag(source));
        if (level > 0)
            return level <= m_topLevel ? QStringLiteral("h3") : QStringLiteral("h4");
        return telegraphTag(HtmlTree::tag(source));
    }

    // Collapses white space across node borders: after "a " the text " b" loses its space, even
    // when the two sit in different inline elements. Text that shrinks to nothing leaves m_space
    // alone, so it still describes the last text written.
    void appendText(QString text, QJsonArray &out)
    {
        static const QRegularExpression spaces(QStringLiteral("[ \\t\\n\\r\\f]+"));
        text.replace(spaces, QStringLiteral(" "));
        if (text.startsWith(QLatin1Char(' ')) && m_space)
            text.remove(0, 1);
        if (text.isEmpty())
            return;
        out.append(text);
        m_space = text.endsWith(QLatin1Char(' '));
    }

    void childrenInto(const GumboNode *element, QJsonArray &out)
    {
        for (unsigned i = 0; i < HtmlTree::childCount(element); ++i)
            inlineInto(HtmlTree::child(element, i), out);
    }

    void rowInto(const GumboNode *row, QJsonArray &out)
    {
        bool first = true;
        for (unsigned i = 0; i < HtmlTree::childCount(row); ++i) {
            const GumboNode *cell = HtmlTree::child(row, i);
            const GumboTag tag = HtmlTree::tag(cell);
            if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH)
                continue;
            // The separator depends on first, not on whether the previous cell had content, so an
            // empty cell keeps its column: a, an empty cell and c give "a |  | c". m_space is set
            // for each cell because the separator already ends in a space.
            if (!first)
                out.append(QStringLiteral(" | "));
            first = false;
            m_space = true;
            childrenInto(cell, out);
        }
    }

    // Appends to an array that the caller owns and tidies afterwards, so breaks may be left at its
    // edges here. Unwrapped elements write straight into out, which lets their text merge with its
    // surroundings.
    void inlineInto(const GumboNode *source, QJsonArray &out)
    {
        if (HtmlTree::isText(source)) {
            appendText(HtmlTree::text(source), out);
            return;
        }
        if (!HtmlTree::isElement(source))
            return;
        const GumboTag tag = HtmlTree::tag(source);
        if (HtmlRules::isDropped(tag))
            return;
        const Nesting nesting(m_depth);
        if (nesting.tooDeep()) {
            appendText(HtmlTree::textContent(source), out);
            return;
        }
        if (isGrouping(tag) || tag == GUMBO_TAG_TR) {
            // Grouped content inside a paragraph or item keeps its own line.
            if (!out.isEmpty() && !isBreakOrBlock(out.last()))
                out.append(node(QStringLiteral("br")));
            m_space = true;
            if (tag == GUMBO_TAG_TR)
                rowInto(source, out);
            else
                childrenInto(source, out);
            out.append(node(QStringLiteral("br")));
            m_space = true;
            return;
        }
        if (telegraphTag(tag).isEmpty()) {
            childrenInto(source, out); // span, sub, mark…: their content only
            return;
        }
        // Tested before build(), which fills in href without looking again. An anchor without a
        // usable address keeps its text and loses the link.
        if (tag == GUMBO_TAG_A && linkUrl(HtmlTree::attribute(source, "href")).isEmpty()) {
            childrenInto(source, out);
            return;
        }
        const QJsonValue built = build(source);
        if (!built.isNull())
            out.append(built);
    }

    // The element's own src wins; otherwise the first source child with an allowed address does,
    // as the loop ends once src is set.
    QString mediaSource(const GumboNode *element)
    {
        QString src = mediaUrl(HtmlTree::attribute(element, "src"));
        for (unsigned i = 0; i < HtmlTree::childCount(element) && src.isEmpty(); ++i) {
            const GumboNode *child = HtmlTree::child(element, i);
            if (HtmlTree::tag(child) == GUMBO_TAG_SOURCE)
                src = mediaUrl(HtmlTree::attribute(child, "src"));
        }
        return src;
    }

    // Takes the place of build() for an item beyond the depth limit: its text without further
    // recursion, and null for a blank item, as build() returns.
    QJsonValue textItem(const GumboNode *item)
    {
        QJsonArray content;
        m_space = true;
        appendText(HtmlTree::textContent(item), content);
        tidy(content, true);
        return content.isEmpty() ? QJsonValue() : QJsonValue(node(QStringLiteral("li"), content));
    }

    QJsonValue list(const GumboNode *source, const QString &tag)
    {
        QJsonArray items;
        for (unsigned i = 0; i < HtmlTree::childCount(source); ++i) {
            const GumboNode *child = HtmlTree::child(source, i);
            if (HtmlTree::tag(child) == GUMBO_TAG_LI) {
                const Nesting nesting(m_depth);
                const QJsonValue item = nesting.tooDeep() ? textItem(child) : build(child);
                if (!item.isNull())
                    items.append(item);
                continue;
            }
            // A list straight inside a list (or stray content) joins the item before it.
            QJsonArray content;
            // White space between items comes through here too; with m_space set it shrinks to
            // nothing and is skipped. A list with the item a followed directly by a list with b
            // gives li(a, ul(li(b))).
            m_space = true;
            inlineInto(child, content);
            tidy(content, true);
            if (content.isEmpty())
                continue;
            if (items.isEmpty()) {
                items.append(node(QStringLiteral("li"), content));
                continue;
            }
            // QJsonObject and QJsonArray are values, so the item is copied out, extended and
            // stored back; without the last assignment the list would not change.
            QJsonObject last = items.last().toObject();
            QJsonArray children = last.value(QLatin1String("children")).toArray();
            for (const QJsonValue &c : std::as_const(content))
                children.append(c);
            last.insert(QStringLiteral("children"), children);
            items[items.size() - 1] = last;
        }
        m_space = true;
        if (items.isEmpty())
            return QJsonValue();
        return node(tag, items);
    }

    // A figure of the source: its content, and the alt text of its image as the caption
    // when it has none of its own.
    QJsonValue figure(const GumboNode *source)
    {
        m_space = true;
        // The earlier value is put back rather than false, because a figure may sit inside another
        // that is not finished yet.
        const bool outer = std::exchange(m_inFigure, true);
        QJsonArray children;
        childrenInto(source, children);
        m_inFigure = outer;
        tidy(children, true);
        m_space = true;
        if (children.isEmpty())
            return QJsonValue();
        bool hasCaption = false;
        for (const QJsonValue &child : std::as_const(children))
            hasCaption = hasCaption || tagOf(child) == QLatin1String("figcaption");
        if (!hasCaption) {
            const QString alt = imageAlt(source);
            if (!alt.isEmpty())
                children.append(node(QStringLiteral("figcaption"), { alt }));
        }
        return node(QStringLiteral("figure"), children);
    }

    // Searches depth-first in source order, so the first image with a usable alt text supplies the
    // caption. simplified() makes an alt of mere white space count as none.
    static QString imageAlt(const GumboNode *element)
    {
        if (HtmlTree::tag(element) == GUMBO_TAG_IMG)
            return HtmlTree::attribute(element, "alt").simplified();
        for (unsigned i = 0; i < HtmlTree::childCount(element); ++i) {
            const QString alt = imageAlt(HtmlTree::child(element, i));
            if (!alt.isEmpty())
                return alt;
        }
        return QString();
    }

    // The Telegraph element for a source element that has one; null when nothing is left.
    QJsonValue build(const GumboNode *source)
    {
        const QString tag = tagFor(source);
        if (tag == QLatin1String("br")) {
            m_space = true;
            return node(tag);
        }
        if (tag == QLatin1String("hr"))
            return node(tag);
        if (tag == QLatin1String("img") || tag == QLatin1String("iframe") || tag == QLatin1String("video")) {
            const QString src = mediaSource(source);
            if (src.isEmpty())
                return QJsonValue();
            const QJsonObject media = node(tag, QJsonArray(), { { QStringLiteral("src"), src } });
            // Telegraph keeps no alt attribute: the text goes under the image as its caption,
            // unless the image already stands in a figure of the source.
            if (!captionedImage(source))
                return media;
            const QString alt = HtmlTree::attribute(source, "alt").simplified();
            return node(QStringLiteral("figure"), { media, node(QStringLiteral("figcaption"), { alt }) });
        }
        if (tag == QLatin1String("figure"))
            return figure(source);
        if (tag == QLatin1String("pre")) {
            // White space must survive here, so appendText() and tidy() are bypassed. Markup
            // inside is flattened, with br read as a line break. Just one final line break is cut:
            // of two, the first stays.
            QString text = HtmlTree::textContent(source);
            if (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            m_space = true;
            if (text.trimmed().isEmpty())
                return QJsonValue();
            return node(tag, { text });
        }
        if (tag == QLatin1String("ul") || tag == QLatin1String("ol"))
            return list(source, tag);

        // White space at the edges of a block is no text, so m_space is set before and after it.
        // An inline element carries m_space on from the text before and keeps its edge spaces:
        // when a is followed by an em holding " x", that space separates the two words.
        const bool block = isBlockNode(tag);
        if (block)
            m_space = true;
        QJsonArray children;
        childrenInto(source, children);
        tidy(children, block);
        if (block)
            m_space = true;
        // Emptiness spreads upwards: a paragraph holding just an empty em loses first the em and
        // then itself.
        if (children.isEmpty())
            return QJsonValue();
        // A paragraph that only held a captioned image is that figure.
        if (tag == QLatin1String("p") && children.size() == 1 && tagOf(children.first()) == QLatin1String("figure"))
            return children.first();
        QJsonObject attrs;
        if (tag == QLatin1String("a"))
            attrs.insert(QStringLiteral("href"), linkUrl(HtmlTree::attribute(source, "href")));
        return node(tag, children, attrs);
    }
};

} // namespace

QJsonArray HtmlToTelegraph::convert(const QString &html)
{
    // The pointer is held until the walk ends, because Builder works on raw nodes that the tree
    // owns. The result holds its own strings and does not need the tree.
    const std::shared_ptr<const HtmlTree> tree = HtmlTree::shared(html);
    if (!tree->root())
        return QJsonArray();
    Builder builder(tree->root());
    return builder.blocks(tree->root());
}

} // namespace Harbek::WebSubmit
