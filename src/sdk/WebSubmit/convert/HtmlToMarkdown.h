#pragma once

#include <QString>

namespace Harbek::WebSubmit {

// The Markdown form of an HTML body, for the services whose body is Markdown (Write.as,
// DEV, Qiita, Mataroa, Micro.blog). Written for the common ground of their renderers
// (CommonMark, GFM, Python-Markdown, blackfriday):
//   - headings (ATX `#`), paragraphs, hard line breaks (two spaces), `---` rules;
//   - lists, nested by four spaces, numbered from an <ol start>; two lists in a row get
//     different bullets so that they stay two lists;
//   - links and images with their titles, `**strong**`, `*emphasis*`, code spans with as
//     many backticks as they need, fenced code blocks with the language of a
//     `language-x` class, block quotes;
//   - emphasis whose delimiters would not be recognised next to punctuation (as with CJK
//     quotes and brackets) is written as <strong>/<em> instead;
//   - what has no Markdown form passes as HTML: tables, figures, embeds as HTML blocks,
//     <u>, <sup>, <del> and the like inline; scripts, styles and comments are left out;
//   - text is escaped wherever it would otherwise read as Markdown.
struct HtmlToMarkdown final
{
    static QString convert(const QString &html);

    // The Markdown of the start of `html`: of its first top-level nodes, as many as it takes
    // for what a reader sees of them to hold `letters` letters or digits (all nodes, when they
    // never do). What a reader sees of it begins as what a reader sees of convert(html) does,
    // for the cost of converting the start alone.
    static QString convertLeading(const QString &html, int letters);
};

} // namespace Harbek::WebSubmit
