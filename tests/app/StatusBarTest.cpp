#include "app/Form1.h"
#include "sdk/Helper/Cancellation.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "support/FakeService.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using Harbek::Helper::Cancellation;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// A routine that holds its post until the test lets it go (or the job is stopped).
struct Gate
{
    std::mutex mutex;
    // The plain condition_variable has no wait that takes a stop token; this type does.
    std::condition_variable_any cv;
    bool open = false;
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    // Returns true once the gate is open and false when a stop was asked for first. The gate stays
    // open after release(), so a post that arrives later passes straight through.
    bool wait()
    {
        std::unique_lock lock(mutex);
        return cv.wait(lock, Cancellation::current(), [this] { return open; });
    }
};

// The type goes into the name as well: st_ok gives user_st_ok.
WebUserParam account(const QString &type)
{
    return { QStringLiteral("1"), QStringLiteral("user_") + type, QStringLiteral("pw"), type };
}

// Ids and titles count from 1, and n = 0 gives an empty list.
QList<WebDataParam> articles(int n)
{
    QList<WebDataParam> list;
    for (int i = 0; i < n; ++i)
        list.append({ QString::number(i + 1), QStringLiteral("文章%1").arg(i + 1), QStringLiteral("<p>正文</p>"), {} });
    return list;
}

} // namespace

Q_DECLARE_METATYPE(JobStatus::Counts)

class StatusBarTest final : public QObject
{
    Q_OBJECT
private slots:
    void describeShowsCountsElapsedAndTheWait()
    {
        const auto now = JobStatus::Clock::now();
        JobStatus::Snapshot s;
        QCOMPARE(JobStatus::describe(s, now), QStringLiteral("空闲：没有发送任务"));
        s.running = true;
        s.counts = { .total = 10, .planned = 6, .sent = 3, .failed = 1 };
        s.started = now - std::chrono::seconds(3723);
        QCOMPARE(JobStatus::describe(s, now), QStringLiteral("正在发送：4/10 篇，成功 3，失败 1，用时 01:02:03"));
        s.waitUntil = now + std::chrono::milliseconds(29'001); // a part second counts as a whole one
        QVERIFY(JobStatus::describe(s, now).endsWith(QStringLiteral("，等待中，还剩 30 秒")));
        s.paused = true; // a pause ends the wait: it says so instead of counting down
        QVERIFY(JobStatus::describe(s, now).endsWith(QStringLiteral("用时 01:02:03，已暂停")));
        s.paused = false;
        s.waitUntil = now - std::chrono::seconds(1); // a wait already over shows no countdown
        QVERIFY(!JobStatus::describe(s, now).contains(QStringLiteral("等待")));
        s.running = false;
        s.ranBefore = true;
        s.stopped = true;
        s.ended = s.started + std::chrono::seconds(59);
        QCOMPARE(JobStatus::describe(s, now),
            QStringLiteral("空闲。上次任务（已停止）：4/10 篇，成功 3，失败 1，用时 00:00:59"));
    }

    // The figures are the ledger's counts, in the page's words: unknown and skipped posts are
    // named apart from the failures, and a post left sending counts as unknown once the job
    // has ended (it was cut off mid-request), not while it runs (it is in flight).
    void describeNamesEveryState_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<JobStatus::Counts>("counts");
        QTest::addColumn<QString>("figures");
        const JobStatus::Counts mixed {
            .total = 9, .planned = 2, .sending = 1, .sent = 2, .failed = 1, .unknown = 1, .skipped = 2
        };
        QTest::newRow("running") << true << mixed << QStringLiteral("6/9 篇，成功 2，失败 1，结果不明 1，跳过 2，");
        QTest::newRow("ended") << false << mixed << QStringLiteral("6/9 篇，成功 2，失败 1，结果不明 2，跳过 2，");
        QTest::newRow("in flight only") << true
                                        << JobStatus::Counts { .total = 3, .planned = 1, .sending = 1, .sent = 1 }
                                        << QStringLiteral("1/3 篇，成功 1，失败 0，用时");
        QTest::newRow("skipped only") << false << JobStatus::Counts { .total = 2, .sent = 1, .skipped = 1 }
                                      << QStringLiteral("2/2 篇，成功 1，失败 0，跳过 1，");
    }
    void describeNamesEveryState()
    {
        QFETCH(bool, running);
        QFETCH(JobStatus::Counts, counts);
        QFETCH(QString, figures);
        JobStatus::Snapshot s;
        s.running = running;
        s.ranBefore = true;
        s.counts = counts;
        const QString text = JobStatus::describe(s, JobStatus::Clock::now());
        QVERIFY2(text.contains(QStringLiteral("：") + figures), qPrintable(text));
    }

    // Lanes wait each on their own thread: one lane ending its wait leaves another's shown.
    void aLaneEndingItsWaitLeavesTheOthersShown()
    {
        JobStatus status;
        status.begin(0, {});
        const auto before = JobStatus::Clock::now();
        // Two lanes alive at once (a thread's id may be reused once it has ended).
        std::promise<void> firstWaits, secondDone, release;
        std::shared_future<void> released = release.get_future().share();
        std::jthread first([&] {
            status.waitStarted(30);
            firstWaits.set_value();
            released.wait();
            status.waitEnded();
        });
        firstWaits.get_future().wait();
        std::jthread second([&] {
            status.waitStarted(600);
            status.waitEnded();
            secondDone.set_value();
            released.wait();
        });
        secondDone.get_future().wait();
        QVERIFY(status.snapshot().waitUntil >= before + std::chrono::seconds(30));
        QVERIFY(status.snapshot().waitUntil < before + std::chrono::seconds(60));
        status.waitStarted(10); // a third lane: the first end is shown
        QVERIFY(status.snapshot().waitUntil < before + std::chrono::seconds(30));
        status.waitEnded();
        QVERIFY(status.snapshot().waitUntil >= before + std::chrono::seconds(30));
        release.set_value();
        first.join();
        second.join();
        QVERIFY(status.snapshot().waitUntil == JobStatus::Clock::time_point {});
        status.end(false);
    }

    void statusBarFollowsARealJob()
    {
        TempDataFolder folder;
        Gate gate;
        const TestSupport::InstalledFake ok(QStringLiteral("st_ok"), [](const WebUserParam &, const WebDataParam &) {
            return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://ok.example/1"));
        });
        const TestSupport::InstalledFake fail(
            QStringLiteral("st_fail"), [](const WebUserParam &, const WebDataParam &) {
                return Harbek::WebSubmit::PostOutcome::failed(QStringLiteral("拒绝"));
            });
        const TestSupport::InstalledFake hold(
            QStringLiteral("st_hold"), [&gate](const WebUserParam &, const WebDataParam &) {
                gate.wait();
                return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://ok.example/2"));
            });
        Form1 window;
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setA2(0);
        ThreadRun::Send(storedAccounts({ account(QStringLiteral("st_ok")), account(QStringLiteral("st_fail")),
                            account(QStringLiteral("st_hold")) }),
            articles(3), 7);
        QTRY_VERIFY2(window.jobStatusLabel->text().startsWith(QStringLiteral("正在发送：2/3 篇，成功 1，失败 1")),
            qPrintable(window.jobStatusLabel->text()));
        gate.release();
        QTRY_VERIFY2(window.jobStatusLabel->text().startsWith(QStringLiteral("空闲。上次任务：3/3 篇，成功 2，失败 1")),
            qPrintable(window.jobStatusLabel->text()));

        // A wait in progress counts down; a stop leaves the stopped job's figures.
        GlobalConfig::config.setA2(30);
        ThreadRun::Send(storedAccounts({ account(QStringLiteral("st_ok")) }), articles(2), 7);
        QTRY_VERIFY2(window.jobStatusLabel->text().contains(QStringLiteral("等待中，还剩")),
            qPrintable(window.jobStatusLabel->text()));
        QVERIFY(window.jobStatusLabel->text().startsWith(QStringLiteral("正在发送：1/2 篇，成功 1，失败 0")));
        ThreadRun::Stop();
        QTRY_VERIFY2(window.jobStatusLabel->text().startsWith(QStringLiteral("空闲。上次任务（已停止）：1/2 篇")),
            qPrintable(window.jobStatusLabel->text()));

        QVERIFY(!window.jobs().isRunning());
    }
};

POSTLOOM_TEST(StatusBarTest)
#include "StatusBarTest.moc"
