#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/convert/SafeMarkup.h"
#include "sdk/WebSubmit/convert/UrlScheme.h"
#include "sdk/WebSubmit/convert/VisibleText.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace Harbek::WebSubmit {

namespace {

// Inline content is assembled with these noncharacters standing for what can only be
// decided once the whole paragraph is known (they never occur in text a browser shows,
// and any in the input are removed).
constexpr char16_t StrongOpen = 0xFDD0;
constexpr char16_t StrongClose = 0xFDD1;
constexpr char16_t EmOpen = 0xFDD2;
constexpr char16_t EmClose = 0xFDD3;
constexpr char16_t Break = 0xFDD4; // a hard line break
constexpr char16_t Deleted = 0xFDD5; // a marker dropped while resolving

bool isMarker(QChar c)
{
    return c.unicode() >= StrongOpen && c.unicode() <= Deleted;
}

// Markers that vanish or become delimiter runs: transparent to the flanking rules.
bool isSilent(QChar c)
{
    return isMarker(c) && c.unicode() != Break;
}

QString withoutMarkers(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF; });
    return text;
}

// CommonMark's punctuation: ASCII punctuation and Unicode P and S categories.
bool isPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
            || (u >= 0x7B && u <= 0x7E);
    return c.isPunct() || c.isSymbol();
}

// A boundary (start or end of the paragraph, a line break) counts as white space.
bool isSpaceLike(const QChar *c)
{
    return !c || c->isSpace() || c->unicode() == Break;
}

enum class BlockKind { Paragraph, List, Other };

// How deep the walk is below the body, counted per element entered. Beyond
// HtmlTree::MaxDepth, a subtree is read as its text: the walk recurses per level, and a
// body nested tens of thousands deep must not take the stack of the send job with it.
thread_local int t_depth = 0;

struct Nesting
{
    Nesting() { ++t_depth; }
    ~Nesting() { --t_depth; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;
    static bool tooDeep() { return t_depth > HtmlTree::MaxDepth; }
};

struct Block
{
    QString text;
    BlockKind kind = BlockKind::Other;
    QChar bullet; // lists: the bullet used, so that the next list can differ
};

bool isBlockElement(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_CANVAS:
        return true;
    default:
        return false;
    }
}

// The tags that open a raw HTML block when a Markdown line starts with them (CommonMark's
// block tag list): from there to the next blank line nothing is Markdown, so a code span or
// an escape written after one would be read as HTML. Inline content never writes them.
bool startsHtmlBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_MENUITEM:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// Block elements that only group other blocks: their content is converted in place.
bool isTransparentBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LI: // outside a list
        return true;
    default:
        return false;
    }
}

QString collapsed(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\n\\r\\f]+"));
    QString out = text;
    out.replace(spaces, QStringLiteral(" "));
    return out;
}

// Text as Markdown reads it literally. The characters that matter anywhere are escaped
// here; those that matter only at the start of a line once the paragraph is laid out.
QString escapeText(const QString &text)
{
    static const QRegularExpression entityLike(QStringLiteral("&(?:#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);"));
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
        case '*':
        case '_':
        case '`':
        case '[':
        case ']':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '&':
            // Only where it would start a character reference.
            out += entityLike
                       .match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                       .hasMatch()
                ? QStringLiteral("&amp;")
                : QStringLiteral("&");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A link or image target as a Markdown destination: nothing in it may end it early.
QString destination(const QString &url)
{
    QString out;
    for (const QChar c : url.trimmed()) {
        switch (c.unicode()) {
        case ' ':
            out += QLatin1String("%20");
            break;
        case '(':
            out += QLatin1String("%28");
            break;
        case ')':
            out += QLatin1String("%29");
            break;
        case '<':
            out += QLatin1String("%3C");
            break;
        case '>':
            out += QLatin1String("%3E");
            break;
        case '\\':
            out += QLatin1String("%5C");
            break;
        case '`': // would pair with a code span's backtick in a renderer that reads spans first
            out += QLatin1String("%60");
            break;
        case '\n':
        case '\r':
        case '\t':
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString titlePart(const GumboNode *element)
{
    QString title = withoutMarkers(collapsed(HtmlTree::attribute(element, "title")).trimmed());
    if (title.isEmpty())
        return QString();
    title.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    title.replace(QLatin1Char('"'), QLatin1String("\\\""));
    title.replace(QLatin1Char('`'), QLatin1String("\\`"));
    // A renderer decodes the reference back into the attribute; no raw tag ever stands in
    // the Markdown text, not even inside a title.
    title.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    title.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return QLatin1String(" \"") + title + QLatin1Char('"');
}

QString openTag(const GumboNode *element, const QString &name)
{
    QString html = QLatin1Char('<') + name;
    const GumboVector &attributes = element->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
        const std::optional<QString> kept
            = SafeMarkup::attribute(HtmlTree::tag(element), QString::fromUtf8(a->name), QString::fromUtf8(a->value));
        if (!kept)
            continue;
        QString value = withoutMarkers(*kept);
        value.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        value.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        value.replace(QLatin1Char('>'), QLatin1String("&gt;"));
        html += QLatin1Char(' ') + QString::fromUtf8(a->name).toLower() + QLatin1String("=\"") + value
            + QLatin1Char('"');
    }
    return html + QLatin1Char('>');
}

int longestRun(const QString &text, QChar c)
{
    int longest = 0;
    int run = 0;
    for (const QChar x : text) {
        run = x == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// ---- inline content -----------------------------------------------------------------

struct Inline
{
    QString out;
    int strong = 0;
    int em = 0;
    bool inLink = false;
    // The code span written last: where it starts and ends in `out`, and its text. Two spans
    // side by side would make one run of backticks of their ticks, which closes neither.
    qsizetype codeStart = -1;
    qsizetype codeEnd = -1;
    QString code;

    // The last character that shows, markers skipped (a line break counts as a space).
    bool endsInSpace() const
    {
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            const QChar c = out.at(i);
            if (c.unicode() == Break)
                return true;
            if (!isMarker(c))
                return c == QLatin1Char(' ');
        }
        return true;
    }
};

void appendText(Inline &st, const QString &raw)
{
    QString text = collapsed(withoutMarkers(raw));
    if (text.startsWith(QLatin1Char(' ')) && st.endsInSpace())
        text.remove(0, 1);
    if (!text.isEmpty())
        st.out += escapeText(text);
}

void inlineNode(const GumboNode *node, Inline &st);

void inlineChildren(const GumboNode *node, Inline &st)
{
    for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
        inlineNode(HtmlTree::child(node, i), st);
}

void emphasis(const GumboNode *node, Inline &st, int Inline::*depth, char16_t open, char16_t close)
{
    if (st.*depth > 0) {
        inlineChildren(node, st); // <b><b>x</b></b> is one strong run
        return;
    }
    ++(st.*depth);
    st.out += QChar(open);
    inlineChildren(node, st);
    st.out += QChar(close);
    --(st.*depth);
}

void codeSpan(const GumboNode *node, Inline &st)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString code = withoutMarkers(HtmlTree::textContent(node));
    code.replace(breaks, QStringLiteral(" "));
    if (code.isEmpty())
        return;
    if (st.codeEnd == st.out.size()) {
        // Right after the last span (an element the parser split in two): one span of both.
        st.out.truncate(st.codeStart);
        code.prepend(st.code);
    } else if (st.codeEnd >= 0 && st.codeEnd < st.out.size()) {
        // Only markers between, which may vanish: a space keeps the two runs apart.
        bool onlyMarkers = true;
        for (qsizetype i = st.codeEnd; i < st.out.size() && onlyMarkers; ++i)
            onlyMarkers = isMarker(st.out.at(i));
        if (onlyMarkers)
            st.out += QLatin1Char(' ');
    }
    const QString ticks(longestRun(code, QLatin1Char('`')) + 1, QLatin1Char('`'));
    const bool pad = code.startsWith(QLatin1Char('`')) || code.endsWith(QLatin1Char('`'))
        || (code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')) && !code.trimmed().isEmpty());
    const QString space = pad ? QStringLiteral(" ") : QString();
    st.codeStart = st.out.size();
    st.out += ticks + space + code + space + ticks;
    st.codeEnd = st.out.size();
    st.code = code;
}

void link(const GumboNode *node, Inline &st)
{
    const QString href = UrlScheme::allowed(withoutMarkers(HtmlTree::attribute(node, "href")), UrlScheme::Use::Link);
    if (st.inLink || href.isEmpty()) {
        inlineChildren(node, st);
        return;
    }
    const qsizetype start = st.out.size();
    st.out += QLatin1Char('[');
    st.inLink = true;
    inlineChildren(node, st);
    st.inLink = false;
    bool empty = true;
    for (qsizetype i = start + 1; i < st.out.size() && empty; ++i)
        empty = isMarker(st.out.at(i)) || st.out.at(i) == QLatin1Char(' ');
    if (empty) {
        st.out.truncate(start); // an anchor with nothing to click shows nothing
        if (st.codeEnd > start)
            st.codeStart = st.codeEnd = -1;
        return;
    }
    st.out += QLatin1String("](") + destination(href) + titlePart(node) + QLatin1Char(')');
}

void image(const GumboNode *node, Inline &st)
{
    const QString src = UrlScheme::allowed(withoutMarkers(HtmlTree::attribute(node, "src")), UrlScheme::Use::Media);
    if (src.isEmpty())
        return;
    const QString alt = escapeText(withoutMarkers(collapsed(HtmlTree::attribute(node, "alt")).trimmed()));
    st.out += QLatin1String("![") + alt + QLatin1String("](") + destination(src) + titlePart(node) + QLatin1Char(')');
}

void inlineNode(const GumboNode *node, Inline &st)
{
    if (HtmlTree::isText(node)) {
        appendText(st, HtmlTree::text(node));
        return;
    }
    if (!HtmlTree::isElement(node))
        return;
    const GumboTag tag = HtmlTree::tag(node);
    if (HtmlRules::isDropped(tag) || SafeMarkup::dropsWhole(tag))
        return;
    const Nesting nesting;
    if (Nesting::tooDeep()) {
        appendText(st, HtmlTree::textContent(node));
        return;
    }
    switch (tag) {
    case GUMBO_TAG_BR:
        st.out += QChar(Break);
        return;
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
        emphasis(node, st, &Inline::strong, StrongOpen, StrongClose);
        return;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
        emphasis(node, st, &Inline::em, EmOpen, EmClose);
        return;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_TT:
        codeSpan(node, st);
        return;
    case GUMBO_TAG_A:
        link(node, st);
        return;
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
        image(node, st);
        return;
    case GUMBO_TAG_WBR:
        return;
    default:
        break;
    }
    const QString name = HtmlTree::tagName(node);
    const bool bare = node->v.element.attributes.length == 0;
    // Only a known harmless element is written back as HTML; any other, an unknown name or a
    // look-alike such as "<script\v>" included, keeps its content only.
    const bool block = isBlockElement(tag) || startsHtmlBlock(tag);
    if (block || name.isEmpty() || !SafeMarkup::writesTag(tag)
        || ((tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_FONT) && bare)) {
        // A block inside inline content (a link around a paragraph, a stray table cell)
        // flows as inline text.
        if (block && !st.endsInSpace())
            st.out += QLatin1Char(' ');
        inlineChildren(node, st);
        if (block)
            appendText(st, QStringLiteral(" "));
        return;
    }
    // No Markdown form: the element as HTML, its content still converted.
    st.out += openTag(node, name);
    if (HtmlRules::isVoid(tag))
        return;
    inlineChildren(node, st);
    st.out += QLatin1String("</") + name + QLatin1Char('>');
}

// Lays out a paragraph (or a heading) assembled with markers.
class InlineLayout
{
public:
    explicit InlineLayout(QString text)
        : m_s(std::move(text))
    { }

    QString finish(bool heading)
    {
        moveSpacesOut();
        tidySpaces();
        resolveEmphasis();
        QString out;
        for (qsizetype i = 0; i < m_s.size(); ++i) {
            const auto found = m_replaced.constFind(i);
            if (found != m_replaced.constEnd()) {
                out += *found;
                continue;
            }
            const QChar c = m_s.at(i);
            if (c.unicode() == Break)
                out += heading ? QStringLiteral(" ") : QStringLiteral("  \n");
            else if (!isMarker(c))
                out += c;
        }
        if (heading)
            return out.simplified();
        return escapeLineStarts(out);
    }

private:
    QString m_s;
    QHash<qsizetype, QString> m_replaced; // marker position -> what it became

    static bool isOpen(QChar c) { return c.unicode() == StrongOpen || c.unicode() == EmOpen; }
    static bool isClose(QChar c) { return c.unicode() == StrongClose || c.unicode() == EmClose; }

    // "<b> x </b>" reads as " **x** ": white space goes outside the delimiters.
    void moveSpacesOut()
    {
        bool changed = true;
        while (changed) {
            changed = false;
            for (qsizetype i = 0; i + 1 < m_s.size(); ++i) {
                const QChar a = m_s.at(i);
                const QChar b = m_s.at(i + 1);
                const bool aSpace = a == QLatin1Char(' ') || a.unicode() == Break;
                const bool bSpace = b == QLatin1Char(' ') || b.unicode() == Break;
                if ((isOpen(a) && bSpace) || (aSpace && isClose(b))) {
                    m_s[i] = b;
                    m_s[i + 1] = a;
                    changed = true;
                }
            }
        }
    }

    // One space at most between words, none at the ends or around a line break.
    void tidySpaces()
    {
        QString out;
        out.reserve(m_s.size());
        bool pendingSpace = false;
        bool atLineStart = true;
        for (const QChar c : m_s) {
            if (c == QLatin1Char(' ')) {
                pendingSpace = !atLineStart;
                continue;
            }
            if (c.unicode() == Break) {
                pendingSpace = false;
                atLineStart = true;
                out += c;
                continue;
            }
            if (isMarker(c)) {
                // Markers keep their place; a pending space goes before an opening one.
                if (pendingSpace && isOpen(c)) {
                    out += QLatin1Char(' ');
                    pendingSpace = false;
                }
                out += c;
                continue;
            }
            if (pendingSpace)
                out += QLatin1Char(' ');
            pendingSpace = false;
            atLineStart = false;
            out += c;
        }
        // A space that only markers separate from an end or a line break shows nothing.
        auto edge = [&out](qsizetype from, int step) {
            for (qsizetype j = from + step; j >= 0 && j < out.size(); j += step) {
                if (!isSilent(out.at(j)))
                    return out.at(j).unicode() == Break;
            }
            return true;
        };
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            if (out.at(i) == QLatin1Char(' ') && (edge(i, +1) || edge(i, -1)))
                out.remove(i, 1);
        }
        // Line breaks at either end show nothing.
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            if (isSilent(out.at(i)))
                continue;
            if (out.at(i).unicode() != Break)
                break;
            out.remove(i, 1);
        }
        for (qsizetype i = 0; i < out.size();) {
            if (isSilent(out.at(i))) {
                ++i;
                continue;
            }
            if (out.at(i).unicode() != Break)
                break;
            out.remove(i, 1);
        }
        m_s = out;
    }

    // The character a delimiter at `pos` touches on one side, skipping markers that vanish
    // or become delimiters themselves; null at the ends of the paragraph.
    const QChar *neighbour(qsizetype pos, int step) const
    {
        for (qsizetype i = pos + step; i >= 0 && i < m_s.size(); i += step) {
            const auto found = m_replaced.constFind(i);
            if (found != m_replaced.constEnd()) {
                if (found->isEmpty() || found->at(0) == QLatin1Char('*'))
                    continue;
                return step > 0 ? found->constData() : found->constData() + found->size() - 1;
            }
            if (isSilent(m_s.at(i)))
                continue;
            return m_s.constData() + i;
        }
        return nullptr;
    }

    void resolveEmphasis()
    {
        std::vector<qsizetype> stack;
        for (qsizetype i = 0; i < m_s.size(); ++i) {
            const QChar c = m_s.at(i);
            if (isOpen(c)) {
                stack.push_back(i);
            } else if (isClose(c) && !stack.empty()) {
                const qsizetype open = stack.back();
                stack.pop_back();
                resolve(open, i);
            }
        }
    }

    // Inner pairs are resolved first, so an outer pair sees what the inner one became.
    void resolve(qsizetype open, qsizetype close)
    {
        const bool strong = m_s.at(open).unicode() == StrongOpen;
        bool empty = true;
        for (qsizetype i = open + 1; i < close && empty; ++i) {
            const auto found = m_replaced.constFind(i);
            if (found != m_replaced.constEnd())
                empty = found->isEmpty();
            else
                empty = isMarker(m_s.at(i)) || m_s.at(i).isSpace();
        }
        if (empty) {
            m_replaced.insert(open, QString());
            m_replaced.insert(close, QString());
            return;
        }
        const QChar *before = neighbour(open, -1);
        const QChar *first = neighbour(open, +1);
        const QChar *last = neighbour(close, -1);
        const QChar *after = neighbour(close, +1);
        // CommonMark's flanking rules for `*`: an opener must be followed by something
        // that is no space, and when that is punctuation, be preceded by space or
        // punctuation; a closer likewise mirrored.
        const bool opens
            = first && !isSpaceLike(first) && (!isPunctuation(*first) || isSpaceLike(before) || isPunctuation(*before));
        const bool closes
            = last && !isSpaceLike(last) && (!isPunctuation(*last) || isSpaceLike(after) || isPunctuation(*after));
        if (opens && closes) {
            const QString delimiter = strong ? QStringLiteral("**") : QStringLiteral("*");
            m_replaced.insert(open, delimiter);
            m_replaced.insert(close, delimiter);
        } else {
            m_replaced.insert(open, strong ? QStringLiteral("<strong>") : QStringLiteral("<em>"));
            m_replaced.insert(close, strong ? QStringLiteral("</strong>") : QStringLiteral("</em>"));
        }
    }

    static QString escapeLineStarts(const QString &text)
    {
        static const QRegularExpression atxHeading(QStringLiteral("^#{1,6}(?=\\s|$)"));
        static const QRegularExpression bullet(QStringLiteral("^[-+](?=\\s|$)"));
        static const QRegularExpression ordered(QStringLiteral("^\\d{1,9}(?=[.)](?:\\s|$))"));
        static const QRegularExpression underline(QStringLiteral("^[-=]+\\s*$"));
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines) {
            if (atxHeading.match(line).hasMatch() || bullet.match(line).hasMatch() || underline.match(line).hasMatch()
                || line.startsWith(QLatin1Char('>')) || line.startsWith(QLatin1String("~~~"))) {
                line.prepend(QLatin1Char('\\'));
            } else if (const auto m = ordered.match(line); m.hasMatch()) {
                line.insert(m.capturedEnd(), QLatin1Char('\\'));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
};

QString finishInline(const Inline &st, bool heading = false)
{
    return InlineLayout(st.out).finish(heading);
}

// ---- blocks -----------------------------------------------------------------------------

QList<Block> blocksOf(const std::vector<const GumboNode *> &nodes);

std::vector<const GumboNode *> childrenOf(const GumboNode *node)
{
    std::vector<const GumboNode *> list;
    for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
        list.push_back(HtmlTree::child(node, i));
    return list;
}

QString joinBlocks(const QList<Block> &blocks, bool inItem)
{
    QString out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i > 0) {
            // A list right under an item's text keeps the outer list tight.
            const bool tight
                = inItem && blocks[i].kind == BlockKind::List && blocks[i - 1].kind == BlockKind::Paragraph;
            out += tight ? QStringLiteral("\n") : QStringLiteral("\n\n");
        }
        out += blocks[i].text;
    }
    return out;
}

QString indentLines(const QString &text, const QString &firstPrefix, const QString &indent)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0)
            lines[i] = lines[i].isEmpty() ? firstPrefix.trimmed() : firstPrefix + lines[i];
        else if (!lines[i].isEmpty())
            lines[i] = indent + lines[i];
    }
    return lines.join(QLatin1Char('\n'));
}

Block list(const GumboNode *node, QChar avoidBullet)
{
    const bool ordered = HtmlTree::tag(node) == GUMBO_TAG_OL;
    const QChar bullet = avoidBullet == QLatin1Char('-') ? QLatin1Char('*') : QLatin1Char('-');
    bool startOk = false;
    int start = HtmlTree::attribute(node, "start").trimmed().toInt(&startOk);
    if (!startOk || start < 0)
        start = 1;

    QList<QList<Block>> items;
    for (unsigned i = 0; i < HtmlTree::childCount(node); ++i) {
        const GumboNode *child = HtmlTree::child(node, i);
        if (HtmlTree::tag(child) == GUMBO_TAG_LI) {
            items.append(blocksOf(childrenOf(child)));
            continue;
        }
        if (HtmlTree::isText(child) && HtmlTree::text(child).trimmed().isEmpty())
            continue;
        if (!HtmlTree::isElement(child) && !HtmlTree::isText(child))
            continue;
        // A list (or stray content) straight inside a list belongs to the item before it.
        const QList<Block> content = blocksOf({ child });
        if (content.isEmpty())
            continue;
        if (items.isEmpty())
            items.append(QList<Block>());
        items.last() += content;
    }

    QStringList rendered;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString marker = ordered ? QString::number(start + i) + QLatin1Char('.') : QString(bullet);
        const QString indent(std::max<qsizetype>(4, marker.size() + 1), QLatin1Char(' '));
        rendered << indentLines(joinBlocks(items[i], true), marker + QLatin1Char(' '), indent);
    }
    if (rendered.isEmpty())
        return {};
    return { rendered.join(QLatin1Char('\n')), BlockKind::List, ordered ? QChar() : bullet };
}

Block codeBlock(const GumboNode *pre)
{
    static const QRegularExpression language(QStringLiteral("(?:^|\\s)(?:language|lang)-([A-Za-z0-9_+#.-]+)"));
    QString lang = language.match(HtmlTree::attribute(pre, "class")).captured(1);
    for (unsigned i = 0; i < HtmlTree::childCount(pre) && lang.isEmpty(); ++i) {
        const GumboNode *child = HtmlTree::child(pre, i);
        if (HtmlTree::tag(child) == GUMBO_TAG_CODE)
            lang = language.match(HtmlTree::attribute(child, "class")).captured(1);
    }
    QString code = withoutMarkers(HtmlTree::textContent(pre));
    code.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    if (code.trimmed().isEmpty())
        return {};
    const QString fence(std::max(3, longestRun(code, QLatin1Char('`')) + 1), QLatin1Char('`'));
    return { fence + lang + QLatin1Char('\n') + code + QLatin1Char('\n') + fence, BlockKind::Other, QChar() };
}

Block heading(const GumboNode *node, int level)
{
    Inline st;
    inlineChildren(node, st);
    QString text = finishInline(st, true);
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('#')))
        text.insert(text.size() - 1, QLatin1Char('\\')); // else read as a closing sequence
    return { QString(level, QLatin1Char('#')) + QLatin1Char(' ') + text, BlockKind::Other, QChar() };
}

Block blockQuote(const GumboNode *node)
{
    const QString content = joinBlocks(blocksOf(childrenOf(node)), false);
    if (content.isEmpty())
        return {};
    QStringList lines = content.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QLatin1String("> ") + line;
    return { lines.join(QLatin1Char('\n')), BlockKind::Other, QChar() };
}

QList<Block> blocksOf(const std::vector<const GumboNode *> &nodes)
{
    QList<Block> result;
    Inline pending;
    auto add = [&result](const Block &block) {
        if (!block.text.isEmpty())
            result.append(block);
    };
    auto flush = [&] {
        if (!pending.out.isEmpty())
            add({ finishInline(pending), BlockKind::Paragraph, QChar() });
        pending = Inline();
    };
    for (const GumboNode *node : nodes) {
        const GumboTag tag = HtmlTree::tag(node);
        if (!HtmlTree::isElement(node) || !isBlockElement(tag)) {
            inlineNode(node, pending);
            continue;
        }
        flush();
        if (SafeMarkup::dropsWhole(tag))
            continue;
        const Nesting nesting;
        if (Nesting::tooDeep()) {
            Inline st;
            appendText(st, HtmlTree::textContent(node));
            add({ finishInline(st), BlockKind::Paragraph, QChar() });
            continue;
        }
        if (isTransparentBlock(tag)) {
            for (const Block &b : blocksOf(childrenOf(node)))
                add(b);
            continue;
        }
        switch (tag) {
        case GUMBO_TAG_P: {
            Inline st;
            inlineChildren(node, st);
            add({ finishInline(st), BlockKind::Paragraph, QChar() });
            break;
        }
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            add(heading(node, 1 + int(tag) - int(GUMBO_TAG_H1)));
            break;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_MENU: {
            const QChar previous
                = !result.isEmpty() && result.last().kind == BlockKind::List ? result.last().bullet : QChar();
            add(list(node, previous));
            break;
        }
        case GUMBO_TAG_BLOCKQUOTE:
            add(blockQuote(node));
            break;
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_XMP:
            add(codeBlock(node));
            break;
        case GUMBO_TAG_HR:
            add({ QStringLiteral("---"), BlockKind::Other, QChar() });
            break;
        default:
            // Passed through as HTML, still without what never reaches a post.
            add({ HtmlTree::serialize(node, &HtmlRules::isDropped), BlockKind::Other, QChar() });
            break;
        }
    }
    flush();
    return result;
}

} // namespace

QString HtmlToMarkdown::convert(const QString &html)
{
    const std::shared_ptr<const HtmlTree> tree = HtmlTree::shared(html);
    if (!tree->root())
        return QString();
    return joinBlocks(blocksOf(childrenOf(tree->root())), false);
}

QString HtmlToMarkdown::convertLeading(const QString &html, int letters)
{
    // The top-level nodes are converted one after the other, each to blocks of its own (or to
    // the paragraph of the inline run it belongs to): the Markdown of the first nodes reads as
    // the start of the Markdown of them all.
    const VisibleText::Leading leading = VisibleText::leadingOfHtml(html, letters);
    return joinBlocks(blocksOf(leading.nodes), false);
}

} // namespace Harbek::WebSubmit
