// The send job page over the ledger: a finished job's rows, filter, counts, tips and export;
// a job running through a gated routine, whose rows and counts change live without the list
// being reset; pause (which cuts a wait), continue, stop and resume from the page; a retry of
// the failed posts; and addresses opened only when they are web pages.

#include "JobPageSupport.h"

#include "jobs/PostListModel.h"
#include "jobs/UserControl_Jobs.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sending/JobLock.h"
#include "sending/JobPause.h"
#include "sending/JobStatus.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "support/InstalledJobs.h"
#include "support/ListReader.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <ctime>
#include <stdexcept>

using Harbek::ConfigFrm::Dialogs;

namespace {

// A finished job of five posts, one in each state but sending: the ledger as a job leaves it.
qint64 finishedJob()
{
    const auto accounts = JobPageSupport::gateAccounts(2);
    const QStringList titles { QStringLiteral("已发文章"), QStringLiteral("失败文章"), QStringLiteral("不明文章"),
        QStringLiteral("跳过文章"), QStringLiteral("未发文章，带逗号") };
    QList<Ledger::PlannedPost> plan;
    for (int i = 0; i < titles.size(); ++i) {
        const auto &account = accounts[i % 2];
        plan.append({ account.UserId.toLongLong(), account.UserName, GateSite::Key, qint64(100 + i), titles[i],
            i == 3 ? Ledger::AlreadySent : QString() });
    }
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), plan);
    const QList<Ledger::Post> posts = Ledger::posts(job);
    Ledger::Post sent = posts[0];
    Ledger::markSending(sent.id, sent.title, QString());
    Ledger::markSent(sent, QStringLiteral("https://gate.example/1"));
    // A service's reason that a spreadsheet would run as a formula.
    Ledger::markState(posts[1].id, Ledger::State::Failed,
        QStringLiteral("=HYPERLINK(\"http://evil\") 拒绝：") + QString(60, QChar(u'长')));
    Ledger::markState(posts[2].id, Ledger::State::Unknown, QStringLiteral("没有回应"));
    Ledger::setJobState(job, Ledger::JobState::Finished);
    return job;
}

QStringList states(PostListModel *model)
{
    return ListReader::column(model, PostListModel::State, Qt::UserRole);
}

// A data folder with the send settings of these tests: no waits, the rotating schedule.
struct Folder
{
    TempDataFolder folder;
    Folder()
    {
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
    }
    QString file(const QString &name) const { return folder.file(name); }
};

bool waitsForNothing(const SendJobController &jobs)
{
    return !jobs.isRunning();
}

// The gate's Find, as a service that lists its posts: a title holding "找到" is on the
// service, one holding "查不了" cannot be looked up (the service fails), any other is not there.
// The second gate site type ("gate2") has no Find: its posts cannot be looked for at all.
class GateFind final
{
public:
    explicit GateFind(GateSite &site)
        : m_fake(GateSite::Key, site.publisher(),
            [this](const Harbek::WebSubmit::WebUserParam &,
                const Harbek::WebSubmit::FindQuery &query) -> std::optional<QString> {
                ++m_calls;
                if (query.title.contains(QStringLiteral("查不了")))
                    throw std::runtime_error("服务暂时无法查询");
                if (!query.title.contains(QStringLiteral("找到")))
                    return std::nullopt;
                return QStringLiteral("https://gate.example/found");
            })
    { }
    GateFind(const GateFind &) = delete;
    GateFind &operator=(const GateFind &) = delete;
    int calls() const { return m_calls; }

private:
    std::atomic_int m_calls { 0 };
    TestSupport::InstalledFake m_fake;
};

// A job that ended with a post sent, one failed and posts whose fate is open: one the
// service has, one it has not, and (with `unsettled`) one whose service fails its lookup and
// one on a site type that cannot be looked up. Stored accounts and articles, as a retry
// reads them back.
qint64 jobWithOpenPosts(bool unsettled)
{
    const auto gate = JobPageSupport::gateAccounts(1).first();
    const auto gate2 = JobPageSupport::gateAccounts(1, QStringLiteral("gate2")).first();
    QStringList titles { QStringLiteral("已发文章"), QStringLiteral("重试文章"), QStringLiteral("找到的文章"),
        QStringLiteral("没有的文章") };
    if (unsettled)
        titles << QStringLiteral("查不了的文章") << QStringLiteral("不能查的文章");
    QList<Harbek::WebSubmit::WebDataParam> articles;
    for (const QString &title : std::as_const(titles))
        articles += JobPageSupport::articles(1, title);
    QList<Ledger::PlannedPost> plan;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const auto &account = i == 5 ? gate2 : gate;
        plan.append({ account.UserId.toLongLong(), account.UserName, account.WebType, articles[i].DataId.toLongLong(),
            articles[i].DataTile, QString() });
    }
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), plan);
    const QList<Ledger::Post> posts = Ledger::posts(job);
    Ledger::Post sent = posts[0];
    Ledger::markSending(sent.id, sent.title, QString());
    Ledger::markSent(sent, QStringLiteral("https://gate.example/0"));
    Ledger::markState(posts[1].id, Ledger::State::Failed, GateSite::FailText);
    for (qsizetype i = 2; i < posts.size(); ++i) {
        Ledger::markSending(posts[i].id, posts[i].title, QString());
        Ledger::markState(posts[i].id, Ledger::State::Unknown, QStringLiteral("没有回应"));
    }
    Ledger::setJobState(job, Ledger::JobState::Finished);
    return job;
}

int pauseLines()
{
    int lines = 0;
    for (const auto &entry : Harbek::Log::ReLog::Backlog())
        lines += entry.line.startsWith(QStringLiteral("发布任务已暂停")) ? 1 : 0;
    return lines;
}

} // namespace

class JobPageTest final : public QObject
{
    Q_OBJECT

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { m_jobs = std::make_unique<InstalledJobs>(); }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
        Dialogs::clearShown();
        UserControl_Jobs::setUrlOpener({});
    }

    void aFinishedJobListsItsPosts()
    {
        Folder folder;
        const qint64 job = finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        QCOMPARE(page.shownJob(), job);
        QCOMPARE(page.comboBox_Job->count(), 1);
        QCOMPARE(ListReader::rows(page.model()), 5);
        QCOMPARE(states(page.model()),
            QStringList({ Ledger::State::Sent, Ledger::State::Failed, Ledger::State::Unknown, Ledger::State::Skipped,
                Ledger::State::Planned }));
        QCOMPARE(ListReader::cell(page.model(), 0, PostListModel::State).toString(), QStringLiteral("已发布"));
        QCOMPARE(
            ListReader::cell(page.model(), 0, PostListModel::Url).toString(), QStringLiteral("https://gate.example/1"));
        QCOMPARE(ListReader::cell(page.model(), 1, PostListModel::Account).toString(), QStringLiteral("账号2"));
        // The reason is cut by its column; its tip holds it whole.
        const QString reason = ListReader::cell(page.model(), 1, PostListModel::Reason, Qt::ToolTipRole).toString();
        QVERIFY(reason.startsWith(QStringLiteral("=HYPERLINK")) && reason.endsWith(QString(60, QChar(u'长'))));
        QCOMPARE(ListReader::cell(page.model(), 3, PostListModel::Reason).toString(), Ledger::AlreadySent);

        QCOMPARE(page.label_State->text(), QStringLiteral("已完成"));
        QCOMPARE(page.progressBar1->maximum(), 5);
        QCOMPARE(page.progressBar1->value(), 4); // every post but the planned one
        QVERIFY2(page.label_Counts->text().contains(QStringLiteral("成功 1　失败 1　结果不明 1　跳过 1　待发 1")),
            qPrintable(page.label_Counts->text()));
        // Nothing runs: nothing to pause or stop; the failure can be retried.
        QVERIFY(!page.button_Stop->isEnabled());
        QVERIFY(!page.button_Pause->isEnabled());
        QVERIFY(page.button_Retry->isEnabled());
    }

    void theStateFilterNarrowsTheList_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("every state") << QString()
                                     << QStringList({ QStringLiteral("已发文章"), QStringLiteral("失败文章"),
                                            QStringLiteral("不明文章"), QStringLiteral("跳过文章"),
                                            QStringLiteral("未发文章，带逗号") });
        QTest::newRow("failed") << Ledger::State::Failed << QStringList({ QStringLiteral("失败文章") });
        QTest::newRow("skipped") << Ledger::State::Skipped << QStringList({ QStringLiteral("跳过文章") });
        QTest::newRow("sending: none") << Ledger::State::Sending << QStringList();
    }

    void theStateFilterNarrowsTheList()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, titles);
        Folder folder;
        finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        page.comboBox_State->setCurrentIndex(page.comboBox_State->findData(state));
        QCOMPARE(ListReader::column(page.model(), PostListModel::Title), titles);
        // The figures on top are the job's, whatever the list shows.
        QVERIFY(page.label_Counts->text().contains(QStringLiteral("（共 5 篇）")));
    }

    void theHeaderSortsByState()
    {
        Folder folder;
        finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        page.model()->sort(PostListModel::State, Qt::AscendingOrder);
        QCOMPARE(states(page.model()),
            QStringList({ Ledger::State::Failed, Ledger::State::Planned, Ledger::State::Sent, Ledger::State::Skipped,
                Ledger::State::Unknown }));
    }

    void exportWritesTheListAsCsv()
    {
        Folder folder;
        const qint64 job = finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        const QString path = folder.file(QStringLiteral("导出.csv"));
        Dialogs::setNextFileName(path);
        page.button_Export->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 7); // the heading, five posts, the end of the last line
        QCOMPARE(lines[0], QStringLiteral("序号,账号,网站类型,文章,状态,网址,原因,时间"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("1,账号1,gate,已发文章,已发布,https://gate.example/1,,")),
            qPrintable(lines[1]));
        // The time as a spreadsheet reader needs it: local, with its offset.
        static const QRegularExpression localWithOffset(
            QStringLiteral(",\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
        QVERIFY2(localWithOffset.match(lines[1]).hasMatch(), qPrintable(lines[1]));
        // A reason that reads as a formula is written as text, its quotes doubled.
        QVERIFY2(lines[2].contains(QStringLiteral(",\"'=HYPERLINK(\"\"http://evil\"\") 拒绝：")), qPrintable(lines[2]));
        QVERIFY2(lines[5].contains(QStringLiteral(",\"未发文章，带逗号\",")) == false
                && lines[5].contains(QStringLiteral(",未发文章，带逗号,")),
            qPrintable(lines[5])); // a full-width comma is no field separator
        QCOMPARE(lines[6], QString());
        QVERIFY(Dialogs::shown().isEmpty()); // no complaint
        Q_UNUSED(job);

        // Under a filter, the export is what the list shows.
        page.comboBox_State->setCurrentIndex(page.comboBox_State->findData(Ledger::State::Failed));
        Dialogs::setNextFileName(path);
        page.button_Export->click();
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(again.readAll()).count(QStringLiteral("\r\n")), 2);
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("文章") << QStringLiteral("文章");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
        QTest::newRow("plus") << QStringLiteral("+86 电话") << QStringLiteral("'+86 电话");
        QTest::newRow("minus") << QStringLiteral("-1") << QStringLiteral("'-1");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("formula with comma") << QStringLiteral("=A1,B1") << QStringLiteral("\"'=A1,B1\"");
        QTest::newRow("empty") << QString() << QString();
    }

    void csvFields();

    // The export's times: local time with its offset from UTC, whatever offset the ledger wrote.
    void csvTimes_data()
    {
        QTest::addColumn<QByteArray>("zone"); // a POSIX TZ rule: no time zone database needed
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        QTest::newRow("UTC, shown east of it") << QByteArray("CST-8") << QStringLiteral("2026-12-20T14:05:00.123Z")
                                               << QStringLiteral("2026-12-20 22:05:00+08:00");
        QTest::newRow("UTC, shown half an hour west") << QByteArray("NST3:30") << QStringLiteral("2026-12-20T01:05:00Z")
                                                      << QStringLiteral("2026-12-19 21:35:00-03:30");
        QTest::newRow("written with another offset")
            << QByteArray("IST-5:30") << QStringLiteral("2026-12-20T14:05:00+02:00")
            << QStringLiteral("2026-12-20 17:35:00+05:30");
        QTest::newRow("not a time") << QByteArray("CST-8") << QStringLiteral("昨天") << QStringLiteral("昨天");
    }
    void csvTimes();

    void anAddressOpensOnlyWhenItIsAWebPage()
    {
        Folder folder;
        finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        QList<QUrl> opened;
        UserControl_Jobs::setUrlOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        page.resize(900, 500);
        page.show();
        page.GetRun();
        ListReader::settle(page.model());
        const auto doubleClick = [&page](int row) {
            const QRect cell = page.listView1->visualRect(page.model()->index(row, PostListModel::Title));
            // QTest's first double click after a show counts as a single press; click once first.
            QTest::mouseClick(page.listView1->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(page.listView1->viewport(), Qt::LeftButton, {}, cell.center());
        };
        doubleClick(0);
        QCOMPARE(opened, QList<QUrl>({ QUrl(QStringLiteral("https://gate.example/1")) }));
        doubleClick(1); // failed: no address
        QCOMPARE(opened.size(), 1);
        page.listView1->selectRows({ 0 });
        page.打开网址ToolStripMenuItem->trigger();
        QCOMPARE(opened.size(), 2);
    }

    void aRunningJobUpdatesItsRowsLive()
    {
        Folder folder;
        GateSite gate;
        UserControl_Jobs page;
        page.setJobController(&jobs());
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        QCOMPARE(page.shownJob(), 0);
        QVERIFY(ThreadRun::Send(JobPageSupport::gateAccounts(2), JobPageSupport::articles(4), 1));
        // The page turns to the job the window started.
        QTRY_VERIFY(page.shownJob() > 0);
        QTRY_COMPARE(ListReader::rows(page.model()), 4);
        QSignalSpy resets(page.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);

        gate.let(1);
        QTRY_COMPARE(
            ListReader::cell(page.model(), 0, PostListModel::State, Qt::UserRole).toString(), Ledger::State::Sent);
        QTRY_VERIFY2(
            page.label_Counts->text().startsWith(QStringLiteral("成功 1　")), qPrintable(page.label_Counts->text()));
        QCOMPARE(
            ListReader::cell(page.model(), 0, PostListModel::Url).toString(), QStringLiteral("https://gate.example/1"));
        QVERIFY(page.button_Stop->isEnabled());
        QVERIFY(!page.button_Retry->isEnabled());

        // Only planned posts shown: each post sent leaves the list, without a reset.
        page.comboBox_State->setCurrentIndex(page.comboBox_State->findData(Ledger::State::Planned));
        QTRY_COMPARE(ListReader::rows(page.model()), 2); // the second is in the sending state
        const int resetsBefore = resets.size();
        QSignalSpy removed(page.model(), &QAbstractItemModel::rowsRemoved);
        gate.let(10);
        QTRY_VERIFY(waitsForNothing(jobs()));
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已完成"));
        QCOMPARE(ListReader::rows(page.model()), 0);
        QVERIFY(!removed.isEmpty());
        QCOMPARE(resets.size(), resetsBefore);
        QCOMPARE(page.progressBar1->value(), 4);
        QVERIFY(page.liveUpdates() > 0);
        // Before the filter: rows changed in place, never by a reset.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(resetsBefore, 1); // the filter's own reload
        QCOMPARE(page.comboBox_Job->currentText().contains(QStringLiteral("已完成")), true);
    }

    void pauseCutsTheWaitAndStopEndsTheJob()
    {
        Folder folder;
        GateSite gate;
        gate.let(100);
        GlobalConfig::config.setA2(600); // ten minutes between posts: only a pause or a stop ends it
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        QVERIFY(ThreadRun::Send(JobPageSupport::gateAccounts(1), JobPageSupport::articles(3), 1));
        QTRY_VERIFY(page.shownJob() > 0);
        QTRY_VERIFY(jobs().snapshot().waitUntil > JobStatus::Clock::now());
        QTRY_VERIFY2(page.label_State->text().startsWith(QStringLiteral("正在发送（等待中")),
            qPrintable(page.label_State->text()));
        QVERIFY(page.label_Time->text().contains(QStringLiteral("预计剩余 30分"))); // two waits ahead and most of one

        QCOMPARE(page.button_Pause->text(), QStringLiteral("暂停"));
        page.button_Pause->click();
        QTRY_VERIFY(jobs().snapshot().paused);
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已暂停"));
        QVERIFY(JobPageSupport::logged(QStringLiteral("发布任务已暂停：已完成 1 / 3")));
        QCOMPARE(gate.calls(), 1);
        QCOMPARE(page.button_Pause->text(), QStringLiteral("继续"));

        // Continue: the next post goes at once (the wait was cut), then the next wait.
        GlobalConfig::config.setA2(600);
        page.button_Pause->click();
        QTRY_COMPARE(gate.calls(), 2);
        QTRY_VERIFY(jobs().snapshot().waitUntil > JobStatus::Clock::now());
        QVERIFY(!jobs().snapshot().paused);

        page.button_Stop->click();
        QVERIFY(waitsForNothing(jobs()));
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已停止"));
        QVERIFY(JobPageSupport::logged(QStringLiteral("发布任务已停止：已完成 2 / 3")));
        QCOMPARE(page.job()->planned, 1);
        QVERIFY(!page.button_Stop->isEnabled());

        // A stopped job continues from the page with what is left, under the waits it was
        // started with (its last post is followed by its ten minutes, cut by a stop).
        QCOMPARE(page.button_Pause->text(), QStringLiteral("继续发送"));
        QVERIFY(page.button_Pause->isEnabled());
        page.button_Pause->click();
        QTRY_COMPARE(gate.calls(), 3);
        QTRY_COMPARE(page.job()->sent, 3);
        QTRY_VERIFY(page.label_State->text().startsWith(QStringLiteral("正在发送（等待中")));
        page.button_Stop->click();
        QVERIFY(waitsForNothing(jobs()));
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已停止"));
        QVERIFY(!page.button_Pause->isEnabled()); // nothing is left to continue
    }

    // In lanes (one per site type) every lane holds after its post, with one line for all.
    void aPauseHoldsEveryLane()
    {
        Folder folder;
        GateSite gate;
        gate.let(100);
        GlobalConfig::config.setA2(600);
        GlobalConfig::config.setLanes(true);
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        auto users = JobPageSupport::gateAccounts(1);
        users += JobPageSupport::gateAccounts(1, QStringLiteral("gate2"));
        QVERIFY(ThreadRun::Send(users, JobPageSupport::articles(4), 1));
        QTRY_COMPARE(gate.calls(), 2); // one post in each lane, then each one's wait
        QTRY_VERIFY(page.shownJob() > 0);
        const int before = pauseLines();
        page.button_Pause->click();
        QTRY_VERIFY(jobs().snapshot().paused);
        QCOMPARE(pauseLines() - before, 1);
        QCOMPARE(gate.calls(), 2);
        page.button_Pause->click();
        QTRY_COMPARE(gate.calls(), 4); // both lanes go on at once: their waits were cut
        page.button_Stop->click();
        QVERIFY(waitsForNothing(jobs()));
        QVERIFY(!jobs().snapshot().paused);
        QCOMPARE(Ledger::job(page.shownJob())->sent, 4);
    }

    // The job is paused once every lane still running holds, and says so only then: a lane
    // inside a post keeps it pausing, whether the other lane holds or has sent all it had.
    void aPauseWaitsForTheLanesStillInAPost_data()
    {
        QTest::addColumn<int>("wait");
        QTest::addColumn<int>("articles");
        QTest::newRow("the other lane holds") << 600 << 2;
        QTest::newRow("the other lane has ended") << 0 << 3;
    }
    void aPauseWaitsForTheLanesStillInAPost()
    {
        QFETCH(int, wait);
        QFETCH(int, articles);
        Folder folder;
        GlobalConfig::config.setA2(wait);
        GlobalConfig::config.setLanes(true);
        GateSite gate;
        // Every post but the last goes through; the last lane's post is held at the gate.
        gate.let(articles - 1);
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        auto users = JobPageSupport::gateAccounts(1);
        users += JobPageSupport::gateAccounts(1, QStringLiteral("gate2"));
        QVERIFY(ThreadRun::Send(users, JobPageSupport::articles(articles), 1));
        QTRY_COMPARE(gate.calls(), articles - 1);
        QTRY_VERIFY(page.shownJob() > 0);
        const int before = pauseLines();
        page.button_Pause->click();
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("正在暂停（当前文章发完后暂停）"));
        // The other lane's wait is cut, and it holds; the job is still pausing.
        QTRY_VERIFY(jobs().snapshot().waitUntil == JobStatus::Clock::time_point {});
        QVERIFY(!jobs().snapshot().paused);
        QCOMPARE(pauseLines() - before, 0);
        gate.let(1);
        QTRY_VERIFY(jobs().snapshot().paused);
        QCOMPARE(pauseLines() - before, 1);
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已暂停"));
        page.button_Pause->click(); // nothing is left: the lanes end
        QTRY_VERIFY(waitsForNothing(jobs()));
        QVERIFY(!jobs().snapshot().paused);
        QCOMPARE(Ledger::job(page.shownJob())->sent, articles);
    }

    void retrySendsTheFailedPostsAgain()
    {
        Folder folder;
        GateSite gate;
        gate.let(100);
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        QList<Harbek::WebSubmit::WebDataParam> articles = JobPageSupport::articles(2);
        articles += JobPageSupport::articles(1, QStringLiteral("失败"));
        QVERIFY(ThreadRun::Send(JobPageSupport::gateAccounts(1), articles, 1));
        QTRY_VERIFY(page.shownJob() > 0);
        QTRY_VERIFY(waitsForNothing(jobs()));
        QTRY_COMPARE(page.label_State->text(), QStringLiteral("已完成"));
        QTRY_COMPARE(page.job()->failed, 1);
        QCOMPARE(ListReader::cell(page.model(), 2, PostListModel::Reason).toString(), GateSite::FailText);
        QVERIFY(page.button_Retry->isEnabled());

        gate.setFailing(false);
        page.button_Retry->click();
        QTRY_VERIFY(waitsForNothing(jobs()));
        QTRY_COMPARE(page.job()->sent, 3);
        QCOMPARE(page.job()->failed, 0);
        QCOMPARE(gate.calls(), 4); // the failed one once more, nothing else
        QTRY_COMPARE(
            ListReader::cell(page.model(), 2, PostListModel::State, Qt::UserRole).toString(), Ledger::State::Sent);
        QVERIFY(!page.button_Retry->isEnabled());
    }

    // The window's retry makes the choice `retry --include-unknown` makes: every post whose
    // fate is open is looked for on its service first (found: recorded, not sent; not there:
    // sent), the failed ones are sent again, and what stays unknown is sent again only when
    // the operator answers the question that follows; nothing is asked when nothing stays.
    void retryLooksForUnknownPostsThenAsks_data()
    {
        QTest::addColumn<bool>("unsettled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<int>("posts"); // publishing calls
        QTest::addColumn<int>("finds");
        // The failed post and the one not on its service are sent; the one found is not.
        QTest::newRow("two stay unknown, sent again") << true << int(QMessageBox::Yes) << 1 << 6 << 0 << 4 << 4;
        QTest::newRow("two stay unknown, kept") << true << int(QMessageBox::No) << 1 << 4 << 2 << 2 << 3;
        QTest::newRow("all settled: no question") << false << int(QMessageBox::No) << 0 << 4 << 0 << 2 << 2;
    }
    void retryLooksForUnknownPostsThenAsks()
    {
        QFETCH(bool, unsettled);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(int, sent);
        QFETCH(int, unknown);
        QFETCH(int, posts);
        QFETCH(int, finds);
        Folder folder;
        GateSite gate;
        gate.let(100);
        GateFind find(gate);
        const qint64 job = jobWithOpenPosts(unsettled);
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        QCOMPARE(page.shownJob(), job);
        QVERIFY(page.button_Retry->isEnabled());
        QCOMPARE(page.button_Retry->text(), QStringLiteral("重试失败和结果不明的文章"));

        Dialogs::setNextAnswer(QMessageBox::StandardButton(answer));
        page.button_Retry->click();
        QTRY_VERIFY(!page.awaitsLaunchedJob());
        QCoreApplication::processEvents(); // the end's question is asked from the event loop
        QCOMPARE(Dialogs::shown().size(), qsizetype(questions));
        if (questions > 0) {
            const Dialogs::Shown &box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Question);
            QVERIFY2(box.text.contains(QStringLiteral("任务 %1 还有 2 篇文章结果不明").arg(job)), qPrintable(box.text));
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        QTRY_VERIFY(!page.awaitsLaunchedJob());
        QTRY_VERIFY(waitsForNothing(jobs()));
        QCOMPARE(Dialogs::shown().size(), qsizetype(questions)); // asked once, not after the second pass

        const std::optional<Ledger::Job> after = Ledger::job(job);
        QCOMPARE(after->sent, sent);
        QCOMPARE(after->unknown + after->sending, unknown);
        QCOMPARE(after->failed, 0);
        QCOMPARE(gate.calls(), posts);
        QCOMPARE(find.calls(), finds);
        const QList<Ledger::Post> rows = Ledger::posts(job);
        QCOMPARE(rows[2].state, Ledger::State::Sent);
        QCOMPARE(rows[2].url, QStringLiteral("https://gate.example/found"));
        // What stays unknown can be retried later; the page's figures are the ledger's.
        QTRY_VERIFY2(
            page.label_Counts->text().contains(QStringLiteral("成功 %1　失败 0　结果不明 %2　").arg(sent).arg(unknown)),
            qPrintable(page.label_Counts->text()));
        QCOMPARE(page.button_Retry->isEnabled(), unknown > 0);
    }

    // A retry started from the page takes the data folder's lock on the job's thread; when
    // another job holds it, the refusal comes back to the page once that thread has ended.
    void aRefusedRetrySaysWhy()
    {
        Folder folder;
        GateSite gate;
        const qint64 job = finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        QString busy;
        const std::unique_ptr<JobLock> other = JobLock::acquire(folder.folder.path(), &busy);
        QVERIFY(other);
        page.button_Retry->click();
        QTRY_COMPARE(Dialogs::shown().size(), qsizetype(1));
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
        QVERIFY2(Dialogs::shown().first().text.startsWith(QStringLiteral("无法重试失败的文章：另一个发送任务正在运行")),
            qPrintable(Dialogs::shown().first().text));
        QCOMPARE(gate.calls(), 0);
        QCOMPARE(Ledger::job(job)->failed, 1); // nothing was touched
    }

    void earlierJobsCanBeOpened()
    {
        Folder folder;
        const qint64 first = finishedJob();
        const qint64 second = finishedJob();
        UserControl_Jobs page;
        page.setJobController(&jobs());
        page.GetRun();
        QCOMPARE(page.shownJob(), second); // the newest
        QCOMPARE(page.comboBox_Job->count(), 2);
        QCOMPARE(page.comboBox_Job->itemData(1).toLongLong(), first);
        page.comboBox_Job->setCurrentIndex(1);
        QCOMPARE(page.shownJob(), first);
        QCOMPARE(ListReader::rows(page.model()), 5);
        page.GetRun(); // coming back to the tab keeps the job chosen
        QCOMPARE(page.shownJob(), first);
    }

    void waitsAhead_data()
    {
        QTest::addColumn<int>("schedule");
        QTest::addColumn<int>("planned");
        QTest::addColumn<int>("accountRuns");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("rotating: a2 after each") << 0 << 4 << 2 << qint64(4 * 30);
        QTest::newRow("full: a1 each, a2 per account") << 1 << 4 << 2 << qint64(4 * 5 + 2 * 30);
        QTest::newRow("nothing left") << 1 << 0 << 0 << qint64(0);
    }

    void waitsAhead()
    {
        QFETCH(int, schedule);
        QFETCH(int, planned);
        QFETCH(int, accountRuns);
        QFETCH(qint64, seconds);
        QCOMPARE(UserControl_Jobs::waitsAhead(schedule, planned, accountRuns, 5, 30), seconds);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0秒");
        QTest::newRow("45 s") << qint64(45) << QStringLiteral("45秒");
        QTest::newRow("3 min 20 s") << qint64(200) << QStringLiteral("3分20秒");
        QTest::newRow("whole minutes") << qint64(120) << QStringLiteral("2分");
        QTest::newRow("hours and minutes") << qint64(2 * 3600 + 5 * 60 + 9) << QStringLiteral("2小时5分");
        QTest::newRow("whole hours") << qint64(3600) << QStringLiteral("1小时");
    }

    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(UserControl_Jobs::durationText(seconds), text);
    }
};

#include "jobs/PostsCsv.h"

void JobPageTest::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(PostsCsv::field(text), field);
}

void JobPageTest::csvTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, stored);
    QFETCH(QString, field);
    const QByteArray before = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    tzset();
    const QString written = PostsCsv::time(stored);
    if (had)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    tzset();
    QCOMPARE(written, field);
}

POSTLOOM_TEST(JobPageTest)
#include "JobPageTest.moc"
