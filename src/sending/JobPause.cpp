#include "sending/JobPause.h"

void JobPause::set(bool paused)
{
    {
        const std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

void JobPause::request()
{
    set(true);
}

void JobPause::release()
{
    set(false);
}

void JobPause::reset()
{
    set(false);
}

bool JobPause::requested() const
{
    const std::lock_guard lock(m_mutex);
    return m_paused;
}

JobPause::Sleep JobPause::sleep(const std::stop_token &stop, std::chrono::milliseconds length)
{
    std::unique_lock lock(m_mutex);
    if (length.count() > 0)
        m_wake.wait_for(lock, stop, length, [this] { return m_paused; });
    if (stop.stop_requested())
        return Sleep::Stopped;
    return m_paused ? Sleep::Paused : Sleep::Elapsed;
}

bool JobPause::holdWhilePaused(const std::stop_token &stop)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, stop, [this] { return !m_paused; });
    return !stop.stop_requested();
}
