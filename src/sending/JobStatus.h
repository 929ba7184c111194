#pragma once

#include "storage/Ledger.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// A summary of one send job for the operator to see at a glance: the job's posts as the
// ledger counts them (done of total, sent, failed, unknown, skipped), elapsed time and the
// wait in progress. Each SendJobController holds its own; the job it runs reports to it from
// the job's threads, and views read a snapshot when the controller says it changed (queued to
// their thread) or on a timer. The status bar and the send job page show the window's running
// job from the same snapshot, so they never disagree; the log stays the full record. Every
// member is safe to call from any thread.
class JobStatus final
{
public:
    using Clock = std::chrono::steady_clock;

    // A job's posts by state, as the ledger holds them.
    struct Counts
    {
        int total = 0;
        int planned = 0;
        int sending = 0;
        int sent = 0;
        int failed = 0;
        int unknown = 0;
        int skipped = 0;

        static Counts of(const Ledger::Job &job);
        // Posts whose fate is known or set aside: neither still to send nor in flight.
        int done() const { return total - planned - sending; }
        // Posts whose fate the operator cannot know yet. While the job runs, a post marked
        // sending is in flight; once it has ended, one left so was cut off mid-request.
        int unknownWhen(bool running) const { return unknown + (running ? 0 : sending); }
        friend bool operator==(const Counts &, const Counts &) = default;
    };

    struct Snapshot
    {
        bool running = false;
        bool ranBefore = false; // a job has ended since start-up (its figures are shown)
        bool stopped = false; // the last job was stopped before its end
        bool paused = false; // held by the operator's pause
        qint64 jobId = 0; // the ledger's job, 0 when none has run
        Counts counts; // the job's posts, as last read from the ledger
        Clock::time_point started {};
        Clock::time_point ended {};
        Clock::time_point waitUntil {}; // the end of the wait in progress; epoch when none
    };

    // `changed` is called after every change, on the thread that made it, outside the lock
    // (the controller turns it into a signal queued to its owner's thread). May be empty.
    explicit JobStatus(std::function<void()> changed = {});
    JobStatus(const JobStatus &) = delete;
    JobStatus &operator=(const JobStatus &) = delete;

    Snapshot snapshot() const;

    // Reported by the job's thread, or by its lanes' threads (each wait is the calling
    // thread's own).
    void begin(qint64 jobId, const Counts &counts);
    // The job's posts as the ledger counts them now. The job reads them after its posts
    // change (see SendJob), never from a tally of its own.
    void counted(const Counts &counts);
    void waitStarted(int seconds);
    void waitEnded();
    void setPaused(bool paused);
    void end(bool stopped);

    // The status text of a snapshot at a moment, as the status bar shows it.
    static QString describe(const Snapshot &s, Clock::time_point now);

private:
    void update(const std::function<void(Snapshot &)> &change);
    Clock::time_point firstWaitEnd() const; // caller holds m_mutex

    const std::function<void()> m_changed;
    mutable std::mutex m_mutex;
    Snapshot m_state;
    // The end of each lane's wait in progress (one entry in a single sequence): the status
    // shows the one that ends first, and a lane that stops waiting does not hide another's.
    std::map<std::thread::id, Clock::time_point> m_waits;
};
