#pragma once

#include "sdk/WebSubmit/AccountHealth.h"

#include <QString>
#include <QVariantList>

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
    static bool Post(QVariantList &args);
    // The journal's newest entries (getevents) searched for one the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);

    // LiveJournal's faults, read as LjPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
