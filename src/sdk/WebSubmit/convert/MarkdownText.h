#pragma once

#include <QString>

namespace Harbek::WebSubmit {

// What a reader sees of a Markdown body, as far as comparing it with the HTML it was made
// from needs: the marks that add letters or digits of their own are taken out (image
// syntax with its alt text and address, the address and title of a link, the info string of
// a code fence, the number of an ordered list item); the text, inline HTML and the other
// marks stay. FindSupport::textStart of the result equals that of the HTML HtmlToMarkdown
// was given.
struct MarkdownText final
{
    static QString visible(const QString &markdown);
};

} // namespace Harbek::WebSubmit
