#pragma once

#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/http/HttpClient.h"

#include <QString>

#include <chrono>

namespace Harbek::WebSubmit {

// How what a routine's exchange came to reads as a SendOutcome (RoutineService::post sorts
// every post by these). A failure is told apart by what happened on the wire during the call
// (`journal`, the HttpJournal of that one call), not by how a routine worded it:
// - published: Sent with the text as the address;
// - a 429, or a 503 with Retry-After, as the last answer: RateLimited (the delay the service
//   asked for, a minute when it named none);
// - refused after a 401: BadCredentials; any other refusal: Failed (the service said no);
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

    static SendOutcome fromResult(bool published, const QString &text, const HttpJournal &journal);
    static SendOutcome fromFailure(const QString &message, const HttpJournal &journal);
};

} // namespace Harbek::WebSubmit
