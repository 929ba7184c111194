/*
 * Parses an HTML body with Gumbo and offers helpers to read the nodes' text, names and attributes
 * and to write a node back as filtered HTML. Callers can get a tree through shared(), which keeps
 * the latest one per thread while a Reuse scope is open, so several passes over the same body
 * parse it once. Nodes are raw pointers into the parse and must not outlive their tree.
 * serialize() escapes text and attribute values and lets SafeMarkup decide which tags and
 * attributes are written.
 */
#include "sdk/WebSubmit/convert/HtmlTree.h"

#include "sdk/WebSubmit/convert/GumboParse.h"
#include "sdk/WebSubmit/convert/HtmlRules.h"
#include "sdk/WebSubmit/convert/NestingGuard.h"
#include "sdk/WebSubmit/convert/SafeMarkup.h"

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace Harbek::WebSubmit {

namespace {

bool keepsWhitespace(GumboTag tag)
{
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_PLAINTEXT
        || tag == GUMBO_TAG_XMP;
}

// The order of the tests matters: a dropped element goes with its content before the depth limit
// or the tag rule could let its text through. preformatted is inherited, so inline elements inside
// a pre keep their white space too.
void serializeInto(const GumboNode *node, QString &out, bool preformatted, HtmlTree::TagFilter dropped, int depth)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\r\\n\\f]+"));
    if (HtmlTree::isText(node)) {
        QString text = HtmlTree::text(node);
        if (!preformatted)
            text.replace(spaces, QStringLiteral(" "));
        out += HtmlRules::escapeText(text);
        return;
    }
    if (!HtmlTree::isElement(node))
        return; // comments, the document
    const GumboTag tag = HtmlTree::tag(node);
    if ((dropped && dropped(tag)) || SafeMarkup::dropsWhole(tag))
        return;
    if (depth > HtmlTree::MaxDepth) {
        // Deeper than any real article nests: the rest is its text.
        QString text = HtmlTree::textContent(node);
        if (!preformatted)
            text.replace(spaces, QStringLiteral(" "));
        out += HtmlRules::escapeText(text);
        return;
    }
    // Only a known harmless element is written back as a tag; any other (an unknown name, a
    // look-alike such as "<script\v>", a form control) leaves its content alone.
    if (!SafeMarkup::writesTag(tag)) {
        for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
            serializeInto(HtmlTree::child(node, i), out, preformatted, dropped, depth + 1);
        return;
    }
    const QString name = HtmlTree::tagName(node);
    out += QLatin1Char('<') + name;
    const GumboVector &attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
        const std::optional<QString> value
            = SafeMarkup::attribute(tag, QString::fromUtf8(a->name), QString::fromUtf8(a->value));
        // The value written is the one SafeMarkup returns, not the source's; without one the
        // attribute is left out.
        if (value)
            out += QLatin1Char(' ') + QString::fromUtf8(a->name).toLower() + QLatin1String("=\"")
                + HtmlRules::escapeAttribute(*value) + QLatin1Char('"');
    }
    out += QLatin1Char('>');
    if (HtmlRules::isVoid(tag))
        return;
    const bool pre = preformatted || keepsWhitespace(tag);
    // The parser drops one line break right after <pre>; one that belongs to the text must
    // survive the round trip.
    if ((tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING)
        && HtmlTree::childCount(node) > 0 && HtmlTree::isText(HtmlTree::child(node, 0))
        && HtmlTree::text(HtmlTree::child(node, 0)).startsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
        serializeInto(HtmlTree::child(node, i), out, pre, dropped, depth + 1);
    out += QLatin1String("</") + name + QLatin1Char('>');
}

} // namespace

HtmlTree::HtmlTree(const QString &html)
    // Nested deeper than any article, the body loses the tags beyond the limit before it is
    // parsed: the parser's time grows with the depth for every element it opens.
    : m_bytes((NestingGuard::maxDepth(html) > NestingGuard::Limit ? NestingGuard::flattened(html) : html).toStdString())
{
    GumboOptions options = kGumboDefaultOptions;
    // With body as the context the input is parsed as a fragment, the way innerHTML of a body
    // would be.
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 0;
    m_parse = std::make_unique<GumboParse>(options, m_bytes);
}

// Defined here, where GumboParse is a complete type, as destroying m_parse requires.
HtmlTree::~HtmlTree() = default;

namespace {

// A single slot: html is the text that tree was parsed from, so the two must change together.
struct KeptTree
{
    int scopes = 0;
    QString html;
    std::shared_ptr<const HtmlTree> tree;
};

// Being per thread, the slot needs no lock, but a Reuse must end on the thread it began on for the
// count to balance.
KeptTree &keptTree()
{
    thread_local KeptTree kept;
    return kept;
}

} // namespace

HtmlTree::Reuse::Reuse()
{
    ++keptTree().scopes;
}

// Scopes nest: an inner one takes the count from 2 to 1 and leaves the tree, the outermost clears
// it. A caller still holding the shared pointer keeps its tree alive.
HtmlTree::Reuse::~Reuse()
{
    KeptTree &kept = keptTree();
    if (--kept.scopes == 0) {
        kept.tree.reset();
        kept.html.clear();
    }
}

bool HtmlTree::reusing()
{
    return keptTree().scopes > 0;
}

// Without an open scope each call parses anew and nothing is kept. Within one just the latest body
// is held, so asking for A, B and A again parses three times.
std::shared_ptr<const HtmlTree> HtmlTree::shared(const QString &html)
{
    KeptTree &kept = keptTree();
    if (kept.scopes == 0)
        return std::make_shared<const HtmlTree>(html);
    if (!kept.tree || kept.html != html) {
        kept.tree = std::make_shared<const HtmlTree>(html);
        kept.html = html;
    }
    return kept.tree;
}

const GumboNode *HtmlTree::root() const
{
    const GumboOutput *output = m_parse->output();
    return output && isElement(output->root) ? output->root : nullptr;
}

// Null, text and comment nodes report 0, so a loop over children needs no test of the node's kind
// first.
unsigned HtmlTree::childCount(const GumboNode *node)
{
    if (!node)
        return 0;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return node->v.element.children.length;
    return 0;
}

// i must be below childCount(node); neither the range nor the kind of node is checked here.
const GumboNode *HtmlTree::child(const GumboNode *node, unsigned i)
{
    return static_cast<const GumboNode *>(node->v.element.children.data[i]);
}

QString HtmlTree::text(const GumboNode *node)
{
    return isText(node) ? QString::fromUtf8(node->v.text.text) : QString();
}

bool HtmlTree::hasAttribute(const GumboNode *element, const char *name)
{
    return isElement(element) && gumbo_get_attribute(&element->v.element.attributes, name);
}

// A missing attribute and an empty one both give an empty string; hasAttribute() tells them apart.
QString HtmlTree::attribute(const GumboNode *element, const char *name)
{
    if (!isElement(element))
        return QString();
    const GumboAttribute *a = gumbo_get_attribute(&element->v.element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

QString HtmlTree::tagName(const GumboNode *element)
{
    if (!isElement(element))
        return QString();
    const GumboTag tag = element->v.element.tag;
    if (tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(tag));
    // piece is a copy, so narrowing it to the bare name leaves the node unchanged. My-Tag gives
    // my-tag, while o:p fails the pattern and gives an empty name.
    GumboStringPiece piece = element->v.element.original_tag;
    if (!piece.data || piece.length == 0)
        return QString();
    gumbo_tag_from_original_text(&piece);
    const QString name = QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9._-]*$"));
    return valid.match(name).hasMatch() ? name : QString();
}

// Nothing is put between blocks: two paragraphs a and b read as ab, while a, br, b gives a line
// break between them.
QString HtmlTree::textContent(const GumboNode *node)
{
    // An explicit stack: the tree may nest as deep as the body does.
    QString out;
    std::vector<const GumboNode *> pending { node };
    while (!pending.empty()) {
        const GumboNode *n = pending.back();
        pending.pop_back();
        if (isText(n)) {
            out += text(n);
        } else if (tag(n) == GUMBO_TAG_BR) {
            out += QLatin1Char('\n');
        } else if (isElement(n)) {
            // Pushed last to first, so that the first child is popped first and the text keeps its
            // source order.
            for (unsigned i = childCount(n); i > 0; --i)
                pending.push_back(child(n, i - 1));
        }
    }
    return out;
}

// Writes the node itself along with its content. White space is collapsed even if the node lies
// within a pre, because the walk does not look at ancestors.
QString HtmlTree::serialize(const GumboNode *node, TagFilter dropped)
{
    QString out;
    serializeInto(node, out, false, dropped, 0);
    return out;
}

} // namespace Harbek::WebSubmit
