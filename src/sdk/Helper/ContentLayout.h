#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace Harbek::Helper {

// What the rewriting steps need to know about an HTML body: where its editable text lies
// and how its top level splits into blocks. Found with gumbo from the source positions of
// the parse, so every later change is an edit at offsets of the body as written; nothing is
// ever re-serialised. All positions are UTF-16 offsets into `body`.
struct ContentLayout
{
    // A stretch of text between tags, entity references and stray markup.
    struct Segment
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool replaceable = false; // words here may be replaced: not in a link, code, pre, script, style…
        bool insertable = false; // a fragment may follow a sentence here: paragraph text, no heading or link
        bool wordBefore = false; // the text just before `begin` continues a word (an entity such as &eacute;)
        bool wordAfter = false;
        bool spaceAfter = false; // what follows `end` counts as a space: the end of a text run, &nbsp;
    };

    // A top-level block: an element such as p, div, h2, ul, table, or a run of loose text
    // and inline markup between blank lines or <br><br>.
    struct Unit
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        uint64_t shape = 0; // the shape of its parse tree: moving the unit must not change it
    };

    QString body;
    std::vector<Segment> segments; // document order, disjoint
    // Document order, disjoint; empty when the parser rearranged the top level (foster
    // parenting, misnested markup), so that source order and tree order disagree.
    std::vector<Unit> units;
    // Every unit is explicitly closed, so the units parse the same in any order.
    bool unitsMovable = false;

    // A body nested deeper than NestingGuard::Limit gets an empty layout (no segment, no
    // unit): the rewriting leaves it as it is. Raises Cancelled when the job's stop
    // (Cancellation) comes while it works.
    static ContentLayout analyse(const QString &body);

    enum class FragmentKind {
        Phrasing, // well-formed inline markup and text: fits inside a paragraph
        Block, // well-formed, but holds block elements: only between blocks
        Unbalanced, // leaves an element or comment open, or closes one it did not open
    };
    static FragmentKind classifyFragment(const QString &fragment);
};

} // namespace Harbek::Helper
