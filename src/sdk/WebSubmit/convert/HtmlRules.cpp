/*
 * Escapes text for HTML and classifies parsed tags for code that writes or walks a tree. Both
 * public escapers share one per-character helper and differ only in a flag that adds the quotes.
 * The tag tests are stateless lookups in which an unlisted tag, unknown ones included, answers
 * false.
 */
#include "sdk/WebSubmit/convert/HtmlRules.h"

namespace Harbek::WebSubmit {

namespace {

// An escaped character returns early; a quote outside an attribute breaks out of the switch and is
// appended unchanged.
void appendEscaped(QString &out, QChar c, bool attribute)
{
    switch (c.unicode()) {
    case '&':
        out += QLatin1String("&amp;");
        return;
    case '<':
        out += QLatin1String("&lt;");
        return;
    case '>':
        out += QLatin1String("&gt;");
        return;
    case 0x00A0:
        out += QLatin1String("&nbsp;");
        return;
    case '"':
        if (attribute) {
            out += QLatin1String("&quot;");
            return;
        }
        break;
    case '\'':
        if (attribute) {
            out += QLatin1String("&#39;");
            return;
        }
        break;
    default:
        break;
    }
    out += c;
}

QString escaped(QStringView text, bool attribute)
{
    QString out;
    // The extra eighth is only an estimate (80 characters reserve 90); the string still grows when
    // escapes need more.
    out.reserve(text.size() + text.size() / 8);
    // One pass over the input, so an ampersand just written is not escaped again. Input that is
    // already escaped is: "&lt;" becomes "&amp;lt;".
    for (const QChar c : text)
        appendEscaped(out, c, attribute);
    return out;
}

} // namespace

QString HtmlRules::escapeText(QStringView text)
{
    return escaped(text, false);
}

QString HtmlRules::escapeAttribute(QStringView value)
{
    return escaped(value, true);
}

// The Markdown converter stops after the start tag when this is true, so listing an element that
// has content would lose that content.
bool HtmlRules::isVoid(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_KEYGEN:
        return true;
    default:
        return false;
    }
}

// Some void tags, such as META and COL, are listed here too; the inline walk asks this first, so
// they are skipped before any tag is written. It is also passed as a filter to
// HtmlTree::serialize, so the signature matters.
bool HtmlRules::isDropped(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
        return true;
    default:
        return false;
    }
}

} // namespace Harbek::WebSubmit
