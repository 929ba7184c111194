// The status bar and the send job page show the window's job with one set of figures, the
// ledger's counts of the job's posts, while the job runs (a post held at its service) and
// once it has ended: a pair skipped as sent before, and a post settled through its service's
// Find, count the same in both; the job's entry in the job list follows them too.

#include "HeldSites.h"

#include "app/Form1.h"
#include "jobs/UserControl_Jobs.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;

namespace {

struct Figures
{
    int done = -1;
    int total = -1;
    int sent = -1;
    int failed = -1;
    int unknown = -1;
    int skipped = -1;
    friend bool operator==(const Figures &, const Figures &) = default;
};

char *toString(const Figures &f)
{
    return qstrdup(QStringLiteral("%1/%2 成功 %3 失败 %4 不明 %5 跳过 %6")
                       .arg(f.done)
                       .arg(f.total)
                       .arg(f.sent)
                       .arg(f.failed)
                       .arg(f.unknown)
                       .arg(f.skipped)
                       .toUtf8()
                       .constData());
}

int capturedInt(const QRegularExpressionMatch &m, int group)
{
    return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt();
}

// The status bar names unknown and skipped posts only when there are some.
Figures ofStatusBar(const Form1 &window)
{
    static const QRegularExpression figures(
        QStringLiteral("(\\d+)/(\\d+) 篇，成功 (\\d+)，失败 (\\d+)(?:，结果不明 (\\d+))?(?:，跳过 (\\d+))?，用时"));
    const QRegularExpressionMatch m = figures.match(window.jobStatusLabel->text());
    if (!m.hasMatch())
        return {};
    return { capturedInt(m, 1), capturedInt(m, 2), capturedInt(m, 3), capturedInt(m, 4), capturedInt(m, 5),
        capturedInt(m, 6) };
}

Figures ofPage(const UserControl_Jobs &page)
{
    static const QRegularExpression figures(
        QStringLiteral("^成功 (\\d+)　失败 (\\d+)　结果不明 (\\d+)　跳过 (\\d+)　"));
    const QRegularExpressionMatch m = figures.match(page.label_Counts->text());
    if (!m.hasMatch())
        return {};
    return { page.progressBar1->value(), page.progressBar1->maximum(), capturedInt(m, 1), capturedInt(m, 2),
        capturedInt(m, 3), capturedInt(m, 4) };
}

// What the ledger holds now; a post left sending is in flight while the job runs.
Figures ofLedger(qint64 jobId, bool running)
{
    const JobStatus::Counts c = JobStatus::Counts::of(*Ledger::job(jobId));
    return { c.done(), c.total, c.sent, c.failed, c.unknownWhen(running), c.skipped };
}

// A data folder with the send settings of these tests: no waits, the rotating schedule (the
// k-th article goes to the account k mod n), no repeats, one sequence.
struct Folder
{
    TempDataFolder folder;
    Folder()
    {
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
        GlobalConfig::config.setLanes(false);
    }
};

bool jobRunning(const Form1 &window)
{
    return window.jobs().isRunning();
}

// The job's entry in the job list, "成功 N / 共 M 篇".
QString entrySays(const Figures &f)
{
    return QStringLiteral("成功 %1 / 共 %2 篇").arg(f.sent).arg(f.total);
}

} // namespace

class JobFiguresTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void cleanup() { Dialogs::clearShown(); }

    void aNewJobWithASkippedPair()
    {
        Folder folder;
        HeldSites sites;
        Form1 window;
        UserControl_Jobs &page = *window.userControl_Jobs1;
        const auto ok = HeldSites::account(QStringLiteral("held_ok"));
        const auto fail = HeldSites::account(QStringLiteral("held_fail"));
        const auto gate = HeldSites::account(QStringLiteral("held_gate"));
        const auto sentBefore = HeldSites::article(QStringLiteral("早已发布"));
        // An earlier job sent the pair that the next one plans skipped.
        QVERIFY(ThreadRun::Send({ ok }, { sentBefore }, 1));
        QTRY_VERIFY(!jobRunning(window));

        // One post sent, one refused, one held at its service, the pair sent before skipped.
        QVERIFY(ThreadRun::Send({ ok, fail, gate },
            { HeldSites::article(QStringLiteral("甲")), HeldSites::article(QStringLiteral("乙")),
                HeldSites::article(QStringLiteral("丙")), sentBefore },
            1));
        QTRY_VERIFY(sites.held());
        const qint64 job = window.jobs().snapshot().jobId;
        QVERIFY(job > 0);
        const Figures running = ofLedger(job, true);
        QCOMPARE(running, (Figures { 3, 4, 1, 1, 0, 1 }));
        QTRY_COMPARE(ofStatusBar(window), running);
        QTRY_COMPARE(page.shownJob(), job);
        QTRY_COMPARE(ofPage(page), running);
        QVERIFY2(page.label_Counts->text().contains(QStringLiteral("发送中 1")), qPrintable(page.label_Counts->text()));
        QTRY_VERIFY2(page.comboBox_Job->currentText().contains(entrySays(running)),
            qPrintable(page.comboBox_Job->currentText()));
        QVERIFY(page.comboBox_Job->currentText().contains(QStringLiteral("正在发送")));

        sites.open();
        QTRY_VERIFY(!jobRunning(window));
        const Figures ended = ofLedger(job, false);
        QCOMPARE(ended, (Figures { 4, 4, 2, 1, 0, 1 }));
        QTRY_COMPARE(ofStatusBar(window), ended);
        QVERIFY(window.jobStatusLabel->text().startsWith(QStringLiteral("空闲。上次任务：")));
        QTRY_COMPARE(ofPage(page), ended);
        QTRY_VERIFY2(
            page.comboBox_Job->currentText().contains(entrySays(ended)), qPrintable(page.comboBox_Job->currentText()));
        QVERIFY(page.comboBox_Job->currentText().contains(QStringLiteral("已完成")));
    }

    // A retry from the page: the post whose fate was open is found on its service and counts
    // as sent in both places at once, before the failed post, sent again, is through.
    void aRetryWithAPostSettledThroughFind()
    {
        Folder folder;
        HeldSites sites;
        Form1 window;
        UserControl_Jobs &page = *window.userControl_Jobs1;
        const auto find = HeldSites::account(QStringLiteral("held_find"));
        const auto gate = HeldSites::account(QStringLiteral("held_gate"));
        const auto first = HeldSites::article(QStringLiteral("中断时发出"));
        const auto second = HeldSites::article(QStringLiteral("曾被拒绝"));
        const auto third = HeldSites::article(QStringLiteral("早已发布"));
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"),
            { { find.UserId.toLongLong(), find.UserName, find.WebType, first.DataId.toLongLong(), first.DataTile, {} },
                { gate.UserId.toLongLong(), gate.UserName, gate.WebType, second.DataId.toLongLong(), second.DataTile,
                    {} },
                { gate.UserId.toLongLong(), gate.UserName, gate.WebType, third.DataId.toLongLong(), third.DataTile,
                    Ledger::AlreadySent } });
        const QList<Ledger::Post> posts = Ledger::posts(job);
        Ledger::markSending(posts[0].id, posts[0].title, QString());
        Ledger::markState(posts[0].id, Ledger::State::Unknown, QStringLiteral("没有回应"));
        Ledger::markState(posts[1].id, Ledger::State::Failed, QStringLiteral("拒绝"));
        Ledger::setJobState(job, Ledger::JobState::Stopped);

        page.GetRun();
        QCOMPARE(page.shownJob(), job);
        page.button_Retry->click();
        QTRY_VERIFY(sites.held());
        const Figures running = ofLedger(job, true);
        QCOMPARE(running, (Figures { 2, 3, 1, 0, 0, 1 }));
        QCOMPARE(sites.finds(), 1);
        QTRY_COMPARE(ofStatusBar(window), running);
        QTRY_COMPARE(ofPage(page), running);
        QTRY_VERIFY2(page.comboBox_Job->currentText().contains(entrySays(running)),
            qPrintable(page.comboBox_Job->currentText()));

        sites.open();
        QTRY_VERIFY(!jobRunning(window));
        const Figures ended = ofLedger(job, false);
        QCOMPARE(ended, (Figures { 3, 3, 2, 0, 0, 1 }));
        QTRY_COMPARE(ofStatusBar(window), ended);
        QTRY_COMPARE(ofPage(page), ended);
        QTRY_VERIFY(!page.awaitsLaunchedJob());
        QCoreApplication::processEvents();
        QVERIFY(Dialogs::shown().isEmpty()); // nothing stayed unknown: nothing to ask
    }
};

POSTLOOM_TEST(JobFiguresTest)
#include "JobFiguresTest.moc"
