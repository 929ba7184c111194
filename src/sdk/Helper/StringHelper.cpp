/*
 * Cuts out the text between two markers, or returns the caller's fallback.
 */
#include "sdk/Helper/StringHelper.h"

namespace Harbek::Helper {

QString StringHelper::GetCenterValue(
    const QString &text, const QString &start, const QString &end, const QString &fallback)
{
    if (start.isEmpty() || end.isEmpty())
        return fallback;
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return fallback;
    const qsizetype valueStart = from + start.size();
    // Searched from `valueStart`, so an `end` standing before or inside `start` is passed over.
    const qsizetype to = text.indexOf(end, valueStart);
    if (to < 0)
        return fallback;
    return text.mid(valueStart, to - valueStart);
}

} // namespace Harbek::Helper
