#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <stdexcept>

namespace Harbek::Helper {

// Raised when no routine is registered under the name asked for.
class RoutineNotFound final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Finds a posting routine by name and calls it.
//
// Routines register under a class name (`WebSubmit_` + site-type key) and a method name
// (`Post`). The argument is the three-element array [WebUserParam, WebDataParam, QString]:
// on success the routine puts the post's URL into the third slot. Failures of a routine
// (transport errors, cancellation) pass through as exceptions.
struct ClassHelper final
{
    using Method = std::function<bool(QVariantList &args)>;

    static bool RunMethod(const QString &className, const QString &methodName, QVariantList &args);

    // Registers (or replaces) a routine. Thread-safe; routines register at start-up and
    // tests register their own fakes.
    static void Register(const QString &className, const QString &methodName, Method method);
    static void Unregister(const QString &className, const QString &methodName);
    static bool Has(const QString &className, const QString &methodName);
};

} // namespace Harbek::Helper
