#pragma once

#include "sending/JobPause.h"
#include "sending/JobStatus.h"
#include "sending/SendJob.h"
#include "state/JobThread.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class JobLock;

// One send job at a time, owned by whoever shows or waits for it (the main window, a command
// of the command line), never a process-wide global: two controllers in one process run two
// jobs with their own thread, pause and status. It lives on its owner's thread; start, launch,
// stop and wait are called there, and its signals arrive there (queued from the job's
// threads). The owner stops and joins it before anything the job's reports reach goes away;
// the destructor does the same as a last resort.
//
// The job body is SendJob::run with this controller passed in: the job takes its pause from
// pause() and reports its waits, pause and counts to status().
class SendJobController final : public QObject
{
    Q_OBJECT
public:
    // What runs on the job's thread once the data folder's lock is held. Tests put their own
    // (one that only waits for a stop); the default is SendJob::run.
    using JobBody = std::function<SendJobResult(const std::stop_token &, const SendJobRequest &, SendJobController &)>;

    explicit SendJobController(QObject *parent = nullptr);
    SendJobController(JobBody body, QObject *parent = nullptr);
    ~SendJobController() override; // stop(): a job still running is asked to end and waited for

    // The request a new job over the two lists makes (passwords dropped, repeats, lanes and
    // unhealthy accounts as the settings say, a random seed, the data folder), for a caller
    // that sets more of it before start.
    static SendJobRequest newRequest(
        QList<Harbek::WebSubmit::WebUserParam> UserList, QList<Harbek::WebSubmit::WebDataParam> DataList);
    // The requests that resume a job the ledger holds, or retry its failed posts (and, with
    // includeUnknown, the ones still unknown after settling).
    static SendJobRequest resumeRequest(qint64 jobId);
    static SendJobRequest retryRequest(qint64 jobId, bool includeUnknown);

    // Starts `request` on a new thread with the data folder's lock taken here first. When
    // another process holds it, nothing starts: false, with the reason logged
    // (SendLabel::JobRefused) and in `refusal`. A job of this controller still running is
    // stopped and waited for first, so this controller never runs two.
    bool start(SendJobRequest request, QString *refusal = nullptr);
    // Starts `request` on a new thread that takes the data folder's lock itself, and returns
    // at once without a write to disk (taking the lock syncs its file): the window's thread
    // never waits for one. A refused lock ends the thread before anything starts: the reason
    // is logged with SendLabel::JobRefused and lastResult() holds it (started false, error
    // the reason, jobId the request's for a resume or retry). A job still running is stopped
    // and waited for first, as for start.
    void launch(SendJobRequest request);

    // Asks a running job to end and waits until its thread has ended: a wait is cut short,
    // a transfer in progress is aborted (the HTTP layer reads the job's stop request), and
    // the post under way is abandoned: not recorded, not counted, no outcome line, no end
    // line. Does nothing when no job runs. Any failure while stopping is ignored.
    void stop();
    // Waits until the job's thread has ended, without asking it to (returns at once when
    // none runs).
    void wait();

    // A job of this controller has not ended yet (its result is not kept yet). Any thread.
    bool isRunning() const;
    // How many jobs this controller has started (a refused launch counts: its thread ran).
    int jobsStarted() const { return m_started; }
    // How the job started last ended (empty until one has). Any thread.
    SendJobResult lastResult() const;

    // The job's pause (request/release on the owner's thread; the job holds on it).
    JobPause &pause() { return m_pause; }
    // The job's status, as the job reports it; snapshot() is safe from any thread.
    JobStatus &status() { return m_status; }
    JobStatus::Snapshot snapshot() const { return m_status.snapshot(); }

signals:
    // The status changed (several changes in a row may arrive as one). On the owner's thread.
    void statusChanged();
    // The job's thread has ended; lastResult() holds how. On the owner's thread.
    void jobEnded();

private:
    void startThread(SendJobRequest request, std::shared_ptr<JobLock> lock);
    void notifyChanged();
    void keepResult(SendJobResult result);

    JobBody m_body;
    JobPause m_pause;
    JobStatus m_status;
    std::atomic_bool m_changePending { false }; // a statusChanged is queued and not yet sent
    mutable std::mutex m_resultMutex;
    SendJobResult m_lastResult;
    int m_started = 0;
    std::atomic_bool m_running { false }; // false once the job's result is kept
    std::unique_ptr<JobThread> m_thread; // last: ended (in the destructor) before the rest goes
};
