#include "sdk/WebSubmit/convert/NestingGuard.h"

#include <QLatin1StringView>

#include <algorithm>

namespace Harbek::WebSubmit {

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool endsName(QChar c)
{
    return c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isOneOf(QStringView name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
        [name](const char *n) { return name.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0; });
}

// Elements that open no level: no content, or an end tag the parser supplies itself.
bool opensNoLevel(QStringView name)
{
    return isOneOf(name,
        { "area", "base", "br", "col", "embed", "hr", "img", "image", "input", "link", "meta", "param", "source",
            "track", "wbr", "basefont", "bgsound", "frame", "keygen", "p", "li", "dt", "dd", "tr", "td", "th", "thead",
            "tbody", "tfoot", "option", "optgroup", "rb", "rt", "rtc", "rp", "colgroup", "caption", "html", "head",
            "body" });
}

// Elements whose content is text up to their own end tag.
bool holdsRawText(QStringView name)
{
    return isOneOf(name,
        { "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext" });
}

enum class TagKind { None, Start, End, Skip };

struct Tag
{
    TagKind kind = TagKind::None;
    qsizetype end = 0; // one past the tag (or the skipped comment, raw text)
    bool opens = false; // a start tag that opens a level / an end tag that closes one
};

// The markup at `at` (which holds '<').
Tag readTag(QStringView html, qsizetype at)
{
    const qsizetype size = html.size();
    Tag tag;
    if (at + 1 >= size)
        return tag;
    const QChar next = html[at + 1];
    if (next == u'!' || next == u'?') {
        tag.kind = TagKind::Skip;
        if (html.sliced(at).startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", at + 4);
            tag.end = close < 0 ? size : close + 3;
        } else {
            const qsizetype close = html.indexOf(u'>', at + 2);
            tag.end = close < 0 ? size : close + 1;
        }
        return tag;
    }
    const bool closing = next == u'/';
    const qsizetype nameStart = at + (closing ? 2 : 1);
    if (nameStart >= size || !isAsciiAlpha(html[nameStart]))
        return tag; // a '<' that starts no tag is text
    qsizetype i = nameStart;
    while (i < size && !endsName(html[i]))
        ++i;
    const QStringView name = html.sliced(nameStart, i - nameStart);
    // To the '>' that ends the tag, over quoted attribute values.
    QChar quote;
    bool selfClosed = false;
    for (; i < size; ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (!closing && (c == u'"' || c == u'\''))
            quote = c;
        else if (c == u'>')
            break;
    }
    if (i >= size) {
        tag.kind = TagKind::Skip; // an unfinished tag: the parser drops it
        tag.end = size;
        return tag;
    }
    selfClosed = i > nameStart && html[i - 1] == u'/';
    tag.end = i + 1;
    tag.kind = closing ? TagKind::End : TagKind::Start;
    tag.opens = !opensNoLevel(name) && !(selfClosed && !closing);
    if (!closing && holdsRawText(name)) {
        // Its text is no markup: skip to its own end tag (which closes what it opened).
        const QString endTag = QStringLiteral("</") + name.toString();
        qsizetype close = tag.end;
        for (;;) {
            close = html.indexOf(endTag, close, Qt::CaseInsensitive);
            if (close < 0 || close + endTag.size() >= size || endsName(html[close + endTag.size()]))
                break;
            close += endTag.size();
        }
        const qsizetype gt = close < 0 ? -1 : html.indexOf(u'>', close);
        tag.end = gt < 0 ? size : gt + 1;
        tag.opens = false;
    }
    return tag;
}

// One pass over `html`; `keep(tag, depthBefore)` is told every tag that opens or closes a
// level, with the depth before it.
template<typename Visit> void walk(QStringView html, Visit &&visit)
{
    int depth = 0;
    qsizetype i = 0;
    const qsizetype size = html.size();
    while (i < size) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            visit(i, size, TagKind::None, depth);
            return;
        }
        if (lt > i)
            visit(i, lt, TagKind::None, depth);
        const Tag tag = readTag(html, lt);
        if (tag.kind == TagKind::None) {
            visit(lt, lt + 1, TagKind::None, depth);
            i = lt + 1;
            continue;
        }
        if (tag.kind == TagKind::Start && tag.opens) {
            visit(lt, tag.end, TagKind::Start, depth);
            ++depth;
        } else if (tag.kind == TagKind::End && tag.opens && depth > 0) {
            --depth;
            visit(lt, tag.end, TagKind::End, depth);
        } else {
            visit(lt, tag.end, TagKind::Skip, depth);
        }
        i = tag.end;
    }
}

} // namespace

int NestingGuard::maxDepth(QStringView html)
{
    int deepest = 0;
    walk(html, [&deepest](qsizetype, qsizetype, TagKind kind, int depth) {
        if (kind == TagKind::Start)
            deepest = std::max(deepest, depth + 1);
    });
    return deepest;
}

QString NestingGuard::flattened(QStringView html, int limit)
{
    QString out;
    out.reserve(html.size());
    walk(html, [&](qsizetype from, qsizetype to, TagKind kind, int depth) {
        // A level beyond the limit loses its tags; everything else is copied as it stands.
        if ((kind == TagKind::Start || kind == TagKind::End) && depth >= limit)
            return;
        out += html.sliced(from, to - from);
    });
    return out;
}

} // namespace Harbek::WebSubmit
