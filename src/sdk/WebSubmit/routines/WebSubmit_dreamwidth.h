#pragma once

#include <QString>
#include <QVariantList>

namespace Harbek::WebSubmit {

// Dreamwidth over LJ.XMLRPC. Login name: `user`, or `user/community`; password: the
// account password or an API key. Dreamwidth keeps passwords as bcrypt, so the challenge
// scheme cannot check a real password: the routine logs in once with `clear` over HTTPS
// (sessiongenerate, long-lived), keeps the session in the login cache and posts with cookie
// authentication; when the service refuses the session it logs in again once.
struct WebSubmit_dreamwidth final
{
    static const QString Key;
    static const QString DisplayName;
    static bool Post(QVariantList &args);
    // The journal's newest entries (getevents) searched for one the ledger may have sent.
    static bool Find(QVariantList &args);
    static bool Check(QVariantList &args);
};

} // namespace Harbek::WebSubmit
