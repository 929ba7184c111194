#pragma once

#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/http/HttpClient.h"

#include <QString>

#include <exception>
#include <optional>

namespace Harbek::WebSubmit {

// The one place that turns what a posting routine did into a SendOutcome. Routines keep
// their plain frame (a flag and a text in the third slot, exceptions for what they could not
// finish); what their requests came to is read from the thread's HttpJournal, so a failure
// is told apart by what happened on the wire, not by how a routine worded it:
// - true: Sent with the third slot as the address;
// - a 429, or a 503 with Retry-After, as the last answer: RateLimited (the delay the service
//   asked for, a minute when it named none);
// - false after a 401, or after a refusal the routine's RefusalRule reads as a refused key
//   or password: BadCredentials; any other false: Failed (the service said no);
// - raised after the publishing request went out (HttpRequest::creates, each routine marks
//   its own): Unknown, the post may exist (its answer was lost, a 5xx, unreadable, or a
//   redirect to another origin, which never confirms a post);
// - raised after the proxy failed a request (HttpJournal::proxyFailure): Failed with the
//   proxy's line and proxyFailed, whatever the routine made of it;
// - raised before it went out: Failed, whatever came before (a login, a token refresh, a
//   discovery call answered 5xx or not at all): nothing that makes a post reached the
//   service.
struct OutcomeRules final
{
    static constexpr std::chrono::seconds DefaultRateLimitDelay { 60 };

    // Calls the `Post` routine of `webType` with [user, data, ""] and classifies it. A stop
    // (Helper::Cancelled) passes through; HttpClient::journal() then tells whether the
    // request had gone out.
    static SendOutcome post(const QString &className, const WebUserParam &user, const WebDataParam &data);

    // Whether `webType`'s routine can look for its own posts.
    static bool canFind(const QString &className);
    // Calls the `Find` routine: the address of the post when found, nullopt when the account's
    // recent posts do not hold it. Raises what the routine raised when it could not look.
    static std::optional<QString> find(const QString &className, const WebUserParam &user, const FindQuery &query);

    static SendOutcome fromResult(bool published, const QString &text, const HttpJournal &journal);
    static SendOutcome fromFailure(const QString &message, bool routineMissing, const HttpJournal &journal);
};

} // namespace Harbek::WebSubmit
