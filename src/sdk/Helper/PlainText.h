#pragma once

#include <QString>

namespace Harbek::Helper {

// Text from outside (a service's words, an address it gave back, a title from a file) as
// it may be printed, stored and shown: no character in it drives the operator's terminal,
// writes over a line, or turns the text around it, and no tip reads it as HTML.
namespace PlainText {

// The characters a terminal or a text view takes as a command rather than as text: the C0
// controls other than tab and line feed (ESC starts the terminal's escape sequences, CR
// returns to the start of a line to write over it, BEL ends a title sequence), DEL, the C1
// controls U+0080–U+009F (U+009B is ESC [ in one character), and the bidirectional
// embeddings, overrides and isolates U+202A–U+202E and U+2066–U+2069, which reorder what
// follows them.
bool isHidden(char16_t c);
// The form such a character is shown in: "\x1b", "\x7f", "\x9b", "\x{202e}".
QString visible(char16_t c);
// `text` with each such character in its visible form; a text without one comes back as it
// is (shared, not copied).
QString shown(const QString &text);

// A tooltip's text, shown as it stands. A tip takes a text that looks like markup for HTML
// (Qt::mightBeRichText: a tag or "&lt;" before the first line break), so a text with "<"
// or "&" anywhere is given HTML-escaped in a paragraph that keeps its spaces and line
// breaks; any other text is shown by the tip as plain text and comes back unchanged. The
// characters above are shown in their visible form either way.
QString tip(const QString &text);

} // namespace PlainText

} // namespace Harbek::Helper
