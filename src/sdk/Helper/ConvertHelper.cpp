/*
 * Turns loosely typed values and setting texts into int and bool without reporting errors: what
 * does not fit becomes 0 or the caller's fallback, so a stored 0 and a failed conversion look the
 * same.
 */
#include "sdk/Helper/ConvertHelper.h"

#include <climits>

namespace Harbek::Helper {

int ConvertHelper::ToInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    int result = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
        return value.toInt();
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const qlonglong wide = value.toLongLong(&ok);
        // Range-checked before the cast, so 4294967297 gives 0 rather than a truncated 1.
        return ok && wide >= INT_MIN && wide <= INT_MAX ? static_cast<int>(wide) : 0;
    }
    default:
        // Text and doubles end here: " 42 " gives 42, but "4.5" gives 0.
        result = value.toString().trimmed().toInt(&ok);
        return ok ? result : 0;
    }
}

bool ConvertHelper::ToBool(const QString &text, bool fallback)
{
    if (text == QLatin1String("True"))
        return true;
    if (text == QLatin1String("False"))
        return false;
    return fallback;
}

} // namespace Harbek::Helper
