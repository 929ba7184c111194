#pragma once

#include "storage/Ledger.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <mutex>

// A summary of the send job for the operator to see at a glance: the job's posts as the
// ledger counts them (done of total, sent, failed, unknown, skipped), elapsed time and the
// wait in progress. The job's thread reports to it; views read a snapshot when `changed`
// arrives (queued to their thread) or on a timer. The status bar and the send job page show
// the window's running job from the same snapshot, so they never disagree; the log stays the
// full record.
class JobStatus final : public QObject
{
    Q_OBJECT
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

    static JobStatus *instance();
    static Snapshot snapshot();

    // Reported by the job's thread, or by its lanes' threads (each wait is the calling
    // thread's own).
    static void begin(qint64 jobId, const Counts &counts);
    // The job's posts as the ledger counts them now. The job reads them after its posts
    // change (see SendJob), never from a tally of its own.
    static void counted(const Counts &counts);
    static void waitStarted(int seconds);
    static void waitEnded();
    static void setPaused(bool paused);
    static void end(bool stopped);

    // The status text of a snapshot at a moment, as the status bar shows it.
    static QString describe(const Snapshot &s, Clock::time_point now);

signals:
    void changed();

private:
    JobStatus() = default;
    static void update(const std::function<void(Snapshot &)> &change);
};
