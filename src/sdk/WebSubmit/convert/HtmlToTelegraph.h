#pragma once

#include <QJsonArray>
#include <QString>

namespace Harbek::WebSubmit {

// An HTML body as Telegraph's node tree: an array of nodes, each a string or an object
// {"tag", "attrs", "children"}. Only Telegraph's elements are kept (a aside b blockquote br
// code em figcaption figure h3 h4 hr i iframe img li ol p pre s strong u ul video) with only
// `href` and `src`:
//   - the highest heading level the body uses becomes h3, every lower one h4 (Telegraph
//     has no more), so h1/h2 and h2/h3 alike keep their two levels apart;
//   - an image's alt text becomes its caption: figure(img, figcaption), unless it stands in
//     a figure that has a caption already;
//   - del/strike become s, ins u, tt/kbd/samp code;
//   - a table row becomes a paragraph with its cells separated by " | ";
//   - every other element is unwrapped to its content; a block that only groups others
//     (div, section, dl…) turns its loose text into paragraphs;
//   - loose text at the top level goes into paragraphs, white space is collapsed as a
//     browser shows it (kept in <pre>), empty elements and scripts, styles and comments
//     are left out.
struct HtmlToTelegraph final
{
    // What createPage takes at most as `content`, in bytes of its JSON.
    static constexpr qsizetype MaxContentBytes = 64 * 1024;

    static QJsonArray convert(const QString &html);
};

} // namespace Harbek::WebSubmit
