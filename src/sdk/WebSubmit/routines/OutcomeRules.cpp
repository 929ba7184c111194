#include "sdk/WebSubmit/routines/OutcomeRules.h"

namespace Harbek::WebSubmit {

namespace {

std::optional<SendOutcome> rateLimit(const QString &text, const HttpJournal &journal)
{
    // A 503 without Retry-After is not a rate limit: after an exception it becomes Unknown, after
    // a plain false it becomes Failed.
    const bool limited = journal.lastStatus == 429 || (journal.lastStatus == 503 && journal.retryAfter);
    if (!limited)
        return std::nullopt;
    return SendOutcome::rateLimited(journal.retryAfter.value_or(OutcomeRules::DefaultRateLimitDelay), text);
}

} // namespace

SendOutcome OutcomeRules::fromResult(bool published, const QString &text, const HttpJournal &journal)
{
    // The routine's own word comes first: a later request answered with 429 does not turn a
    // published post into a refusal.
    if (published)
        return SendOutcome::sent(text);
    if (std::optional<SendOutcome> limited = rateLimit(text, journal))
        return *limited;
    if (journal.lastStatus == 401)
        return SendOutcome::badCredentials(text);
    return SendOutcome::failed(text);
}

SendOutcome OutcomeRules::fromFailure(const QString &message, const HttpJournal &journal)
{
    SendOutcome outcome = SendOutcome::failed(message);
    if (!journal.proxyFailure.isEmpty() && journal.deliveredPublishing == 0) {
        // The proxy's failure in its own words, however the routine wrapped it: the request
        // never reached the service, so nothing was created and no login was refused.
        outcome = SendOutcome::failed(journal.proxyFailure);
        outcome.proxyFailed = true;
    } else if (std::optional<SendOutcome> limited = rateLimit(message, journal))
        outcome = *limited;
    else if (journal.deliveredPublishing > 0)
        outcome = SendOutcome::unknown(message);
    outcome.raised = true;
    return outcome;
}

} // namespace Harbek::WebSubmit
