/*
 * Installs itself through Clock::setInstance and keeps the clock that returned, so nested clocks
 * must be destroyed in reverse order; wait() merely adds to the atomic offset now() reads.
 */
#include "support/ManualClock.h"

#include "sdk/Helper/Cancellation.h"

namespace TestSupport {

ManualClock::ManualClock()
    : m_replaced(Harbek::Helper::Clock::setInstance(this))
{ }

ManualClock::~ManualClock()
{
    Harbek::Helper::Clock::setInstance(m_replaced);
}

QDateTime ManualClock::now() const
{
    return QDateTime::currentDateTimeUtc().addMSecs(m_waitedMs.load());
}

bool ManualClock::wait(std::chrono::milliseconds length)
{
    if (Harbek::Helper::Cancellation::stopRequested())
        return false;
    m_waitedMs += length.count();
    return true;
}

} // namespace TestSupport
