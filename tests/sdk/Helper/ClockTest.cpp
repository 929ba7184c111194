// Helper::Clock: the system clock's wait ends at the job's stop, whether the stop came before
// the wait or during it; a test's clock returns from a wait at once, moved on by its length,
// stays where it was when the wait is stopped, and gives the system clock back when it ends.

#include "sdk/Helper/Clock.h"
#include "sdk/Helper/Cancellation.h"
#include "support/ManualClock.h"
#include "support/TestRegistry.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

#include <atomic>
#include <future>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Clock;

class ClockTest final : public QObject
{
    Q_OBJECT

private slots:
    void systemClockWaitEndsAtTheStop_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("stopped before the wait") << true;
        QTest::newRow("stopped while it waits") << false;
    }
    void systemClockWaitEndsAtTheStop()
    {
        QFETCH(bool, stopFirst);
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        std::atomic_bool waiting = false;
        std::atomic_int passed = -1;
        // A wait that ran its length would outlast the test many times over.
        Doubles::WorkerRun run([&] {
            goSignal.wait();
            waiting = true;
            passed = Clock::sleep(std::chrono::minutes(1)) ? 1 : 0;
        });
        if (stopFirst) {
            run.requestStop();
            go.set_value();
        } else {
            go.set_value();
            QTRY_VERIFY(waiting.load());
            run.requestStop();
        }
        QTRY_VERIFY(run.waitFinished(std::chrono::milliseconds(0)));
        QCOMPARE(passed.load(), 0);
    }

    void testClockMovesOnlyByItsWaits()
    {
        const QDateTime start = QDateTime::currentDateTimeUtc();
        {
            TestSupport::ManualClock clock;
            QVERIFY(Clock::sleep(std::chrono::hours(2)));
            QCOMPARE(clock.waited(), std::chrono::milliseconds(std::chrono::hours(2)));
            QVERIFY(Clock::currentDateTimeUtc() >= start.addSecs(2 * 3600));

            std::stop_source stop;
            stop.request_stop();
            const Cancellation::Scope stopped(stop.get_token());
            QVERIFY(!Clock::sleep(std::chrono::hours(1)));
            QCOMPARE(clock.waited(), std::chrono::milliseconds(std::chrono::hours(2)));
        }
        // The system clock again: the two hours waited on the test's clock are gone.
        QVERIFY(Clock::currentDateTimeUtc() < start.addSecs(3600));
    }
};

POSTLOOM_TEST(ClockTest)
#include "ClockTest.moc"
