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

    // The letters and digits at the start of a body (HTML, Markdown or plain text alike): tags
    // removed, entities decoded, everything but letters and digits dropped, at most `length`
    // characters. Two renderings of one body (HTML sent, Markdown stored) share it.
    static QString textStart(const QString &body, int length = 60);

    // Whether a post on the service is the one `query` looks for: exact title (outer blanks
    // aside), body start matching (when the query has one and the service gave a body),
    // not an address the ledger already holds, and not dated before `since` less the slack
    // (an invalid date is not held against it).
    static bool matches(const FindQuery &query, const QString &title, const QString &body, const QString &url,
        const QDateTime &published);
};

} // namespace Harbek::WebSubmit
