#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/LjPosting.h"

#include <QString>

#include <optional>

namespace Harbek::WebSubmit {

class ServiceFault;

// Dreamwidth over LJ.XMLRPC. Login name: `user`, or `user/community`; password: the
// account password or an API key. Dreamwidth keeps passwords as bcrypt, so the challenge
// scheme cannot check a real password: the routine logs in once with `clear` over HTTPS
// (sessiongenerate, long-lived), keeps the session in the login cache and posts with cookie
// authentication; when the service refuses the session it logs in again once.
struct WebSubmit_dreamwidth final
{
    static const QString Key;
    static const QString DisplayName;
    // What the LjService of the table is built from: the service's address, paths and conventions.
    static const LjPosting::Service &Protocol();

    // Dreamwidth's faults, read as LjPosting::refusal reads them (for Check and Post).
    static std::optional<AccountHealth::Kind> Refusal(const ServiceFault &fault);
};

} // namespace Harbek::WebSubmit
