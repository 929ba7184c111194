#include "sdk/WebSubmit/convert/HtmlTree.h"

#include "sdk/WebSubmit/convert/HtmlRules.h"

#include <QRegularExpression>

namespace Harbek::WebSubmit {

namespace {

bool keepsWhitespace(GumboTag tag)
{
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_PLAINTEXT
        || tag == GUMBO_TAG_XMP;
}

bool rawText(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME
        || tag == GUMBO_TAG_NOEMBED || tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_PLAINTEXT;
}

void serializeInto(const GumboNode *node, QString &out, bool preformatted, bool raw, HtmlTree::TagFilter dropped)
{
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\r\\n\\f]+"));
    if (HtmlTree::isText(node)) {
        QString text = HtmlTree::text(node);
        if (!preformatted)
            text.replace(spaces, QStringLiteral(" "));
        out += raw ? text : HtmlRules::escapeText(text);
        return;
    }
    if (!HtmlTree::isElement(node))
        return; // comments, the document
    const QString name = HtmlTree::tagName(node);
    const GumboTag tag = HtmlTree::tag(node);
    if (dropped && dropped(tag))
        return;
    // An element the parser did not recognise is written back only under a plain name that
    // is no known tag's: "<script\v>" must not come out as the <script> it resembles.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    const bool lookalike = tag == GUMBO_TAG_UNKNOWN
        && (!plainName.match(name).hasMatch() || gumbo_tag_enum(name.toUtf8().constData()) != GUMBO_TAG_UNKNOWN);
    if (name.isEmpty() || lookalike) {
        for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
            serializeInto(HtmlTree::child(node, i), out, preformatted, raw, dropped);
        return;
    }
    out += QLatin1Char('<') + name;
    const GumboVector &attributes = node->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
        out += QLatin1Char(' ') + QString::fromUtf8(a->name) + QLatin1String("=\"")
            + HtmlRules::escapeAttribute(QString::fromUtf8(a->value)) + QLatin1Char('"');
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
        serializeInto(HtmlTree::child(node, i), out, pre, rawText(tag), dropped);
    out += QLatin1String("</") + name + QLatin1Char('>');
}

void textInto(const GumboNode *node, QString &out)
{
    if (HtmlTree::isText(node)) {
        out += HtmlTree::text(node);
        return;
    }
    if (!HtmlTree::isElement(node))
        return;
    if (HtmlTree::tag(node) == GUMBO_TAG_BR) {
        out += QLatin1Char('\n');
        return;
    }
    for (unsigned i = 0; i < HtmlTree::childCount(node); ++i)
        textInto(HtmlTree::child(node, i), out);
}

} // namespace

HtmlTree::HtmlTree(const QString &html)
    : m_bytes(html.toStdString())
    , m_options(kGumboDefaultOptions)
{
    m_options.fragment_context = GUMBO_TAG_BODY;
    m_options.max_errors = 0;
    m_output = gumbo_parse_with_options(&m_options, m_bytes.data(), m_bytes.size());
}

HtmlTree::~HtmlTree()
{
    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
}

const GumboNode *HtmlTree::root() const
{
    return m_output && isElement(m_output->root) ? m_output->root : nullptr;
}

unsigned HtmlTree::childCount(const GumboNode *node)
{
    if (!node)
        return 0;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return node->v.element.children.length;
    return 0;
}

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
    GumboStringPiece piece = element->v.element.original_tag;
    if (!piece.data || piece.length == 0)
        return QString();
    gumbo_tag_from_original_text(&piece);
    const QString name = QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9._-]*$"));
    return valid.match(name).hasMatch() ? name : QString();
}

QString HtmlTree::textContent(const GumboNode *node)
{
    QString out;
    textInto(node, out);
    return out;
}

QString HtmlTree::serialize(const GumboNode *node, TagFilter dropped)
{
    QString out;
    serializeInto(node, out, false, false, dropped);
    return out;
}

} // namespace Harbek::WebSubmit
