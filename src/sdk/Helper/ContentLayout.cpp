#include "sdk/Helper/ContentLayout.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sdk/WebSubmit/convert/GumboParse.h"
#include "sdk/WebSubmit/convert/HtmlRules.h"
#include "sdk/WebSubmit/convert/NestingGuard.h"

#include <gumbo.h>

#include <QStringView>

#include <algorithm>
#include <limits>
#include <string>

namespace Harbek::Helper {

namespace {

using Segment = ContentLayout::Segment;
using Unit = ContentLayout::Unit;

// ---- the source as gumbo sees it -------------------------------------------------------

// The body in UTF-8, since gumbo reports byte offsets, with checkpoints to turn those back
// into UTF-16 offsets: every Stride bytes, the first character that starts there or after.
// Encoded here rather than by QString::toUtf8 so that a lone surrogate has a known width.
struct Utf8Source
{
    static constexpr size_t Stride = 16;

    std::string bytes;
    std::vector<uint32_t> checkByte;
    std::vector<uint32_t> checkUtf16;

    qsizetype at(size_t byteOffset) const
    {
        byteOffset = std::min(byteOffset, bytes.size());
        size_t k = byteOffset / Stride;
        // A character that starts before this block's checkpoint started in the block before.
        if (checkByte[k] > byteOffset)
            --k;
        size_t b = checkByte[k];
        qsizetype u = checkUtf16[k];
        while (b < byteOffset) {
            const unsigned char lead = static_cast<unsigned char>(bytes[b]);
            const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            u += width == 4 ? 2 : 1;
            b += width;
        }
        return u;
    }
};

Utf8Source encode(const QString &text, bool withMap)
{
    // Three bytes per UTF-16 unit always suffice: a surrogate pair (two units) takes four.
    Utf8Source source;
    const qsizetype size = text.size();
    source.bytes.resize(size_t(size) * 3);
    if (withMap) {
        source.checkByte.reserve(size_t(size) * 3 / Utf8Source::Stride + 2);
        source.checkUtf16.reserve(size_t(size) * 3 / Utf8Source::Stride + 2);
    }
    auto checkpoint = [&](size_t byte, qsizetype unit) {
        while (source.checkByte.size() * Utf8Source::Stride <= byte) {
            source.checkByte.push_back(uint32_t(byte));
            source.checkUtf16.push_back(uint32_t(unit));
        }
    };
    char *out = source.bytes.data();
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    size_t at = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (withMap)
            checkpoint(at, i);
        char32_t cp = data[i];
        if (QChar::isHighSurrogate(cp) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
            cp = QChar::surrogateToUcs4(char16_t(cp), data[++i]);
        else if (QChar::isSurrogate(cp))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out[at++] = char(cp);
        } else if (cp < 0x800) {
            out[at++] = char(0xC0 | (cp >> 6));
            out[at++] = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out[at++] = char(0xE0 | (cp >> 12));
            out[at++] = char(0x80 | ((cp >> 6) & 0x3F));
            out[at++] = char(0x80 | (cp & 0x3F));
        } else {
            out[at++] = char(0xF0 | (cp >> 18));
            out[at++] = char(0x80 | ((cp >> 12) & 0x3F));
            out[at++] = char(0x80 | ((cp >> 6) & 0x3F));
            out[at++] = char(0x80 | (cp & 0x3F));
        }
    }
    source.bytes.resize(at);
    if (withMap)
        checkpoint(at, size);
    return source;
}

// The body parsed as the content of a <body>, not a document: no <head> to move <style> or
// <title> into, and the parser's errors are not wanted. Freed without recursion, however
// deep the body nests.
class Parse final
{
public:
    explicit Parse(const std::string &bytes)
        : m_parse(options(), bytes)
    { }

    const GumboNode *root() const { return m_parse.output() ? m_parse.output()->root : nullptr; }

private:
    static GumboOptions options()
    {
        GumboOptions o = kGumboDefaultOptions;
        o.fragment_context = GUMBO_TAG_BODY;
        o.max_errors = 0;
        return o;
    }

    Harbek::WebSubmit::GumboParse m_parse;
};

const GumboNode *childAt(const GumboVector &children, unsigned i)
{
    return static_cast<const GumboNode *>(children.data[i]);
}

// ---- what the tags mean here -----------------------------------------------------------

// clang-format off
// Everything the parser did beyond reading tags as written.
constexpr unsigned RepairFlags = GUMBO_INSERTION_BY_PARSER | GUMBO_INSERTION_IMPLIED
    | GUMBO_INSERTION_CONVERTED_FROM_END_TAG | GUMBO_INSERTION_FROM_ISINDEX | GUMBO_INSERTION_FROM_IMAGE
    | GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED
    | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED | GUMBO_INSERTION_FOSTER_PARENTED;


// Text under these is never rewritten: links, code, scripts, and whatever is not prose.
bool deniesReplace(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_CODE: case GUMBO_TAG_PRE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TITLE: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP: case GUMBO_TAG_VAR:
    case GUMBO_TAG_TT: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_LISTING:
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_OBJECT: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_MATH: case GUMBO_TAG_SVG:
        return true;
    default:
        return false;
    }
}

// A fragment may follow a sentence only in paragraph text: inside these, and inline
// emphasis within them. Headings, links, lists, tables, code and the rest are left alone.
bool allowsInsert(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_CENTER: case GUMBO_TAG_B: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_I: case GUMBO_TAG_EM: case GUMBO_TAG_U: case GUMBO_TAG_S: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_SPAN: case GUMBO_TAG_FONT: case GUMBO_TAG_SMALL: case GUMBO_TAG_BIG: case GUMBO_TAG_MARK:
    case GUMBO_TAG_CITE:
        return true;
    default:
        return false;
    }
}

bool isBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_DL: case GUMBO_TAG_MENU: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_TABLE: case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING: case GUMBO_TAG_FIGURE: case GUMBO_TAG_HR: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_DETAILS: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FORM: case GUMBO_TAG_MAIN: case GUMBO_TAG_CENTER: case GUMBO_TAG_HGROUP:
        return true;
    default:
        return false;
    }
}

// Top-level elements that are not content of their own: they stay where they are.
bool isIgnorableTop(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_BASE: case GUMBO_TAG_TITLE:
        return true;
    default:
        return false;
    }
}

bool isPhrasing(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI: case GUMBO_TAG_BDO:
    case GUMBO_TAG_BR: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_DATA: case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_KBD: case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q: case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TIME: case GUMBO_TAG_U:
    case GUMBO_TAG_VAR: case GUMBO_TAG_WBR: case GUMBO_TAG_FONT: case GUMBO_TAG_BIG: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_TT: case GUMBO_TAG_INS: case GUMBO_TAG_DEL:
        return true;
    default:
        return false;
    }
}
// clang-format on

// ---- characters and entity references --------------------------------------------------

inline bool isSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isAsciiAlpha(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiAlnum(char16_t c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

// '<' that opens markup: inside the source of a text node it can only be a tag the parser
// dropped (a stray end tag), around which it joined two runs of text.
inline bool opensMarkup(const QChar *d, qsizetype i, qsizetype end)
{
    if (d[i] != u'<' || i + 1 >= end)
        return false;
    const char16_t next = d[i + 1].unicode();
    return isAsciiAlpha(next) || next == '/' || next == '!' || next == '?';
}

enum class EntityKind { Space, Punctuation, Word };

// How an entity reference reads next to a word: &nbsp; is a space, &amp; punctuation,
// &eacute; part of the word. Unknown names count as letters, so no word is cut there.
EntityKind entityKind(QStringView ref)
{
    QStringView name = ref.mid(1);
    if (name.endsWith(u';'))
        name.chop(1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint cp = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok)
            return EntityKind::Punctuation;
        if (cp == 0x20 || cp == 0xA0 || cp == 0x09 || cp == 0x0A || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x3000)
            return EntityKind::Space;
        if (cp < 0x10000 && SynonymDictionary::isWordChar(char16_t(cp)))
            return EntityKind::Word;
        return EntityKind::Punctuation;
    }
    static const QStringList spaces
        = { QStringLiteral("nbsp"), QStringLiteral("ensp"), QStringLiteral("emsp"), QStringLiteral("thinsp") };
    static const QStringList punctuation = { QStringLiteral("amp"), QStringLiteral("lt"), QStringLiteral("gt"),
        QStringLiteral("quot"), QStringLiteral("apos"), QStringLiteral("mdash"), QStringLiteral("ndash"),
        QStringLiteral("hellip"), QStringLiteral("laquo"), QStringLiteral("raquo"), QStringLiteral("ldquo"),
        QStringLiteral("rdquo"), QStringLiteral("lsquo"), QStringLiteral("rsquo"), QStringLiteral("sbquo"),
        QStringLiteral("bdquo"), QStringLiteral("bull"), QStringLiteral("middot"), QStringLiteral("copy"),
        QStringLiteral("reg"), QStringLiteral("trade"), QStringLiteral("deg"), QStringLiteral("times"),
        QStringLiteral("divide"), QStringLiteral("sect"), QStringLiteral("para"), QStringLiteral("minus"),
        QStringLiteral("plusmn"), QStringLiteral("dagger"), QStringLiteral("iexcl"), QStringLiteral("iquest"),
        QStringLiteral("cent"), QStringLiteral("pound"), QStringLiteral("yen"), QStringLiteral("euro") };
    if (spaces.contains(name))
        return EntityKind::Space;
    if (punctuation.contains(name))
        return EntityKind::Punctuation;
    return EntityKind::Word;
}

bool hasNonSpace(const QChar *d, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        if (!isSpace(d[i].unicode()))
            return true;
    }
    return false;
}

// Splits the source of one text node into segments at entity references and stray markup.
void addTextSegments(
    const QString &body, qsizetype begin, qsizetype end, bool replaceable, bool insertable, std::vector<Segment> &out)
{
    const QChar *d = body.constData();
    qsizetype start = begin;
    bool wordBefore = false;
    auto close = [&](qsizetype at, bool wordAfter, bool spaceAfter) {
        if (at > start && hasNonSpace(d, start, at))
            out.push_back({ start, at, replaceable, insertable, wordBefore, wordAfter, spaceAfter });
    };
    qsizetype i = begin;
    while (i < end) {
        const char16_t c = d[i].unicode();
        if (c == '&' && i + 1 < end && (isAsciiAlnum(d[i + 1].unicode()) || d[i + 1] == u'#')) {
            qsizetype j = i + 1;
            while (j < end && (isAsciiAlnum(d[j].unicode()) || d[j] == u'#'))
                ++j;
            if (j < end && d[j] == u';')
                ++j;
            const EntityKind kind = entityKind(QStringView(d + i, j - i));
            close(i, kind == EntityKind::Word, kind == EntityKind::Space);
            start = j;
            wordBefore = kind == EntityKind::Word;
            i = j;
        } else if (opensMarkup(d, i, end)) {
            qsizetype j = i + 1;
            while (j < end && d[j] != u'>')
                ++j;
            if (j < end)
                ++j;
            close(i, false, true);
            start = j;
            wordBefore = false;
            i = j;
        } else {
            ++i;
        }
    }
    close(end, false, true);
}

// ---- the top level -----------------------------------------------------------------------

inline void mix(uint64_t &hash, uint64_t value)
{
    hash = (hash ^ value) * 0x100000001B3ULL;
}

constexpr uint64_t ShapeSeed = 0xCBF29CE484222325ULL;

// One child of the root: the source it covers and whether it reads as written.
struct TopNode
{
    size_t minByte = std::numeric_limits<size_t>::max();
    size_t maxByte = 0;
    bool clean = true;
    uint64_t shape = ShapeSeed;

    void extend(size_t from, size_t length)
    {
        if (length == 0)
            return;
        minByte = std::min(minByte, from);
        maxByte = std::max(maxByte, from + length);
    }
    bool hasSource() const { return minByte <= maxByte && maxByte > 0; }
};

enum class AtomKind { Block, Break, Ignorable, Content, Space };

struct Atom
{
    qsizetype begin;
    qsizetype end;
    AtomKind kind;
    bool blankLine; // a Space atom holding an empty line
    bool clean;
    uint64_t shape;
};

inline bool separates(AtomKind kind)
{
    return kind == AtomKind::Space || kind == AtomKind::Break || kind == AtomKind::Ignorable;
}

bool holdsBlankLine(const QChar *d, qsizetype begin, qsizetype end)
{
    bool afterNewline = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = d[i].unicode();
        if (c == '\n') {
            if (afterNewline)
                return true;
            afterNewline = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f') {
            afterNewline = false;
        }
    }
    return false;
}

// Top-level text becomes alternating runs of spaces and of content.
void addTextAtoms(const QString &body, qsizetype begin, qsizetype end, std::vector<Atom> &atoms)
{
    const QChar *d = body.constData();
    // The end of a token the parser dropped inside the text: content, whatever spaces and
    // blank lines it holds, so that no unit boundary falls inside it.
    auto pastMarkup = [&](qsizetype at) {
        qsizetype k = at + 1;
        while (k < end && d[k] != u'>')
            ++k;
        return k < end ? k + 1 : end;
    };
    qsizetype i = begin;
    while (i < end) {
        const bool space = isSpace(d[i].unicode());
        qsizetype j = space ? i + 1 : (opensMarkup(d, i, end) ? pastMarkup(i) : i + 1);
        while (j < end && isSpace(d[j].unicode()) == space)
            j = !space && opensMarkup(d, j, end) ? pastMarkup(j) : j + 1;
        if (space)
            atoms.push_back({ i, j, AtomKind::Space, holdsBlankLine(d, i, j), true, 0x57 });
        else
            atoms.push_back({ i, j, AtomKind::Content, false, true, 0x54 });
        i = j;
    }
}

// Units: every block element, and the runs of other top-level content between blocks,
// split where two <br> or a blank line stand between them. Spaces, breaks, comments and
// scripts at the edges of a run stay in place between the units.
void buildUnits(const std::vector<Atom> &atoms, std::vector<Unit> &units, bool &allClean)
{
    auto emitPiece = [&](size_t from, size_t to) {
        while (from < to && separates(atoms[from].kind))
            ++from;
        while (to > from && separates(atoms[to - 1].kind))
            --to;
        if (from == to)
            return;
        Unit unit { atoms[from].begin, atoms[to - 1].end, ShapeSeed };
        for (size_t i = from; i < to; ++i) {
            mix(unit.shape, atoms[i].shape);
            mix(unit.shape, uint64_t(atoms[i].kind));
            allClean = allClean && atoms[i].clean;
        }
        units.push_back(unit);
    };
    auto emitRun = [&](size_t from, size_t to) {
        size_t pieceStart = from;
        size_t i = from;
        while (i < to) {
            if (!separates(atoms[i].kind)) {
                ++i;
                continue;
            }
            size_t j = i;
            int breaks = 0;
            bool blank = false;
            while (j < to && separates(atoms[j].kind)) {
                breaks += atoms[j].kind == AtomKind::Break ? 1 : 0;
                blank = blank || atoms[j].blankLine;
                ++j;
            }
            if (breaks >= 2 || blank) {
                emitPiece(pieceStart, i);
                pieceStart = j;
            }
            i = j;
        }
        emitPiece(pieceStart, to);
    };
    size_t runStart = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i].kind != AtomKind::Block)
            continue;
        emitRun(runStart, i);
        emitPiece(i, i + 1);
        runStart = i + 1;
    }
    emitRun(runStart, atoms.size());
}

// Cuts the segments at unit edges, so that each lies within one unit and moves with it.
std::vector<Segment> clipToUnits(
    const QString &body, const std::vector<Segment> &segments, const std::vector<Unit> &units)
{
    const QChar *d = body.constData();
    std::vector<Segment> clipped;
    clipped.reserve(segments.size());
    size_t u = 0;
    for (const Segment &segment : segments) {
        while (u < units.size() && units[u].end <= segment.begin)
            ++u;
        for (size_t k = u; k < units.size() && units[k].begin < segment.end; ++k) {
            Segment part = segment;
            if (units[k].begin > part.begin) {
                part.begin = units[k].begin;
                part.wordBefore = SynonymDictionary::isWordChar(d[part.begin - 1].unicode());
            }
            if (units[k].end < part.end) {
                part.end = units[k].end;
                part.wordAfter = SynonymDictionary::isWordChar(d[part.end].unicode());
                part.spaceAfter = isSpace(d[part.end].unicode());
            }
            if (hasNonSpace(d, part.begin, part.end))
                clipped.push_back(part);
        }
    }
    return clipped;
}

} // namespace

ContentLayout ContentLayout::analyse(const QString &body)
{
    ContentLayout layout;
    layout.body = body;
    // A body nested deeper than any article offers no place to the rewriting: the parser's
    // time would grow with the depth for every element, and a stop could not cut it short.
    if (Harbek::WebSubmit::NestingGuard::maxDepth(body) > Harbek::WebSubmit::NestingGuard::Limit)
        return layout;
    const Utf8Source source = encode(body, true);
    const Parse parse(source.bytes);
    const GumboNode *root = parse.root();
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return layout;

    struct Frame
    {
        const GumboNode *node;
        bool replaceOk;
        bool insertOk;
    };
    std::vector<Frame> stack;
    std::vector<Atom> atoms;
    bool topLevelInOrder = true;
    // Source between top-level nodes that no node covers is markup the parser dropped (a
    // stray end tag, say); such a token may reach into a neighbour, so moving units there
    // is checked by a fresh parse.
    bool strayMarkup = false;
    const GumboVector &top = root->v.element.children;
    for (unsigned t = 0; t < top.length; ++t) {
        // A long body takes a while: a stop of the job is seen between its top-level nodes.
        if (t % 64 == 0 && Cancellation::stopRequested())
            throw Cancelled();
        const GumboNode *topNode = childAt(top, t);
        TopNode info;
        stack.push_back({ topNode, true, true });
        while (!stack.empty()) {
            const Frame frame = stack.back();
            stack.pop_back();
            const GumboNode *node = frame.node;
            switch (node->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement &element = node->v.element;
                mix(info.shape, 0x1000 + uint64_t(element.tag));
                mix(info.shape, element.children.length);
                // A parser-made copy carries the source position of the element it copies.
                if (!(node->parse_flags & GUMBO_INSERTION_BY_PARSER))
                    info.extend(element.start_pos.offset, element.original_tag.length);
                info.extend(element.end_pos.offset, element.original_end_tag.length);
                if ((node->parse_flags & RepairFlags) || element.original_tag.length == 0
                    || (!WebSubmit::HtmlRules::isVoid(element.tag) && element.original_end_tag.length == 0))
                    info.clean = false;
                const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
                const bool replaceOk = frame.replaceOk && html && !deniesReplace(element.tag);
                const bool insertOk = frame.insertOk && html && allowsInsert(element.tag);
                for (unsigned c = element.children.length; c-- > 0;)
                    stack.push_back({ childAt(element.children, c), replaceOk, insertOk });
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                const GumboText &text = node->v.text;
                mix(info.shape, 0x20 + uint64_t(node->type));
                info.extend(text.start_pos.offset, text.original_text.length);
                if (node->type != GUMBO_NODE_WHITESPACE && (frame.replaceOk || frame.insertOk)
                    && text.original_text.length > 0) {
                    const size_t from = text.start_pos.offset;
                    addTextSegments(body, source.at(from), source.at(from + text.original_text.length), frame.replaceOk,
                        frame.insertOk, layout.segments);
                }
                break;
            }
            case GUMBO_NODE_COMMENT:
                mix(info.shape, 0x30);
                info.extend(node->v.text.start_pos.offset, node->v.text.original_text.length);
                break;
            default:
                break;
            }
        }
        if (!info.hasSource())
            continue;
        const qsizetype begin = source.at(info.minByte);
        const qsizetype end = source.at(info.maxByte);
        if (!atoms.empty() && begin < atoms.back().end)
            topLevelInOrder = false;
        else if (const qsizetype covered = atoms.empty() ? 0 : atoms.back().end;
                 begin > covered && hasNonSpace(body.constData(), covered, begin))
            strayMarkup = true;
        switch (topNode->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &element = topNode->v.element;
            AtomKind kind = AtomKind::Content;
            if (topNode->parse_flags & GUMBO_INSERTION_BY_PARSER)
                kind = element.children.length > 0 ? AtomKind::Content : AtomKind::Ignorable;
            else if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
                kind = AtomKind::Content;
            else if (isBlock(element.tag))
                kind = AtomKind::Block;
            else if (element.tag == GUMBO_TAG_BR)
                kind = AtomKind::Break;
            else if (isIgnorableTop(element.tag))
                kind = AtomKind::Ignorable;
            atoms.push_back({ begin, end, kind, false, info.clean, info.shape });
            break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            // The parser joins the text on both sides of a token it dropped into one node.
            for (qsizetype i = begin; i < end && !strayMarkup; ++i)
                strayMarkup = opensMarkup(body.constData(), i, end);
            addTextAtoms(body, begin, end, atoms);
            break;
        default:
            atoms.push_back({ begin, end, AtomKind::Ignorable, false, true, info.shape });
            break;
        }
    }

    // Text nodes come in tree order; the parser may have moved some (foster parenting).
    std::sort(layout.segments.begin(), layout.segments.end(),
        [](const Segment &a, const Segment &b) { return a.begin < b.begin; });
    std::vector<Segment> disjoint;
    disjoint.reserve(layout.segments.size());
    for (const Segment &segment : layout.segments) {
        if (disjoint.empty() || segment.begin >= disjoint.back().end)
            disjoint.push_back(segment);
    }
    layout.segments = std::move(disjoint);

    if (topLevelInOrder) {
        bool allClean = true;
        buildUnits(atoms, layout.units, allClean);
        if (!atoms.empty() && hasNonSpace(body.constData(), atoms.back().end, body.size()))
            strayMarkup = true;
        layout.unitsMovable = allClean && !strayMarkup;
        if (!layout.units.empty())
            layout.segments = clipToUnits(body, layout.segments, layout.units);
    }
    return layout;
}

ContentLayout::FragmentKind ContentLayout::classifyFragment(const QString &fragment)
{
    const Utf8Source source = encode(fragment, false);
    const Parse parse(source.bytes);
    const GumboNode *root = parse.root();
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return FragmentKind::Unbalanced;
    const std::string &bytes = source.bytes;
    auto strayMarkup = [&](const GumboStringPiece &piece) {
        for (size_t i = 0; i + 1 < piece.length; ++i) {
            const char c = piece.data[i + 1];
            if (piece.data[i] == '<'
                && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?'))
                return true;
        }
        return false;
    };

    bool block = false;
    size_t expected = 0; // the top-level nodes must cover the fragment without a gap
    std::vector<const GumboNode *> stack;
    const GumboVector &top = root->v.element.children;
    for (unsigned t = 0; t < top.length; ++t) {
        const GumboNode *topNode = childAt(top, t);
        size_t begin = 0;
        size_t end = 0;
        if (topNode->type == GUMBO_NODE_ELEMENT || topNode->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &element = topNode->v.element;
            begin = element.start_pos.offset;
            end = WebSubmit::HtmlRules::isVoid(element.tag) ? begin + element.original_tag.length
                                                            : element.end_pos.offset + element.original_end_tag.length;
        } else {
            begin = topNode->v.text.start_pos.offset;
            end = begin + topNode->v.text.original_text.length;
        }
        if (begin != expected)
            return FragmentKind::Unbalanced;
        expected = end;

        stack.push_back(topNode);
        while (!stack.empty()) {
            const GumboNode *node = stack.back();
            stack.pop_back();
            switch (node->type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement &element = node->v.element;
                if ((node->parse_flags & RepairFlags) || element.original_tag.length == 0
                    || (!WebSubmit::HtmlRules::isVoid(element.tag) && element.original_end_tag.length == 0))
                    return FragmentKind::Unbalanced;
                if (element.tag_namespace != GUMBO_NAMESPACE_HTML || !isPhrasing(element.tag))
                    block = true;
                for (unsigned c = 0; c < element.children.length; ++c)
                    stack.push_back(childAt(element.children, c));
                break;
            }
            case GUMBO_NODE_COMMENT: {
                const GumboStringPiece &piece = node->v.text.original_text;
                if (piece.length < 7 || std::string_view(piece.data + piece.length - 3, 3) != "-->")
                    return FragmentKind::Unbalanced;
                break;
            }
            default:
                if (strayMarkup(node->v.text.original_text))
                    return FragmentKind::Unbalanced;
                break;
            }
        }
    }
    if (expected != bytes.size())
        return FragmentKind::Unbalanced;
    return block ? FragmentKind::Block : FragmentKind::Phrasing;
}

} // namespace Harbek::Helper
