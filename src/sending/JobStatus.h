#pragma once

#include <QObject>

#include <chrono>
#include <mutex>

// A summary of the send job for the operator to see at a glance: posts done of total,
// successes, failures, elapsed time and the wait in progress. The job's thread reports to
// it; views read a snapshot when `changed` arrives (queued to their thread) or on a timer.
// The log stays the full record.
class JobStatus final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    struct Snapshot
    {
        bool running = false;
        bool ranBefore = false; // a job has ended since start-up (its figures are shown)
        bool stopped = false; // the last job was stopped before its end
        bool paused = false; // held by the operator's pause
        qint64 jobId = 0; // the ledger's job, 0 when none has run
        int total = 0;
        int done = 0;
        int successes = 0;
        int failures = 0;
        Clock::time_point started {};
        Clock::time_point ended {};
        Clock::time_point waitUntil {}; // the end of the wait in progress; epoch when none
    };

    static JobStatus *instance();
    static Snapshot snapshot();

    // Reported by the job's thread, or by its lanes' threads (each wait is the calling
    // thread's own).
    static void begin(int total, qint64 jobId = 0);
    static void postFinished(bool success);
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
