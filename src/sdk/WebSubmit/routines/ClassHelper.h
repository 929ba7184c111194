#pragma once

#include <QString>
#include <QVariantList>

#include <stdexcept>

namespace Harbek::Helper {

// Raised when no service serves the class name asked for.
class RoutineNotFound final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The SDK's call of a posting routine by name, for a caller that holds only names (a script,
// the fuzzer). It asks WebSubmit::ServiceRegistry, as the program does, so it reaches the
// same service a fake put in place would; the program itself calls the typed service.
//
// The class is `WebSubmit_` + site-type key; the methods and their arrays:
// - `Post` [WebUserParam, WebDataParam, QString]: true when the post is published, the
//   third slot then holding its address, else the service's reason for refusing it; an
//   exchange that could not be finished raises PostError with what happened, a stop
//   Helper::Cancelled;
// - `Find` [WebUserParam, FindQuery, QString]: true when found, the address in the third
//   slot; a failed look raises as the service's find does;
// - `Check` [WebUserParam, AccountHealth]: true when the account is fine, what was found in
//   the second slot.
// A stop (Helper::Cancelled) of a find or a check passes through. An array of another shape
// raises std::invalid_argument.
struct ClassHelper final
{
    static bool RunMethod(const QString &className, const QString &methodName, QVariantList &args);
};

} // namespace Harbek::Helper
