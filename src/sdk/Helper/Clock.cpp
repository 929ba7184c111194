#include "sdk/Helper/Clock.h"

#include "sdk/Helper/Cancellation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Harbek::Helper {

namespace {

class SystemClock final : public Clock
{
protected:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    bool wait(std::chrono::milliseconds length) override
    {
        // Nothing notifies this variable: only the stop token's callback wakes it early.
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, Cancellation::current(), length, [] { return false; });
        return !Cancellation::stopRequested();
    }
};

SystemClock g_system;
std::atomic<Clock *> g_instance { nullptr };

Clock &instance()
{
    Clock *clock = g_instance.load(std::memory_order_acquire);
    return clock ? *clock : g_system;
}

} // namespace

Clock::~Clock() = default;

QDateTime Clock::currentDateTimeUtc()
{
    return instance().now();
}

bool Clock::sleep(std::chrono::milliseconds length)
{
    if (Cancellation::stopRequested())
        return false;
    return instance().wait(length);
}

Clock *Clock::setInstance(Clock *clock)
{
    return g_instance.exchange(clock, std::memory_order_acq_rel);
}

} // namespace Harbek::Helper
