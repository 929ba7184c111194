#pragma once

#include <QString>

namespace Harbek::Helper {

struct StringHelper final
{
    // The text between the first `start` and the first `end` after it; `fallback` when
    // either marker is missing (or a marker is empty).
    static QString GetCenterValue(
        const QString &text, const QString &start, const QString &end, const QString &fallback);
};

} // namespace Harbek::Helper
