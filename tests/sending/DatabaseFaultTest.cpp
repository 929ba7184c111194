// The send job while the database fails: a post whose record cannot be written (another
// program holds the lock past the busy timeout) still counts as published and the job goes
// on; a job that cannot read its keywords and published posts at all says so in one line and
// ends without posting anything.

#include "SendingFakes.h"

#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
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

private slots:
    void cleanup()
    {
        ThreadRun::Stop();
        GlobalConfig::thSend.reset();
    }

    void lockedDatabaseCostsTheRecordNotThePost()
    {
        TempDataFolder folder;
        FakeSites sites;
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        // Held from before the job until the second post is under way, so the first record
        // meets the lock and waits out the job thread's busy timeout.
        std::optional<FaultSupport::DatabaseLock> lock;
        lock.emplace();
        sites.onCall = [&lock](const FakeSites::Call &, size_t index) {
            if (index == 1)
                lock.reset(); // on the job thread, before the second record is written
        };
        LogCapture log;
        ThreadRun::Send(twoAccounts(), twoArticles(), 5);
        GlobalConfig::thSend->join();

        QCOMPARE(sites.calls().size(), size_t(2));
        QCOMPARE(log.withLabel(SendLabel::PostSuccess).size(), size_t(2));
        QCOMPARE(log.withLabel(SendLabel::JobError).size(), size_t(0));
        const auto end = log.withLabel(SendLabel::JobEnd);
        QCOMPARE(end.size(), size_t(1));
        QVERIFY2(end.front().line.contains(QStringLiteral("成功 2 篇")), qPrintable(end.front().line));
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows[0].value(QStringLiteral("title")), QStringLiteral("解锁后发布"));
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
        if (replaced)
            FaultSupport::replaceDatabase(QByteArray(4096, 'q'));
        else
            FaultSupport::removeDatabase();
        LogCapture log;
        ThreadRun::Send(twoAccounts(), twoArticles(), 5);
        GlobalConfig::thSend->join();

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
