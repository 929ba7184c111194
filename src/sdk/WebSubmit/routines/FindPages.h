#pragma once

#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/routines/FindSupport.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace Harbek::WebSubmit {

// One post as a service's list of the account's posts shows it.
struct ListedPost
{
    QString title;
    QString body; // as the service lists it, in the form FindPages::search is told
    QString url;
    QDateTime published; // invalid when the service gives no date
};

// One page of such a list, and whether another one follows it.
struct ListedPage
{
    QList<ListedPost> posts;
    bool more = false;
};

// Reads a service's list of the account's posts page by page (FindSupport::matches on each
// post, its body read as `form`) until the post is found, the list ends, or, in a list that
// runs newest first, a post dated before the window of the query shows that the rest is older
// still. A list that goes
// on past MaxPages pages is not taken as "not found": the post could be on a page not read,
// so that raises (PostError), and the ledger leaves the post uncertain.
struct FindPages final
{
    static constexpr int MaxPages = 20;

    // `page` is called with 1, 2, … and raises when the service cannot be read.
    static std::optional<QString> search(const QString &serviceName, const FindQuery &query, FindSupport::Form form,
        bool newestFirst, const std::function<ListedPage(int page)> &page);

    // The first moment a post the query looks for can bear (the `sending` mark less the
    // clock slack); invalid when the query has no mark.
    static QDateTime windowStart(const FindQuery &query);

    // An ISO 8601 / RFC 3339 date and time in UTC (with or without fractions of a second);
    // invalid when `text` is none.
    static QDateTime isoTime(const QString &text);
};

} // namespace Harbek::WebSubmit
