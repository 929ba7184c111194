// The send job over fake posting routines: both schedules, their log lines, waits that a
// stop cuts short, posts abandoned by a stop, and settings read while the job runs.

#include "SendingFakes.h"

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/SynonymTable.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/InstalledJobs.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

#include <climits>
#include <optional>

using Harbek::Helper::SQLiteHelper;
using Harbek::Helper::SynonymTable;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Ids and names count from 1 in list order, so a recorded login tells which account posted: index
// 0 is 用户1. Tests compare against index + 1 for this reason.
QList<WebUserParam> accounts(const QStringList &webTypes)
{
    QList<WebUserParam> list;
    for (qsizetype i = 0; i < webTypes.size(); ++i)
        list.append({ QString::number(i + 1), QStringLiteral("用户%1").arg(i + 1), QStringLiteral("pw"), webTypes[i] });
    return list;
}

// Titles count from 1 like the accounts, so 文章2 is the article at index 1.
QList<WebDataParam> articles(int count, const QString &body = QStringLiteral("<p>正文。</p><p>第二段。</p>"))
{
    QList<WebDataParam> list;
    for (int i = 1; i <= count; ++i)
        list.append({ QString::number(i), QStringLiteral("文章%1").arg(i), body, QString() });
    return list;
}

// The first integer in a log line: the count of a start or end line, the seconds of a wait.
int firstNumber(const QString &line)
{
    // The optional minus sign matters: fullSchedule tells its two kinds of wait apart by -1 and
    // -2.
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    const QRegularExpressionMatch m = number.match(line);
    // A line without a number gives INT_MIN, which no test expects, so it cannot pass for a count
    // or wait of 0.
    return m.hasMatch() ? m.captured().toInt() : INT_MIN;
}

// Writes straight to the job's database. tablesReadAtStart also calls it from inside a post, on
// the job's thread, to change the table under a running job.
void addKeyword(const QString &word, const QString &url)
{
    SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword, { word, url, QVariant() });
}

// Finds only anchors that open with a double-quoted href. Repeats are kept in document order, so
// the size of the list is the number of links, even when two lead to the same address.
QStringList hrefs(const QString &html)
{
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\""));
    QStringList out;
    for (const QRegularExpressionMatch &m : link.globalMatch(html))
        out << m.captured(1);
    return out;
}

} // namespace

class SendJobTest final : public QObject
{
    Q_OBJECT

    std::optional<TempDataFolder> m_folder;
    // Optional, so that init() and cleanup() decide when the routines are registered and removed,
    // rather than the lifetime of the test class.
    std::optional<FakeSites> m_sites;
    std::optional<LogCapture> m_log;

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

    void finish()
    {
        QVERIFY(jobs().jobsStarted() > 0);
        jobs().wait();
    }

private slots:
    void init()
    {
        m_folder.emplace();
        m_sites.emplace();
        m_log.emplace();
        m_jobs = std::make_unique<InstalledJobs>();
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
    }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
        m_log.reset();
        m_sites.reset();
        m_folder.reset();
    }

    void rotating_data()
    {
        QTest::addColumn<QStringList>("webTypes");
        QTest::addColumn<int>("articleCount");
        QTest::addColumn<QList<int>>("accountOfPost");
        QTest::addColumn<int>("a2");
        QTest::newRow("3 accounts, 7 articles")
            << QStringList { "fake_ok", "fake_fail", "fake_ok" } << 7 << QList<int> { 0, 1, 2, 0, 1, 2, 0 } << 0;
        QTest::newRow("5 accounts, 2 articles")
            << QStringList(5, QStringLiteral("fake_ok")) << 2 << QList<int> { 0, 1 } << 0;
        QTest::newRow("1 account, 3 articles") << QStringList { "fake_throw" } << 3 << QList<int> { 0, 0, 0 } << 0;
        // A negative wait does not pause, but it is no "no pause": each post has its wait line.
        QTest::newRow("3 accounts, 7 articles, wait lines")
            << QStringList { "fake_ok", "fake_fail", "fake_ok" } << 7 << QList<int> { 0, 1, 2, 0, 1, 2, 0 } << -3;
    }
    void rotating()
    {
        QFETCH(QStringList, webTypes);
        QFETCH(int, articleCount);
        QFETCH(QList<int>, accountOfPost);
        QFETCH(int, a2);
        GlobalConfig::config.setA2(a2);
        ThreadRun::Send(storedAccounts(accounts(webTypes)), articles(articleCount), 42);
        finish();

        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(articleCount));
        QStringList expectedLabels { SendLabel::RotatingStart };
        int successes = 0;
        for (int k = 0; k < articleCount; ++k) {
            QCOMPARE(calls[size_t(k)].login, QStringLiteral("用户%1").arg(accountOfPost[k] + 1));
            QCOMPARE(calls[size_t(k)].title, QStringLiteral("文章%1").arg(k + 1));
            const QString type = webTypes[accountOfPost[k]];
            successes += type == QLatin1String("fake_ok") ? 1 : 0;
            expectedLabels << SendLabel::PostStart
                           << (type == QLatin1String("fake_ok")            ? SendLabel::PostSuccess
                                      : type == QLatin1String("fake_fail") ? SendLabel::PostFailure
                                                                           : SendLabel::PostException);
            // A pause of 0 seconds is none, and no line says "等待 0 秒".
            if (a2 != 0)
                expectedLabels << SendLabel::RotatingWait;
        }
        expectedLabels << SendLabel::JobEnd;
        QCOMPARE(m_log->labels(), expectedLabels);
        QCOMPARE(firstNumber(m_log->withLabel(SendLabel::RotatingStart).front().line), articleCount);
        for (const LogCapture::Line &wait : m_log->withLabel(SendLabel::RotatingWait))
            QCOMPARE(firstNumber(wait.line), a2);
        for (const LogCapture::Line &line : m_log->lines())
            QVERIFY2(!line.line.contains(QStringLiteral("等待 0 秒")), qPrintable(line.line));
        QCOMPARE(firstNumber(m_log->withLabel(SendLabel::JobEnd).front().line), successes);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), successes);
        QVERIFY(!jobs().isRunning());
    }

    void fullSchedule_data()
    {
        QTest::addColumn<int>("a1");
        QTest::addColumn<int>("a2");
        // Negative waits do not pause, and they tell the a1 lines from the a2 lines.
        QTest::newRow("both waits") << -1 << -2;
        // A pause of 0 seconds is none: no line for it.
        QTest::newRow("no wait after a post") << 0 << -2;
        QTest::newRow("no wait at all") << 0 << 0;
    }
    void fullSchedule()
    {
        QFETCH(int, a1);
        QFETCH(int, a2);
        GlobalConfig::config.setA3(1);
        GlobalConfig::config.setA1(a1);
        GlobalConfig::config.setA2(a2);
        ThreadRun::Send(
            storedAccounts(accounts({ QStringLiteral("fake_ok"), QStringLiteral("fake_ok") })), articles(2), 42);
        finish();

        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(4));
        const QList<std::pair<QString, QString>> expected
            = { { "用户1", "文章1" }, { "用户1", "文章2" }, { "用户2", "文章1" }, { "用户2", "文章2" } };
        for (size_t i = 0; i < calls.size(); ++i)
            QVERIFY(std::make_pair(calls[i].login, calls[i].title) == expected[qsizetype(i)]);
        QStringList post { SendLabel::PostStart, SendLabel::PostSuccess };
        if (a1 != 0)
            post << SendLabel::PostWait;
        const QStringList accountEnd = a2 != 0 ? QStringList { SendLabel::AccountWait } : QStringList();
        const QStringList expectedLabels = QStringList { SendLabel::FullStart } + post + post + accountEnd + post + post
            + accountEnd + QStringList { SendLabel::JobEnd };
        QCOMPARE(m_log->labels(), expectedLabels);
        QCOMPARE(firstNumber(m_log->withLabel(SendLabel::FullStart).front().line), 4);
        for (const LogCapture::Line &wait : m_log->withLabel(SendLabel::PostWait))
            QCOMPARE(firstNumber(wait.line), a1);
        for (const LogCapture::Line &wait : m_log->withLabel(SendLabel::AccountWait))
            QCOMPARE(firstNumber(wait.line), a2);
        QCOMPARE(firstNumber(m_log->withLabel(SendLabel::JobEnd).front().line), 4);
    }

    // A rerun plans the pairs sent before skipped and says so in one line with their count,
    // however many there are; a job that skips nothing has no such line.
    void skippedPairsAreCountedInOneLine_data()
    {
        QTest::addColumn<int>("sentBefore");
        QTest::addColumn<int>("articleCount");
        QTest::newRow("nothing sent before") << 0 << 4;
        QTest::newRow("one sent before") << 1 << 4;
        QTest::newRow("all but one sent before") << 6 << 7;
        QTest::newRow("all sent before") << 5 << 5;
    }
    void skippedPairsAreCountedInOneLine()
    {
        QFETCH(int, sentBefore);
        QFETCH(int, articleCount);
        const QList<WebUserParam> users = storedAccounts(
            accounts({ QStringLiteral("fake_ok"), QStringLiteral("fake_ok"), QStringLiteral("fake_ok") }));
        if (sentBefore > 0) {
            QVERIFY(ThreadRun::Send(users, articles(sentBefore), 42));
            finish();
        }
        m_log.emplace();
        QVERIFY(ThreadRun::Send(users, articles(articleCount), 43));
        finish();

        const SendJobResult result = jobs().lastResult();
        QCOMPARE(result.skipped, sentBefore);
        QCOMPARE(result.sent, articleCount - sentBefore);
        QCOMPARE(m_sites->calls().size(), size_t(articleCount));
        const std::vector<LogCapture::Line> skippedLines = m_log->withLabel(SendLabel::PostSkipped);
        QCOMPARE(skippedLines.size(), size_t(sentBefore > 0 ? 1 : 0));
        if (sentBefore > 0) {
            QCOMPARE(firstNumber(skippedLines.front().line), sentBefore);
            QVERIFY2(skippedLines.front().line.contains(Ledger::AlreadySent), qPrintable(skippedLines.front().line));
            QVERIFY2(skippedLines.front().line.contains(QStringLiteral("posts %1").arg(result.jobId)),
                qPrintable(skippedLines.front().line));
        }
    }

    // Hours, minutes and seconds are left out when zero, but the milliseconds are written even
    // then, so 0 still gives a text.
    void getTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0毫秒";
        QTest::newRow("999") << qint64(999) << "999毫秒";
        QTest::newRow("60000") << qint64(60'000) << "1分钟0毫秒";
        // 61,500 is 60,000 + 1,000 + 500: one minute, one second and 500 milliseconds.
        QTest::newRow("61500") << qint64(61'500) << "1分钟1秒500毫秒";
        // 3,723,004 is 3,600,000 + 2 * 60,000 + 3 * 1,000 + 4, so each unit shows a different
        // digit and a swap would be noticed.
        QTest::newRow("hours") << qint64(3'723'004) << "1小时2分钟3秒4毫秒";
        QTest::newRow("whole hours") << qint64(7'200'000) << "2小时0毫秒";
    }
    void getTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ThreadRun::getTime(ms), text);
    }

    void stopDuringWait()
    {
        GlobalConfig::config.setA2(3600);
        ThreadRun::Send(storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(2), 42);
        QVERIFY(m_log->waitFor(SendLabel::RotatingWait));
        ThreadRun::Stop();
        QVERIFY(!jobs().isRunning());
        QCOMPARE(m_sites->calls().size(), size_t(1));
        QCOMPARE(m_log->labels(),
            QStringList({ SendLabel::RotatingStart, SendLabel::PostStart, SendLabel::PostSuccess,
                SendLabel::RotatingWait, SendLabel::JobStopped }));
    }

    void stopDuringPost_data()
    {
        QTest::addColumn<QString>("webType");
        QTest::addColumn<bool>("published");
        QTest::newRow("the routine aborts its transfer") << "fake_block" << false;
        QTest::newRow("the routine fails after the stop") << "fake_abort" << false;
        // The service confirmed the post: it is live, so it is recorded; the job still ends.
        QTest::newRow("the routine publishes after the stop") << "fake_late" << true;
    }
    void stopDuringPost()
    {
        QFETCH(QString, webType);
        QFETCH(bool, published);
        ThreadRun::Send(storedAccounts(accounts({ webType })), articles(2), 42);
        QVERIFY(m_sites->waitForCalls(1));
        ThreadRun::Stop();
        QVERIFY(!jobs().isRunning());
        QCOMPARE(m_sites->calls().size(), size_t(1));
        QStringList expected { SendLabel::RotatingStart, SendLabel::PostStart };
        if (published)
            expected << SendLabel::PostSuccess;
        expected << SendLabel::JobStopped; // the stop's own line, in place of the end line
        QCOMPARE(m_log->labels(), expected);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), published ? 1 : 0);
    }

    void stopWhenNothingRuns()
    {
        ThreadRun::Stop();
        QCOMPARE(jobs().jobsStarted(), 0);
        QVERIFY(!jobs().isRunning());

        ThreadRun::Send(storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(1), 42);
        finish();
        const int started = jobs().jobsStarted();
        const size_t lines = m_log->lines().size();
        ThreadRun::Stop();
        QCOMPARE(jobs().jobsStarted(), started);
        QVERIFY(!jobs().isRunning());
        QCOMPARE(m_log->lines().size(), lines);
    }

    // The static calls act on the controller an owner installed; with none they do nothing.
    void withoutAControllerNothingStarts()
    {
        m_jobs.reset();
        QVERIFY(!ThreadRun::controller());
        ThreadRun::Stop();
        QString refusal = QStringLiteral("unchanged");
        QVERIFY(!ThreadRun::Send(storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(1), 42, &refusal));
        QCOMPARE(refusal, QStringLiteral("unchanged"));
        QVERIFY(m_log->lines().empty());
        QCOMPARE(m_sites->calls().size(), size_t(0));
        QVERIFY(Ledger::jobs().isEmpty());
    }

    // a2 is read at every wait; the schedule only when the job begins.
    void settingsChangedDuringJob()
    {
        m_sites->onCall = [](const FakeSites::Call &, size_t index) {
            if (index == 0)
                GlobalConfig::config.setA3(1);
            if (index == 1)
                GlobalConfig::config.setA2(3600);
        };
        ThreadRun::Send(storedAccounts(accounts(
                            { QStringLiteral("fake_ok"), QStringLiteral("fake_ok"), QStringLiteral("fake_ok") })),
            articles(3), 42);
        // The first wait read 0 (no pause, no line), the second the 3600 saved meanwhile.
        QVERIFY(m_log->waitFor(SendLabel::RotatingWait));
        const std::vector<LogCapture::Line> waits = m_log->withLabel(SendLabel::RotatingWait);
        QCOMPARE(waits.size(), size_t(1));
        QCOMPARE(firstNumber(waits[0].line), 3600);
        ThreadRun::Stop();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[1].login, QStringLiteral("用户2"));
        QCOMPARE(calls[1].title, QStringLiteral("文章2"));
        QVERIFY(m_log->withLabel(SendLabel::JobEnd).empty());
    }

    // One article goes to three accounts with link insertion on. Rewriting must not alter the
    // shared article, or a later post would start from a body that already holds links.
    void everyPostStartsFromPickedArticle()
    {
        GlobalConfig::config.setA3(1);
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(2);
        addKeyword(QStringLiteral("关键词"), QStringLiteral("https://k.example/"));
        ThreadRun::Send(storedAccounts(accounts(
                            { QStringLiteral("fake_ok"), QStringLiteral("fake_ok"), QStringLiteral("fake_ok") })),
            articles(1), 42);
        finish();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(3));
        // One keyword supplies both links, so two equal addresses are the expected result.
        for (const FakeSites::Call &call : calls)
            QCOMPARE(hrefs(call.body).size(), 2);
    }

    // Keywords and published posts are read once, when the job begins.
    void tablesReadAtStart()
    {
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(2);
        GlobalConfig::config.setB4(true);
        GlobalConfig::config.setB4_1(2);
        addKeyword(QStringLiteral("旧词"), QStringLiteral("https://old.example/"));
        // The new keyword goes in during the first post, so it is in the table well before the
        // second post is rewritten.
        m_sites->onCall = [](const FakeSites::Call &, size_t index) {
            if (index == 0)
                addKeyword(QStringLiteral("新词"), QStringLiteral("https://new.example/"));
        };
        ThreadRun::Send(storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(2), 42);
        finish();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(2));
        // Exactly two links, both from the old keyword: neither the new keyword nor the first
        // post's own address may show up, although links to published posts are on too.
        QCOMPARE(hrefs(calls[1].body), QStringList(2, QStringLiteral("https://old.example/")));
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 2); // the first post's record reached no link
    }

    // The accounts page hands ids without passwords: each is opened just before its post, and
    // an account whose seal cannot be opened is skipped there with a line naming it.
    void passwordsAreOpenedJustBeforeEachPost()
    {
        // Stores the password exactly as given, sealed or not, and returns the new row's id as
        // text, the form a WebUserParam carries.
        const auto add = [](const QString &name, const QString &stored) {
            return SQLiteHelper::ExecuteScalar(
                GlobalConfig::dbConn, Catalogue::InsertAccount, { name, stored, QVariant(), QStringLiteral("fake_ok") })
                .toString();
        };
        const QString sealed = add(QStringLiteral("甲"), SqlHelper::sealPassword(QStringLiteral("密码 1")));
        // The marker makes the text count as sealed, but what follows it cannot be opened; without
        // the marker it would pass as a plain password.
        const QString broken
            = add(QStringLiteral("乙"), Harbek::Helper::MySecurity::Marker() + QStringLiteral("AAAAnotasealAAAA"));
        const QString plain = add(QStringLiteral("丙"), QStringLiteral("old plain"));
        // The passwords stay empty here, so whatever reaches a routine must have been read from
        // the table.
        QList<WebUserParam> users;
        for (const auto &[id, name] : { std::pair { sealed, "甲" }, { broken, "乙" }, { plain, "丙" } })
            users.append({ id, QString::fromUtf8(name), QString(), QStringLiteral("fake_ok") });
        // The job opens accounts by id only: a record of no stored account fails, even when it
        // comes with a password.
        users.append(
            { QStringLiteral("999"), QStringLiteral("丁"), QStringLiteral("given"), QStringLiteral("fake_ok") });
        // Changed after the job started: the post uses the password stored when it is made.
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::UpdateAccount,
            { QStringLiteral("丙"), SqlHelper::sealPassword(QStringLiteral("new")), QVariant(),
                QStringLiteral("fake_ok"), plain.toLongLong() });
        // Rotating over 4 accounts and 4 articles gives each account one turn. The list was built
        // before the update and holds no password for 丙, so "new" can only come from the stored
        // row.
        ThreadRun::Send(users, articles(4), 42);
        finish();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        // The two accounts that cannot be opened are skipped before their routine is called, so 丙
        // is call 1 although it is third in the list.
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].login, QStringLiteral("甲"));
        QCOMPARE(calls[0].password, QStringLiteral("密码 1"));
        QCOMPARE(calls[1].login, QStringLiteral("丙"));
        QCOMPARE(calls[1].password, QStringLiteral("new"));
        bool unopened = false;
        bool missing = false;
        for (const LogCapture::Line &line : m_log->lines()) {
            // Name and reason have to stand in the same line, so a line about another account
            // cannot satisfy the check.
            unopened = unopened
                || (line.line.startsWith(QStringLiteral("乙")) && line.line.contains(QStringLiteral("无法解密")));
            missing = missing
                || (line.line.startsWith(QStringLiteral("丁")) && line.line.contains(QStringLiteral("账号已不存在")));
        }
        QVERIFY(unopened);
        QVERIFY(missing);
        QVERIFY(m_log->withLabel(SendLabel::JobEnd).front().line.contains(QStringLiteral("成功 2 篇")));
    }

    // Links to earlier posts are drawn from the database as each post needs them, among the
    // records that were there when the job began, deleted ones left out.
    void earlierPostsAreDrawnAmongTheRecordsAtTheStart()
    {
        GlobalConfig::config.setB4(true);
        GlobalConfig::config.setB4_1(3);
        for (int i = 1; i <= 6; ++i)
            SqlHelper::saveUrl(QStringLiteral("旧文%1").arg(i), QStringLiteral("https://old.example/%1").arg(i),
                QStringLiteral("fake_ok"));
        // Leaves ids 1 and 6 with a gap between them, so a draw that picked any id from 1 to 6
        // without checking the row would hit a missing record.
        SQLiteHelper::ExecuteNonQuery(
            GlobalConfig::dbConn, QStringLiteral("DELETE FROM urls WHERE urlid IN (2, 3, 4, 5)"));
        ThreadRun::Send(storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(5), 42);
        finish();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(5));
        QStringList seen;
        for (const FakeSites::Call &call : calls) {
            // Three links from two remaining records: a record may be used more than once in a
            // post.
            QCOMPARE(hrefs(call.body).size(), 3);
            seen << hrefs(call.body);
        }
        // The draws come in no fixed order, so the 15 links are reduced to a sorted list of
        // distinct addresses before the comparison.
        seen.removeDuplicates();
        seen.sort();
        // Never a deleted record, never a post of this job (https://fake.example/…).
        QCOMPARE(seen, (QStringList { "https://old.example/1", "https://old.example/6" }));
    }

    void synonymTableLoadedOncePerJob()
    {
        GlobalConfig::config.setB1(true);
        QVERIFY(SynonymTable::save(m_folder->path(), QStringLiteral("happy,glad\n")));
        // The table on disk is replaced during the first post; a job that read it again would
        // write "merry" in the second.
        m_sites->onCall = [this](const FakeSites::Call &, size_t index) {
            if (index == 0)
                SynonymTable::save(m_folder->path(), QStringLiteral("happy,merry\n"));
        };
        ThreadRun::Send(
            storedAccounts(accounts({ QStringLiteral("fake_ok") })), articles(2, QStringLiteral("<p>happy</p>")), 42);
        finish();
        const std::vector<FakeSites::Call> calls = m_sites->calls();
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].body, QStringLiteral("<p>glad</p>"));
        QCOMPARE(calls[1].body, QStringLiteral("<p>glad</p>"));
    }
};

POSTLOOM_TEST(SendJobTest)
#include "SendJobTest.moc"
