#pragma once

#include <QString>

class QTextDocument;

namespace Harbek::ConfigFrm {

// Writes a rich-text document as a clean HTML fragment made only of what the editor's
// toolbar can make and the text: p, br, h1-h6, strong, em, u, a href, img src alt, ul/ol/li,
// blockquote. No document header, style sheet, style attribute or toolkit property gets
// through; whatever else the document holds (tables, colours, fonts) leaves only its text.
// Empty blocks at either end are dropped, so an empty document writes "".
struct HtmlFragmentWriter final
{
    static QString write(const QTextDocument &document);
};

} // namespace Harbek::ConfigFrm
