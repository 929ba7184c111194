// What an owner relies on from its send job controller: its signals come on the owner's
// thread, the end only once the job's result is kept and the controller says it no longer
// runs; a refused lock ends a launch with the reason kept; a new start waits for the job
// still running; the destructor stops and joins a job left running.

#include "sending/SendJobController.h"
#include "sending/JobLock.h"
#include "state/GlobalConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

SendJobRequest requestOf(qint64 jobId)
{
    SendJobRequest request;
    request.kind = SendJobRequest::Kind::Resume;
    request.jobId = jobId;
    request.dataFolder = GlobalConfig::dataFolder();
    return request;
}

// A job body that reports a job, holds until it is stopped or let go, and ends with a result
// that names the job.
struct HeldBody
{
    std::mutex mutex;
    std::condition_variable_any wake;
    bool go = false;
    std::atomic_int runs { 0 };
    std::atomic_bool overlapped { false };
    std::atomic_int inside { 0 };

    SendJobController::JobBody body()
    {
        return [this](const std::stop_token &stop, const SendJobRequest &request, SendJobController &controller) {
            if (inside.fetch_add(1) > 0)
                overlapped = true;
            ++runs;
            controller.status().begin(request.jobId, JobStatus::Counts { .total = 3, .planned = 3 });
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, stop, [this] { return go; });
            }
            controller.status().end(stop.stop_requested());
            SendJobResult result;
            result.jobId = request.jobId;
            result.started = true;
            result.stopped = stop.stop_requested();
            inside.fetch_sub(1);
            return result;
        };
    }
    void letGo()
    {
        {
            const std::lock_guard lock(mutex);
            go = true;
        }
        wake.notify_all();
    }
};

} // namespace

class SendJobControllerTest final : public QObject
{
    Q_OBJECT

private slots:
    void signalsComeOnTheOwnersThreadAndTheEndAfterTheResult()
    {
        TempDataFolder folder;
        HeldBody held;
        SendJobController jobs(held.body());
        QThread *owner = QThread::currentThread();
        bool statusOnOwner = true;
        int statusSignals = 0;
        connect(&jobs, &SendJobController::statusChanged, this, [&] {
            statusOnOwner = statusOnOwner && QThread::currentThread() == owner;
            ++statusSignals;
        });
        struct AtEnd
        {
            bool onOwner = false;
            bool running = true;
            qint64 resultJob = 0;
            bool snapshotRunning = true;
        };
        std::optional<AtEnd> atEnd;
        connect(&jobs, &SendJobController::jobEnded, this, [&] {
            atEnd = AtEnd { QThread::currentThread() == owner, jobs.isRunning(), jobs.lastResult().jobId,
                jobs.snapshot().running };
        });

        jobs.launch(requestOf(41));
        QVERIFY(jobs.isRunning());
        QCOMPARE(jobs.jobsStarted(), 1);
        QTRY_VERIFY(jobs.snapshot().running);
        QTRY_VERIFY(statusSignals > 0);
        QCOMPARE(jobs.snapshot().jobId, qint64(41));
        QVERIFY(!atEnd);

        held.letGo();
        QTRY_VERIFY(atEnd.has_value());
        QVERIFY(statusOnOwner);
        QVERIFY(atEnd->onOwner);
        QVERIFY(!atEnd->running);
        QCOMPARE(atEnd->resultJob, qint64(41));
        QVERIFY(!atEnd->snapshotRunning);
        QVERIFY(!jobs.lastResult().stopped);
    }

    void aRefusedLaunchKeepsTheReason()
    {
        TempDataFolder folder;
        QString refusal;
        const std::unique_ptr<JobLock> held = JobLock::acquire(GlobalConfig::dataFolder(), &refusal);
        QVERIFY(held);
        HeldBody body;
        SendJobController jobs(body.body());
        QSignalSpy ended(&jobs, &SendJobController::jobEnded);
        jobs.launch(requestOf(7));
        QTRY_COMPARE(ended.count(), 1);
        QVERIFY(!jobs.isRunning());
        QCOMPARE(body.runs.load(), 0); // nothing ran without the lock
        const SendJobResult result = jobs.lastResult();
        QVERIFY(!result.started);
        QCOMPARE(result.jobId, qint64(7));
        QVERIFY(result.error.contains(QString::number(QCoreApplication::applicationPid())));
        QVERIFY(!jobs.start(requestOf(8), &refusal));
        QVERIFY(refusal.contains(QString::number(QCoreApplication::applicationPid())));
    }

    void aStartStopsTheJobStillRunningFirst()
    {
        TempDataFolder folder;
        HeldBody held;
        SendJobController jobs(held.body());
        QVERIFY(jobs.start(requestOf(1)));
        QTRY_VERIFY(jobs.snapshot().running);
        QVERIFY(jobs.start(requestOf(2))); // the first is stopped and joined, then the second runs
        QTRY_COMPARE(jobs.snapshot().jobId, qint64(2));
        QVERIFY(!held.overlapped);
        QCOMPARE(jobs.jobsStarted(), 2);
        QCOMPARE(held.runs.load(), 2);
        jobs.stop();
        QVERIFY(!jobs.isRunning());
        QVERIFY(jobs.lastResult().stopped);
        QCOMPARE(jobs.lastResult().jobId, qint64(2));
        jobs.stop(); // nothing runs: nothing to do
        QCOMPARE(jobs.jobsStarted(), 2);
    }

    void theDestructorStopsAndJoinsItsJob()
    {
        TempDataFolder folder;
        HeldBody held;
        {
            SendJobController jobs(held.body());
            QVERIFY(jobs.start(requestOf(5)));
            QTRY_COMPARE(held.inside.load(), 1);
        }
        QCOMPARE(held.inside.load(), 0); // the body had returned before the controller went
        // Its lock went with it: the data folder takes the next job.
        QString refusal;
        QVERIFY(JobLock::acquire(GlobalConfig::dataFolder(), &refusal));
    }
};

POSTLOOM_TEST(SendJobControllerTest)
#include "SendJobControllerTest.moc"
