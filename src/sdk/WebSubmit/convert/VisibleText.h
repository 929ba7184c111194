#pragma once

#include "sdk/WebSubmit/convert/HtmlTree.h"

#include <QJsonArray>
#include <QString>

#include <memory>
#include <vector>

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
    // The same of a node of a parsed body (HtmlTree) and everything below it.
    static QString ofNode(const GumboNode *node);

    // The first top-level nodes of an HTML body, as many as it takes for what a reader sees
    // of them (`text`) to hold `letters` letters or digits (all of them, when they never do),
    // for the cost of parsing about as much of the body as they take. Only as much of the body
    // is parsed as holds them, and a node counts only once the parser has read past its end:
    // until then it may still grow, and the nodes taken are those the parse of the whole body
    // begins with, their text the start of its text. In a HtmlTree::Reuse scope the whole
    // body is parsed (once, for the steps that read all of it after), with the same nodes.
    struct Leading
    {
        std::shared_ptr<const HtmlTree> tree; // the nodes live in it
        std::vector<const GumboNode *> nodes;
        QString text;
    };
    static Leading leadingOfHtml(const QString &html, int letters);

    // Markdown, read by the reference CommonMark parser as its HTML renderer writes the page
    // (raw HTML blocks read as ofHtml): a `<…>` inside a code span or block is text, one
    // outside is a tag; escapes and entities are undone; link targets, image syntax with its
    // alt text, code fence info strings and list numbers are no text.
    static QString ofMarkdown(const QString &markdown);

    // Telegraph's node tree: its strings, in order.
    static QString ofTelegraphNodes(const QJsonArray &nodes);
};

} // namespace Harbek::WebSubmit
