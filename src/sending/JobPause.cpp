/*
 * Keeps one mutex-guarded flag for the process; set() changes it and wakes the waiting threads.
 * The waits also watch the caller's stop token. Each reads its answer under the lock after waking.
 */
#include "sending/JobPause.h"

#include <condition_variable>
#include <mutex>

namespace JobPause {

namespace {

struct Gate
{
    std::mutex mutex;
    std::condition_variable_any wake;
    bool paused = false;
};

Gate &gate()
{
    static Gate g;
    return g;
}

void set(bool paused)
{
    Gate &g = gate();
    {
        const std::lock_guard lock(g.mutex);
        g.paused = paused;
    }
    g.wake.notify_all();
}

} // namespace

void request()
{
    set(true);
}

void release()
{
    set(false);
}

void reset()
{
    set(false);
}

bool requested()
{
    Gate &g = gate();
    const std::lock_guard lock(g.mutex);
    return g.paused;
}

Sleep sleep(const std::stop_token &stop, std::chrono::milliseconds length)
{
    Gate &g = gate();
    std::unique_lock lock(g.mutex);
    // Zero or less skips the wait, yet a stop or pause is still reported.
    if (length.count() > 0)
        g.wake.wait_for(lock, stop, length, [&g] { return g.paused; });
    // A stop outranks a pause when both are set.
    if (stop.stop_requested())
        return Sleep::Stopped;
    return g.paused ? Sleep::Paused : Sleep::Elapsed;
}

bool holdWhilePaused(const std::stop_token &stop)
{
    Gate &g = gate();
    std::unique_lock lock(g.mutex);
    g.wake.wait(lock, stop, [&g] { return !g.paused; });
    return !stop.stop_requested();
}

} // namespace JobPause
