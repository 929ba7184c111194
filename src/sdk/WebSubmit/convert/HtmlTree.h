#pragma once

#include <gumbo.h>

#include <QString>

#include <memory>
#include <string>

namespace Harbek::WebSubmit {

class GumboParse;

// An HTML body parsed as the content of a <body> (a fragment, not a document), for the
// converters that read it as a tree: the Markdown and Telegraph forms of a post. Entities
// come decoded; the tree is what a browser would build, misnested markup repaired.
class HtmlTree final
{
public:
    explicit HtmlTree(const QString &html);
    ~HtmlTree();
    HtmlTree(const HtmlTree &) = delete;
    HtmlTree &operator=(const HtmlTree &) = delete;

    // How deep a converter walks the tree. A body nested deeper (no article does; a hostile
    // or broken one may, tens of thousands of levels) has the rest of each subtree read as
    // its text, so no walk runs out of stack.
    static constexpr int MaxDepth = 200;

    // While a Reuse lives on a thread, shared() there keeps the tree it made last: a body read
    // by several steps (the start of a post kept in the ledger, then its converter) is parsed
    // once. Only the last body's tree is kept, and only until the outermost scope ends.
    class Reuse final
    {
    public:
        Reuse();
        ~Reuse();
        Reuse(const Reuse &) = delete;
        Reuse &operator=(const Reuse &) = delete;
    };
    static bool reusing();
    // The tree of `html`: in a Reuse scope, the one kept when it is of the same body; else a new one.
    static std::shared_ptr<const HtmlTree> shared(const QString &html);

    // The element whose children are the body's top-level nodes; null when parsing failed.
    const GumboNode *root() const;

    static bool isElement(const GumboNode *node) { return node && node->type == GUMBO_NODE_ELEMENT; }
    static bool isText(const GumboNode *node)
    {
        return node
            && (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA);
    }
    static GumboTag tag(const GumboNode *node) { return isElement(node) ? node->v.element.tag : GUMBO_TAG_UNKNOWN; }
    static unsigned childCount(const GumboNode *node);
    static const GumboNode *child(const GumboNode *node, unsigned i);

    // A text node's text (decoded).
    static QString text(const GumboNode *node);
    static bool hasAttribute(const GumboNode *element, const char *name);
    static QString attribute(const GumboNode *element, const char *name);
    // The element's name in lower case, also for elements gumbo has no constant for; empty
    // when it cannot be told (an element the parser made up without a name in the source).
    static QString tagName(const GumboNode *element);
    // All text below `node` in document order, <br> as a line break; no whitespace collapsed.
    static QString textContent(const GumboNode *node);
    // The element written out again as HTML from the tree: attributes and text escaped,
    // comments left out, runs of white space outside <pre> reduced to one space (so the
    // result never holds a blank line). Only what SafeMarkup allows is written as markup:
    // other elements are unwrapped or dropped, other attributes left out; below MaxDepth
    // levels the rest is text. Elements for which `dropped` answers true are left out with
    // everything inside them.
    using TagFilter = bool (*)(GumboTag);
    static QString serialize(const GumboNode *node, TagFilter dropped = nullptr);

private:
    std::string m_bytes; // the tree points into it (original tag names)
    std::unique_ptr<GumboParse> m_parse;
};

} // namespace Harbek::WebSubmit
