#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// A routine's reading of its service's refusals: the state of the account that an answer
// the service documents stands for (a key it does not know: BadCredentials; a suspended or
// closed account: Blocked; a role that may not post: NoPermission), nullopt for an answer
// its documentation gives no such meaning. A routine's Check and its Post read a refusal
// by the same rule, so a post refused for a key the service no longer takes marks the
// account as a check would have found it.
using RefusalRule = std::function<std::optional<AccountHealth::Kind>(const ServiceFault &)>;

// What a routine's exchange came to: published (the post's public URL) or refused by the
// service (its message, in the operator's words).
struct PostOutcome
{
    bool published = false;
    QString text;

    static PostOutcome ok(const QString &url) { return { true, url }; }
    static PostOutcome failed(const QString &message) { return { false, message }; }
};

struct RoutineSupport final
{
    // The frame every routine shares: unpacks [WebUserParam, WebDataParam, QString], runs
    // `body`, and leaves the URL or the failure text in the third slot. A ServiceFault that
    // `body` lets through becomes a failure with its message, read by `rule` for what it
    // says of the account (lastRefusal); every other exception passes. The failure text
    // leaves through Redaction::clean (the account's password masked, the characters that
    // drive a terminal shown), as the reason of a Check does.
    static bool run(QVariantList &args,
        const std::function<PostOutcome(const WebUserParam &, const WebDataParam &)> &body,
        const RefusalRule &rule = RefusalRule());
    // What the refusal of this thread's last run() said of the account by its routine's
    // rule; nullopt when it was no refusal (published, or raised), a rate refusal, or one the
    // rule has no reading for. run() and OutcomeRules::post clear it first.
    static std::optional<AccountHealth::Kind> lastRefusal();
    static void clearRefusal();

    // How many of an account's newest posts a Find looks through: a post the ledger lost
    // track of was made moments before the interruption, so it is among the newest.
    static constexpr int FindDepth = 50;

    // The frame of a Find: unpacks [WebUserParam, FindQuery, QString], runs `body`, and puts
    // the address it found into the third slot. A ServiceFault passes on as a PostError
    // (the look failed; that is not "not found").
    static bool runFind(
        QVariantList &args, const std::function<std::optional<QString>(const WebUserParam &, const FindQuery &)> &body);

    // The frame of a Check: unpacks [WebUserParam, AccountHealth], runs `body`, and leaves
    // what it found in the second slot. What `body` lets through is sorted here: a rate
    // refusal is RateLimited; another refusal is what `rule` reads in it, else, by what
    // happened on the wire (this thread's HttpJournal, reset by the caller), BadCredentials
    // after a 401; a transfer that got no answer is Network; everything else Error. A check
    // whose last answer was a 404 found no account at all, only an address that is not
    // there: whatever it came to, it is Error with MissingAddress (never a state that keeps
    // the account out of sending). Only Helper::Cancelled passes.
    static bool runCheck(QVariantList &args, const std::function<AccountHealth(const WebUserParam &)> &body,
        const RefusalRule &rule = RefusalRule());
    // The health a refusal of the service stands for, by the rules above.
    static AccountHealth refusalHealth(const ServiceFault &fault, const RefusalRule &rule = RefusalRule());
    // The operator's words for a check that met a 404, before the service's own.
    static const QString MissingAddress;

    // An article's tags as the operator typed them, split at commas (also full-width), 、
    // semicolons and line breaks; trimmed, empties and repeats dropped, order kept.
    static QStringList splitTags(const QString &tags);

    // Whether `url` is an address a reader can open: http(s) with a host (Helper::WebUrl).
    static bool isWebAddress(const QString &url);
    // The service confirmed the post but named no address a reader can open: it is
    // published with an empty URL, and the log says so (`detail`: what the answer lacked).
    // Never an editor or API address in its place.
    static PostOutcome publishedWithoutAddress(
        const QString &serviceName, const QString &userName, const QString &detail);

    // A login-cache entry holding a small JSON object (what a discovery step found); an
    // empty object when there is none or it cannot be read.
    static QJsonObject cachedObject(const QString &webType, const QString &userName);
    static void saveObject(const QString &webType, const QString &userName, const QJsonObject &object);
};

} // namespace Harbek::WebSubmit
