#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QString>

namespace Harbek::WebSubmit {

// Checks an account through the service of its site type (ServiceRegistry), as the check
// runner does, on the calling thread.
struct AccountCheck final
{
    // The service's check of `user` for the site-type `key`. A key no service serves, or a
    // check that raised, comes back as Error with the message; a stop (Helper::Cancelled)
    // passes.
    static AccountHealth run(const QString &key, const WebUserParam &user);
};

} // namespace Harbek::WebSubmit
