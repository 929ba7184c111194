/*
 * Decides which elements and attributes of a parsed body may be written back as HTML. dropsWhole
 * and writesTag sort elements by their gumbo tag, and no tag stands in both lists, so a caller may
 * ask them in either order. attribute then settles each attribute of a written element: by name
 * alone, by the characters of a style, or through UrlScheme for addresses. Nothing is kept between
 * calls.
 */
#include "sdk/WebSubmit/convert/SafeMarkup.h"

#include "sdk/WebSubmit/convert/UrlScheme.h"

#include <QSet>

namespace Harbek::WebSubmit::SafeMarkup {

// An element gumbo has no constant for falls to the default, so it is not dropped here and its
// content survives.
bool dropsWhole(GumboTag tag)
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
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
        return true;
    default:
        return false;
    }
}

// Whatever is not listed answers false. Form controls and players such as input, button and video
// are absent, so they lose their tags; a new tag has to be added here before it is written.
bool writesTag(GumboTag tag)
{
    switch (tag) {
    // text level
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_WBR:
    // blocks
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

namespace {

// Looks at characters and does not parse the declarations. The bracket rules out every CSS
// function, so "color:rgb(1,2,3)" is refused while "color:#010203" passes. A tab or line break is
// below 0x20 and refuses the value too; an empty value passes.
bool plainStyle(const QString &value)
{
    // Declarations such as "color:red; text-align:center" only: anything that could load a
    // resource or hide one behind an escape is refused as a whole.
    for (const QChar c : value) {
        if (c == QLatin1Char('(') || c == QLatin1Char('\\') || c == QLatin1Char('@') || c == QLatin1Char('&')
            || c == QLatin1Char('<') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

// std::nullopt means the attribute is left out, while an empty string in the optional means it is
// written with an empty value, as for an empty "alt". The value comes back unescaped, so the
// writer has to escape it.
std::optional<QString> attribute(GumboTag tag, const QString &name, const QString &value)
{
    // These names pass on any element with their value unchecked, so a name belongs here only if
    // no value of it can load or run something.
    static const QSet<QString> plain { QStringLiteral("alt"), QStringLiteral("title"), QStringLiteral("width"),
        QStringLiteral("height"), QStringLiteral("colspan"), QStringLiteral("rowspan"), QStringLiteral("align"),
        QStringLiteral("valign"), QStringLiteral("class"), QStringLiteral("lang"), QStringLiteral("dir"),
        QStringLiteral("start"), QStringLiteral("reversed"), QStringLiteral("type"), QStringLiteral("value"),
        QStringLiteral("scope"), QStringLiteral("datetime"), QStringLiteral("abbr"), QStringLiteral("headers"),
        QStringLiteral("span"), QStringLiteral("open"), QStringLiteral("border"), QStringLiteral("cellpadding"),
        QStringLiteral("cellspacing"), QStringLiteral("color"), QStringLiteral("face"), QStringLiteral("size"),
        QStringLiteral("nowrap") };
    const QString key = name.toLower();
    if (plain.contains(key))
        return value;
    if (key == QLatin1String("style"))
        return plainStyle(value) ? std::optional<QString>(value) : std::nullopt;
    // The tag counts here: href on any element but <a> falls through to the end and is left out.
    if ((key == QLatin1String("href") && tag == GUMBO_TAG_A)
        || (key == QLatin1String("cite") && (tag == GUMBO_TAG_Q || tag == GUMBO_TAG_BLOCKQUOTE))) {
        // The cleaned URL is written, not the original spelling. "java\nscript:x" is read as the
        // scheme "javascript" and comes back empty, which leaves the attribute out; an empty href
        // goes the same way.
        const QString url = UrlScheme::allowed(value, UrlScheme::Use::Link);
        return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    }
    if (key == QLatin1String("src") && tag == GUMBO_TAG_IMG) {
        // Use::Media is narrower than Use::Link: a mailto address passes as a link but not as an
        // image source, and neither use admits "data:".
        const QString url = UrlScheme::allowed(value, UrlScheme::Use::Media);
        return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    }
    return std::nullopt;
}

} // namespace Harbek::WebSubmit::SafeMarkup
