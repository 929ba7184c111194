#pragma once

#include "sdk/WebSubmit/FindQuery.h"

#include <QDateTime>
#include <QString>

namespace Harbek::WebSubmit {

// What every routine's Find shares: how a post seen on the service is compared with the one
// the ledger is looking for.
struct FindSupport final
{
    // How far before the `sending` mark a post's date may lie (the service's clock, or a date
    // it rounds down to the minute or the day).
    static constexpr qint64 ClockSlackSeconds = 600;

    // The form a body is in, as a service keeps it and lists it back.
    enum class Form {
        Html, // the HTML sent, or the service's rendering of it
        Markdown, // the Markdown sent (our HtmlToMarkdown of the body), as the service keeps it
        Text, // plain text, such as a summary the service made of the text
    };

    // The letters and digits a reader sees at the start of `body` (VisibleText of its form:
    // markup never counts, and `<…>` that is text always does), in compatibility form (NFKC:
    // composed accents, full-width Latin as ASCII), in lower case, everything else dropped,
    // at most `length` of them. Two copies of one post share it whatever the service did to
    // the markup, the entities or the white space.
    static QString textStart(Form form, const QString &body, int length = 60);

    // What Find compares for a post the routine of `siteKey` made of the HTML body `html`:
    // textStart of the body in the form that routine sends it in and its service lists it back
    // (the Markdown it converts the body to, Telegraph's nodes, the HTML itself). The send
    // ledger keeps this for each post before it goes out. An unknown key counts as HTML.
    static QString sentStart(const QString &siteKey, const QString &html, int length = 80);

    // Whether a post on the service is the one `query` looks for: exact title (outer blanks
    // aside), not an address the ledger already holds, not dated before `since` less the slack
    // (an invalid date is not held against it), and its body, read as `form`, starting as
    // `query.bodyStart` does (when the query has one and the service gave a body; the shorter
    // of the two is compared, as the service may list only the start of a body).
    static bool matches(const FindQuery &query, const QString &title, Form form, const QString &body,
        const QString &url, const QDateTime &published);
};

} // namespace Harbek::WebSubmit
