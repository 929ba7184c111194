// Closing the main window while its send job runs asks first: 取消 keeps the window and the
// job going; 停止并退出 stops the job (its post held at the service is not lost: still to
// send) and closes, with a log line saying the closing stopped it. With no job running the
// window closes without a question.

#include "HeldSites.h"

#include "accounts/UserControl_Users.h"
#include "app/Form1.h"
#include "jobs/UserControl_Jobs.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Log/ReLog.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::ConfigFrm::Dialogs;

namespace {

bool jobRunning(const Form1 &window)
{
    return window.jobs().isRunning();
}

int linesWith(const QString &text)
{
    int n = 0;
    for (const auto &entry : Harbek::Log::ReLog::Backlog())
        n += entry.line.contains(text) ? 1 : 0;
    return n;
}

enum class Job { None, Held };

} // namespace

Q_DECLARE_METATYPE(Job)

class CloseDuringJobTest final : public QObject
{
    Q_OBJECT

private slots:
    // A window that closes keeps its size and layout in the user's settings; the shared test
    // main gives each test process a settings folder of its own.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void cleanup() { Dialogs::clearShown(); }

    void closingAsksFirst_data()
    {
        QTest::addColumn<Job>("job");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("questions");
        QTest::newRow("no job: no question") << Job::None << int(QMessageBox::Cancel) << true << 0;
        QTest::newRow("取消") << Job::Held << int(QMessageBox::Cancel) << false << 1;
        QTest::newRow("停止并退出") << Job::Held << int(QMessageBox::Yes) << true << 1;
    }
    void closingAsksFirst()
    {
        QFETCH(Job, job);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, questions);
        TempDataFolder folder;
        HeldSites sites;
        Form1 window;
        window.show();
        QTRY_VERIFY(window.startedUp()); // the settings are read: these tests' come after
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        qint64 jobId = 0;
        if (job == Job::Held) {
            QVERIFY(ThreadRun::Send({ HeldSites::account(QStringLiteral("held_gate")) },
                { HeldSites::article(QStringLiteral("发到一半")) }, 1));
            QTRY_VERIFY(sites.held());
            jobId = window.jobs().snapshot().jobId;
            QVERIFY(jobId > 0);
        }
        const QString stoppedByClosing = QStringLiteral("关闭窗口：停止发送任务 %1").arg(jobId);
        const int before = linesWith(stoppedByClosing);

        Dialogs::setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(window.close(), closes);
        QCOMPARE(window.isVisible(), !closes);
        QCOMPARE(Dialogs::shown().size(), qsizetype(questions));
        if (questions > 0) {
            const Dialogs::Shown &box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Question);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::Cancel);
            QVERIFY2(box.text.startsWith(QStringLiteral("发送任务 %1 正在运行（已完成 0 / 1 篇）").arg(jobId)),
                qPrintable(box.text));
        }
        if (job == Job::None)
            return;

        // 取消: the job goes on. 停止并退出: it has ended by the time the window closes.
        QCOMPARE(jobRunning(window), !closes);
        QCOMPARE(linesWith(stoppedByClosing) - before, closes ? 1 : 0);
        if (!closes) {
            sites.open();
            QTRY_VERIFY(!jobRunning(window));
            QCOMPARE(Ledger::job(jobId)->state, Ledger::JobState::Finished);
            return;
        }
        const std::optional<Ledger::Job> stopped = Ledger::job(jobId);
        QCOMPARE(stopped->state, Ledger::JobState::Stopped);
        QCOMPARE(stopped->planned, 1); // the held post never went out: it is still to send
        QCOMPARE(stopped->sent, 0);
        QVERIFY(window.jobs().snapshot().stopped);
    }

    // A window that goes without being closed (the application quits under it) still ends
    // its job first: stopped and joined before the pages it was given to go, and ThreadRun
    // no longer reaches it.
    void theWindowStopsItsJobBeforeThePagesGo()
    {
        TempDataFolder folder;
        HeldSites sites;
        auto *window = new Form1;
        window->show();
        QTRY_VERIFY(window->startedUp());
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        QCOMPARE(ThreadRun::controller(), &window->jobs());
        QVERIFY(ThreadRun::Send({ HeldSites::account(QStringLiteral("held_gate")) },
            { HeldSites::article(QStringLiteral("发到一半")) }, 1));
        QTRY_VERIFY(sites.held());
        const qint64 jobId = window->jobs().snapshot().jobId;
        QVERIFY(jobId > 0);

        // What the ledger says of the job at the moment each page goes.
        QStringList statesWhenPagesWent;
        const auto record = [&statesWhenPagesWent, jobId] { statesWhenPagesWent << Ledger::job(jobId)->state; };
        connect(window->userControl_Users1, &QObject::destroyed, this, record);
        connect(window->userControl_Jobs1, &QObject::destroyed, this, record);
        delete window;

        QCOMPARE(statesWhenPagesWent, QStringList({ Ledger::JobState::Stopped, Ledger::JobState::Stopped }));
        QVERIFY(!sites.held());
        QCOMPARE(Ledger::job(jobId)->planned, 1); // the held post never went out
        QVERIFY(!ThreadRun::controller());
        QVERIFY(!ThreadRun::Send(
            { HeldSites::account(QStringLiteral("held_ok")) }, { HeldSites::article(QStringLiteral("无人发送")) }, 1));
        QCOMPARE(Ledger::jobs().size(), qsizetype(1));
    }
};

POSTLOOM_TEST(CloseDuringJobTest)
#include "CloseDuringJobTest.moc"
