#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

// The operator's pause of one send job (each SendJobController holds its own, so pausing one
// job never holds another). The owner asks for it (request) and lifts it (release) on its
// thread; the job's threads see it between posts: the post under way is finished, a wait in
// progress ends at once, and the job then holds until it is released or stopped. A new job
// starts released. Every member is safe to call from any thread.
class JobPause final
{
public:
    JobPause() = default;
    JobPause(const JobPause &) = delete;
    JobPause &operator=(const JobPause &) = delete;

    void request();
    void release();
    bool requested() const;

    // Job side. Called when a job starts: a pause asked of the last job does not carry over.
    void reset();

    enum class Sleep { Elapsed, Paused, Stopped };
    // Waits `length` unless a stop or a pause comes first (both cut it at once).
    Sleep sleep(const std::stop_token &stop, std::chrono::milliseconds length);
    // Holds while a pause is asked for; false when the job was stopped meanwhile.
    bool holdWhilePaused(const std::stop_token &stop);

private:
    void set(bool paused);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_paused = false;
};
