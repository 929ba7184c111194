#pragma once

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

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
};

} // namespace Harbek::WebSubmit
