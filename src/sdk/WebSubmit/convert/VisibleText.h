#pragma once

#include <QJsonArray>
#include <QString>

namespace Harbek::WebSubmit {

// The text a reader sees of a body, in the order it reads it, for comparing two copies of
// one post (the body as it was sent, and the copy a service lists back). Only the text is
// kept, not how it is laid out: blocks and lines are not separated, white space is left as
// it stands. Each form is read the way a browser or the service's renderer reads it, so that
// markup never passes for text and text never passes for markup.
struct VisibleText final
{
    // HTML, read by an HTML parser: entities decoded, tags, comments and attributes (alt
    // text, link targets) left out, and so is what a page never shows of a post (scripts,
    // styles, templates, embeds and their fallback content: SafeMarkup::dropsWhole).
    static QString ofHtml(const QString &html);

    // Markdown, rendered as CommonMark renders it (raw HTML in it kept, then read as
    // ofHtml): a `<…>` inside a code span or block is text, one outside is a tag; escapes
    // and entities are undone; link targets, image syntax with its alt text, code fence info
    // strings and list numbers are no text.
    static QString ofMarkdown(const QString &markdown);

    // Telegraph's node tree: its strings, in order.
    static QString ofTelegraphNodes(const QJsonArray &nodes);
};

} // namespace Harbek::WebSubmit
