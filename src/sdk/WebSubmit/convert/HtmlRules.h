#pragma once

#include <gumbo.h>

#include <QString>
#include <QStringView>

namespace Harbek::WebSubmit {

// The one set of HTML rules every part of the program that writes or scans HTML shares: the
// editor's writer, the rewriting of a body, the link fragments and the two converters. Where
// copies of these once differed, the strictest rule was kept.
struct HtmlRules final
{
    // Text as HTML shows it literally: & < > escaped, a no-break space written as &nbsp; so
    // that it survives services that collapse white space.
    static QString escapeText(QStringView text);
    // A value inside a double- or single-quoted attribute: the text rule plus " and '.
    static QString escapeAttribute(QStringView value);

    // Elements that have no end tag and no content.
    static bool isVoid(GumboTag tag);
    // Elements that never reach a post, with everything inside them: scripts, styles,
    // templates, document metadata, and column definitions no service keeps.
    static bool isDropped(GumboTag tag);
};

} // namespace Harbek::WebSubmit
