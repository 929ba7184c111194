#pragma once

#include <QString>

namespace Harbek::Helper {

struct TimeHelper final
{
    // Seconds since 1970-01-01 UTC, as decimal text.
    static QString UnixTime();
};

} // namespace Harbek::Helper
