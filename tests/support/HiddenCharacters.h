#pragma once

#include <QString>

namespace TestSupport {

// Where the first character of `text` is that a terminal or a text view acts on rather than
// shows (C0 but tab and line feed, DEL, C1, the bidirectional embeddings, overrides and
// isolates); -1 when there is none. Written out here, apart from the program's own rule, so a
// test of that rule does not check it against itself.
inline qsizetype hiddenAt(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool control = (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (control || bidi)
            return i;
    }
    return -1;
}

} // namespace TestSupport
