#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

// What a routine's `Check` found out about an account without posting anything:
// - Ok: signed in (or the token was accepted) and nothing says it may not publish;
// - BadCredentials: the service refused the login, password, key or token;
// - NoPermission: signed in, but the service says it may not publish here (a read-only
//   token, a role below author, no blog of that name on the account);
// - Blocked: the service says the account or blog is suspended or closed;
// - RateLimited: the service asked to come back later;
// - Network: no answer came (no connection, a timeout, a TLS failure);
// - Proxy: the account's proxy (or the site type's) failed the request: refused or dropped
//   the connection, refused its credentials, timed out; the service was not reached, so
//   nothing is known of the account itself;
// - Error: anything else (an answer outside the protocol, a setting that cannot work).
// `reason` is the operator's line: the service's own message, or the transport error.
//
// `Check` is called with [WebUserParam, AccountHealth]: it fills the second slot and returns
// whether the account is Ok. It raises only Helper::Cancelled.
struct AccountHealth
{
    enum class Kind { Ok, BadCredentials, NoPermission, Blocked, RateLimited, Network, Error, Proxy };

    Kind kind = Kind::Error;
    QString reason;

    static AccountHealth ok(QString reason = QString()) { return { Kind::Ok, std::move(reason) }; }
    static AccountHealth of(Kind kind, QString reason) { return { kind, std::move(reason) }; }

    bool isOk() const { return kind == Kind::Ok; }

    // "ok", "bad_credentials", "no_permission", "blocked", "rate_limited", "network", "error",
    // "proxy":
    // the names the database and the command line keep.
    static QString name(Kind kind);
    static std::optional<Kind> fromName(const QString &name);
    // The short Chinese label a list shows.
    static QString label(Kind kind);
    // Whether an account last found so is left out of a send unless the operator asks for it:
    // the states that sending again will not cure.
    static bool keepsFromSending(Kind kind)
    {
        return kind == Kind::BadCredentials || kind == Kind::NoPermission || kind == Kind::Blocked;
    }
    static constexpr int KindCount = 8;
};

} // namespace Harbek::WebSubmit

Q_DECLARE_METATYPE(Harbek::WebSubmit::AccountHealth)
