#pragma once

#include <QString>
#include <QStringView>

namespace Harbek::WebSubmit {

// Plain text documents as article bodies. A body is HTML, and a text file read as it stands
// would reach a service as one run of text: its line breaks mean nothing in HTML.
struct PlainTextHtml final
{
    // Whether `text` already holds HTML markup: one of <p <div <br <h1…<h6 <ul <ol <table
    // <img or "<a ", in any letter case. Such a text is kept as it stands.
    static bool holdsMarkup(QStringView text);

    // Plain text as HTML: the text escaped; blocks separated by blank lines (empty or white
    // space only) become paragraphs, the line breaks inside a block <br>. A text without any
    // blank line (the usual form of Chinese text files) gets one paragraph per non-empty
    // line. CRLF, CR and LF all count as line breaks. White space only gives empty text.
    static QString toHtml(QStringView text);

    // The body to store for a text document: the text itself when it holds markup, else
    // toHtml(text).
    static QString bodyOf(const QString &text);
};

} // namespace Harbek::WebSubmit
