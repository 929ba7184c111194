#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QString>

namespace Harbek::WebSubmit {

// Calls a routine's `Check` by name, as the check runner does, on the calling thread.
struct AccountCheck final
{
    // The `Check` of `className` with [user, AccountHealth]. A missing routine or a routine
    // that raised comes back as Error with the message; a stop (Helper::Cancelled) passes.
    static AccountHealth run(const QString &className, const WebUserParam &user);
};

} // namespace Harbek::WebSubmit
