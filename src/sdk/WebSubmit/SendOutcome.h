#pragma once

#include "sdk/WebSubmit/AccountHealth.h"

#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

namespace Harbek::WebSubmit {

// What one attempt to publish came to, in the terms the send ledger records:
// - Sent: the service confirmed the post; `url` is its address (may be empty when the
//   service gives none readers can open).
// - Failed: the service answered and refused, or the request never left this machine;
//   sending again cannot duplicate it.
// - Unknown: the request may have reached the service and no answer says what happened
//   (a timeout, a connection lost after the body went out, a 5xx, an unreadable success);
//   only a look at the account's posts can tell.
// - RateLimited: the service asked us to come back after `delay`; nothing was created.
// - BadCredentials: the service refused the account's login or token; nothing was created.
// `reason` is the operator's line: the service's code and message, or the transport error.
struct SendOutcome
{
    enum class Kind { Sent, Failed, Unknown, RateLimited, BadCredentials };

    Kind kind = Kind::Failed;
    QString url;
    QString reason;
    std::chrono::seconds delay { 0 };
    // The routine raised (could not finish its exchange) rather than returning a refusal;
    // the log words the two differently.
    bool raised = false;
    // The job's stop ended the exchange (Helper::Cancelled reached the routine): the kind
    // says whether the publishing request had gone out (Unknown) or not (Failed).
    bool stopped = false;
    // What the service's refusal said of the account, read by the routine's RefusalRule (a
    // blocked account, a role that may not post, a refused key); nullopt when it said nothing
    // the rule knows, and for every outcome that was no refusal.
    std::optional<AccountHealth::Kind> refusedAs;
    // Failed at the account's proxy (HttpJournal::proxyFailure): the service was never
    // reached, and the account's health becomes `proxy`, never a refused login.
    bool proxyFailed = false;

    static SendOutcome sent(QString url)
    {
        return { Kind::Sent, std::move(url), QString(), {}, false, false, std::nullopt };
    }
    static SendOutcome failed(QString reason)
    {
        return { Kind::Failed, QString(), std::move(reason), {}, false, false, std::nullopt };
    }
    static SendOutcome unknown(QString reason)
    {
        return { Kind::Unknown, QString(), std::move(reason), {}, false, false, std::nullopt };
    }
    static SendOutcome rateLimited(std::chrono::seconds delay, QString reason)
    {
        return { Kind::RateLimited, QString(), std::move(reason), delay, false, false, std::nullopt };
    }
    static SendOutcome badCredentials(QString reason)
    {
        return { Kind::BadCredentials, QString(), std::move(reason), {}, false, false, std::nullopt };
    }

    bool isSent() const { return kind == Kind::Sent; }
    // Whether the service may hold a post from this attempt (a resend could duplicate it).
    bool mayExist() const { return kind == Kind::Sent || kind == Kind::Unknown; }

    // "sent", "failed", "unknown", "rate_limited", "bad_credentials".
    static QString kindName(Kind kind)
    {
        switch (kind) {
        case Kind::Sent:
            return QStringLiteral("sent");
        case Kind::Failed:
            return QStringLiteral("failed");
        case Kind::Unknown:
            return QStringLiteral("unknown");
        case Kind::RateLimited:
            return QStringLiteral("rate_limited");
        case Kind::BadCredentials:
            return QStringLiteral("bad_credentials");
        }
        return QStringLiteral("failed");
    }
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::SendOutcome)
