#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/LjPosting.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// LiveJournal over LJ.XMLRPC. Login name: `user`, or `user/community` to post into a
// community; password: the account password. Each post authenticates with a fresh
// challenge (the password itself never travels); a challenge that expired on the way is
// replaced once.
struct WebSubmit_livejournal final
{
    static const QString Key;
    static const QString DisplayName;
    // What the LjService of the table is built from: the service's address, paths and conventions.
    static const LjPosting::Service &Protocol();

    // LiveJournal's faults, read as LjPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
