#pragma once

#include <QString>
#include <QVariant>

namespace Harbek::Helper {

struct ConvertHelper final
{
    // The integer written in `value`; 0 when it is absent, empty, non-numeric or out of range.
    static int ToInt(const QVariant &value);
    // true for "True", false for "False" (as the settings file writes them), else `fallback`.
    static bool ToBool(const QString &text, bool fallback);
};

} // namespace Harbek::Helper
