#pragma once

#include <QString>
#include <QStringView>

namespace Harbek::WebSubmit {

// How deep a body's markup nests, read in one linear pass without building a tree. The HTML
// parser's cost grows with the nesting depth for every element it opens (it searches its
// stack of open elements), so a hostile body of a megabyte of "<ul><li>" would take minutes
// to parse; this pass tells such a body apart first, and takes it apart if need be.
//
// The count is the tag soup's, not the tree's: every start tag of an element that needs an
// end tag opens a level and its end tag closes one. Void elements, self-closed tags and the
// elements whose end tag may be left out (p, li, td, ...) are not counted, so long lists and
// tables written without end tags stay flat. Comments and the raw text of script, style and
// the like are skipped.
struct NestingGuard final
{
    // Deeper than any article nests; what goes beyond is treated as broken.
    static constexpr int Limit = 400;

    static int maxDepth(QStringView html);
    // `html` without the start and end tags that stand deeper than `limit` (their text
    // stays), so that it nests at most that deep.
    static QString flattened(QStringView html, int limit = Limit);
};

} // namespace Harbek::WebSubmit
