#include "sdk/WebSubmit/routines/OutcomeRules.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include <QVariant>

namespace Harbek::WebSubmit {

namespace {

std::optional<SendOutcome> rateLimit(const QString &text, const HttpJournal &journal)
{
    const bool limited = journal.lastStatus == 429 || (journal.lastStatus == 503 && journal.retryAfter);
    if (!limited)
        return std::nullopt;
    return SendOutcome::rateLimited(journal.retryAfter.value_or(OutcomeRules::DefaultRateLimitDelay), text);
}

} // namespace

SendOutcome OutcomeRules::fromResult(bool published, const QString &text, const HttpJournal &journal)
{
    if (published)
        return SendOutcome::sent(text);
    if (std::optional<SendOutcome> limited = rateLimit(text, journal))
        return *limited;
    if (journal.lastStatus == 401)
        return SendOutcome::badCredentials(text);
    return SendOutcome::failed(text);
}

SendOutcome OutcomeRules::fromFailure(const QString &message, bool routineMissing, const HttpJournal &journal)
{
    SendOutcome outcome = SendOutcome::failed(message);
    if (!journal.proxyFailure.isEmpty() && journal.deliveredPublishing == 0) {
        // The proxy's failure in its own words, however the routine wrapped it: the request
        // never reached the service, so nothing was created and no login was refused.
        outcome = SendOutcome::failed(journal.proxyFailure);
        outcome.proxyFailed = true;
    } else if (routineMissing)
        outcome = SendOutcome::failed(message);
    else if (std::optional<SendOutcome> limited = rateLimit(message, journal))
        outcome = *limited;
    else if (journal.deliveredPublishing > 0)
        outcome = SendOutcome::unknown(message);
    outcome.raised = true;
    return outcome;
}

SendOutcome OutcomeRules::post(const QString &className, const WebUserParam &user, const WebDataParam &data)
{
    HttpClient::resetJournal();
    RoutineSupport::clearRefusal();
    QVariantList args { QVariant::fromValue(user), QVariant::fromValue(data), QString() };
    try {
        const bool published = Helper::ClassHelper::RunMethod(className, Routines::PostMethod, args);
        SendOutcome outcome = fromResult(published, args.value(2).toString(), HttpClient::journal());
        // The routine read its refusal by the rule its Check files accounts by: a key or
        // password refused there marks the account, whatever status carried it (Mataroa's 403).
        if (outcome.kind == SendOutcome::Kind::Failed
            && RoutineSupport::lastRefusal() == AccountHealth::Kind::BadCredentials)
            outcome = SendOutcome::badCredentials(outcome.reason);
        return outcome;
    } catch (const Helper::Cancelled &) {
        throw;
    } catch (const Helper::RoutineNotFound &e) {
        return fromFailure(QString::fromUtf8(e.what()), true, HttpClient::journal());
    } catch (const std::exception &e) {
        return fromFailure(QString::fromUtf8(e.what()), false, HttpClient::journal());
    } catch (...) {
        return fromFailure(QStringLiteral("未知错误"), false, HttpClient::journal());
    }
}

bool OutcomeRules::canFind(const QString &className)
{
    return Helper::ClassHelper::Has(className, Routines::FindMethod);
}

std::optional<QString> OutcomeRules::find(const QString &className, const WebUserParam &user, const FindQuery &query)
{
    QVariantList args { QVariant::fromValue(user), QVariant::fromValue(query), QString() };
    if (!Helper::ClassHelper::RunMethod(className, Routines::FindMethod, args))
        return std::nullopt;
    return args.value(2).toString();
}

} // namespace Harbek::WebSubmit
