#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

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
    // How many of an account's newest posts a Find looks through: a post the ledger lost
    // track of was made moments before the interruption, so it is among the newest.
    static constexpr int FindDepth = 50;

    // The operator's words for a check that met a 404, before the service's own
    // (RoutineService::check).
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
