// The send job while the database fails: a post whose record cannot be written (another
// program holds the lock past the busy timeout) stops the job before anything else is sent,
// and the log names the post and the address the service confirmed; a job that cannot write
// its plan sends nothing; a job that cannot read its keywords and published posts at all says
// so in one line and ends without posting anything.

#include "SendingFakes.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
#include "support/InstalledJobs.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <optional>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

QList<WebUserParam> twoAccounts()
{
    return { { QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("pw"), QStringLiteral("fake_ok") },
        { QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("pw"), QStringLiteral("fake_ok") } };
}

QList<WebDataParam> twoArticles()
{
    return { { QStringLiteral("1"), QStringLiteral("锁定时发布"), QStringLiteral("<p>一</p>"), QString() },
        { QStringLiteral("2"), QStringLiteral("解锁后发布"), QStringLiteral("<p>二</p>"), QString() } };
}

} // namespace

class SendDatabaseFaultTest final : public QObject
{
    Q_OBJECT

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void init() { m_jobs = std::make_unique<InstalledJobs>(); }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
    }

    void recordThatCannotBeWrittenStopsTheJob()
    {
        TempDataFolder folder;
        FakeSites sites;
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        const QList<WebUserParam> accounts = storedAccounts(twoAccounts());
        // Taken while the first post is with the service, so its record meets the lock and
        // waits out the job thread's busy timeout.
        std::optional<FaultSupport::DatabaseLock> lock;
        sites.onCall = [&lock](const FakeSites::Call &, size_t index) {
            if (index == 0)
                lock.emplace();
        };
        LogCapture log;
        ThreadRun::Send(accounts, twoArticles(), 5);
        jobs().wait();
        lock.reset();

        QCOMPARE(sites.calls().size(), size_t(1)); // nothing is sent after the failure
        QCOMPARE(log.withLabel(SendLabel::JobEnd).size(), size_t(0));
        QString said;
        for (const LogCapture::Line &line : log.withLabel(SendLabel::JobError))
            said += line.line + QLatin1Char('\n');
        QVERIFY2(said.contains(QStringLiteral("锁定时发布")) && said.contains(QStringLiteral("https://fake.example/"))
                && said.contains(QStringLiteral("无法写入记录")) && said.contains(QStringLiteral("不再发送")),
            qPrintable(said));
        const SendJobResult result = jobs().lastResult();
        QVERIFY(result.ledgerFailed);
        QVERIFY(!result.complete());
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
        // The post that went out is still marked as possibly sent, for a resume to settle.
        const QList<Ledger::Post> posts = Ledger::posts(result.jobId);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].state, Ledger::State::Sending);
        QCOMPARE(posts[1].state, Ledger::State::Planned);
    }

    void planThatCannotBeWrittenSendsNothing()
    {
        TempDataFolder folder;
        FakeSites sites;
        const QList<WebUserParam> accounts = storedAccounts(twoAccounts());
        LogCapture log;
        {
            const FaultSupport::DatabaseLock lock;
            ThreadRun::Send(accounts, twoArticles(), 5);
            jobs().wait();
        }
        QCOMPARE(sites.calls().size(), size_t(0));
        const auto error = log.withLabel(SendLabel::JobError);
        QCOMPARE(error.size(), size_t(1));
        QVERIFY2(error.front().line.contains(QStringLiteral("无法写入发送记录")), qPrintable(error.front().line));
        QVERIFY(!jobs().lastResult().started);
        QVERIFY(Ledger::jobs().isEmpty());
    }

    void unreadableDatabaseEndsTheJobBeforeAnyPost_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("missing") << false;
        QTest::newRow("not a database") << true;
    }
    void unreadableDatabaseEndsTheJobBeforeAnyPost()
    {
        QFETCH(bool, replaced);
        TempDataFolder folder;
        FakeSites sites;
        const QList<WebUserParam> accounts = storedAccounts(twoAccounts());
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();
        if (replaced)
            FaultSupport::replaceDatabase(QByteArray(4096, 'q'));
        else
            FaultSupport::removeDatabase();
        LogCapture log;
        ThreadRun::Send(accounts, twoArticles(), 5);
        jobs().wait();

        QCOMPARE(sites.calls().size(), size_t(0));
        const auto error = log.withLabel(SendLabel::JobError);
        QCOMPARE(error.size(), size_t(1));
        QVERIFY2(
            error.front().line.contains(replaced ? QStringLiteral("不是有效的数据库") : QStringLiteral("文件不存在")),
            qPrintable(error.front().line));
        QCOMPARE(log.withLabel(SendLabel::JobEnd).size(), size_t(0));
    }
};

POSTLOOM_TEST(SendDatabaseFaultTest)
#include "DatabaseFaultTest.moc"
