// Two send jobs in one process, each on a controller of its own (as several owners will run
// them side by side): one job's pause holds that job alone, a stop ends that job alone, and
// each controller reports the figures of its own job.

#include "JobPageSupport.h"

#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

class TwoJobsTest final : public QObject
{
    Q_OBJECT

private slots:
    void eachControllerKeepsItsOwnPauseAndStatus()
    {
        TempDataFolder folder;
        QTemporaryDir otherFolder; // the data folder's job lock admits one job per folder
        QVERIFY(otherFolder.isValid());
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(600); // ten minutes after each post: only a pause or a stop cuts it
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
        GlobalConfig::config.setLanes(false);
        GateSite gate;
        gate.let(100);

        SendJobController first;
        SendJobController second;
        QVERIFY(first.start(SendJobController::newRequest(
            JobPageSupport::gateAccounts(1), JobPageSupport::articles(3, QStringLiteral("甲")))));
        SendJobRequest other = SendJobController::newRequest(JobPageSupport::gateAccounts(1, QStringLiteral("gate2")),
            JobPageSupport::articles(2, QStringLiteral("乙")));
        other.dataFolder = otherFolder.path();
        QVERIFY(second.start(std::move(other)));

        // Each has sent its first post and waits; each status is its own job's.
        const auto waiting
            = [](const SendJobController &jobs) { return jobs.snapshot().waitUntil > JobStatus::Clock::now(); };
        QTRY_VERIFY(waiting(first) && waiting(second));
        QTRY_COMPARE(first.snapshot().counts.sent, 1);
        QTRY_COMPARE(second.snapshot().counts.sent, 1);
        const qint64 firstJob = first.snapshot().jobId;
        const qint64 secondJob = second.snapshot().jobId;
        QVERIFY(firstJob > 0 && secondJob > 0 && firstJob != secondJob);
        QCOMPARE(first.snapshot().counts.total, 3);
        QCOMPARE(second.snapshot().counts.total, 2);

        // The first's pause cuts its wait and holds it; the second keeps waiting, unpaused.
        first.pause().request();
        QTRY_VERIFY(first.snapshot().paused);
        QVERIFY(!second.pause().requested());
        QVERIFY(!second.snapshot().paused);
        QVERIFY(waiting(second));

        // The second's own pause and release cut its wait: it sends its next post while the
        // first still holds.
        second.pause().request();
        QTRY_VERIFY(second.snapshot().paused);
        second.pause().release();
        QTRY_COMPARE(second.snapshot().counts.sent, 2);
        QTRY_VERIFY(waiting(second)); // the wait after its last post
        QVERIFY(first.snapshot().paused);
        QVERIFY(first.pause().requested());
        QCOMPARE(first.snapshot().counts.sent, 1);
        QCOMPARE(Ledger::job(firstJob)->sent, 1);
        QCOMPARE(Ledger::job(secondJob)->sent, 2);

        // A stop ends the one it is asked of.
        first.stop();
        QVERIFY(!first.isRunning());
        QVERIFY(second.isRunning());
        QVERIFY(first.snapshot().stopped);
        QVERIFY(second.snapshot().running);
        second.stop();
        QCOMPARE(first.lastResult().jobId, firstJob);
        QCOMPARE(first.lastResult().sent, 1);
        QCOMPARE(first.lastResult().planned, 2);
        QCOMPARE(second.lastResult().jobId, secondJob);
        QCOMPARE(second.lastResult().sent, 2);
        QCOMPARE(second.lastResult().planned, 0);
    }
};

POSTLOOM_TEST(TwoJobsTest)
#include "TwoJobsTest.moc"
