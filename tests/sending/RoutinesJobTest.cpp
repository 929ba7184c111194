// A send job through the real posting routines and the HTTP layer, against the local
// doubles of the four XML-RPC services: what the accounts page starts is what publishes.

#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/InstalledJobs.h"
#include "support/JobFixtures.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MetaWeblogDouble.h"

#include <QFile>
#include <QSet>
#include <QTest>

using Doubles::HttpDouble;
using Doubles::LjDouble;
using Doubles::MetaWeblogDouble;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Redirects the site settings to the doubles on construction, so it has to exist before the job
// starts and outlive it. Both tests therefore end the job, by join or Stop, while this object is
// still in scope.
struct Doubles4
{
    MetaWeblogDouble wordpress { MetaWeblogDouble::Flavor::WordPress };
    MetaWeblogDouble cnblogs { MetaWeblogDouble::Flavor::Cnblogs };
    LjDouble livejournal { LjDouble::Flavor::LiveJournal };
    LjDouble dreamwidth { LjDouble::Flavor::Dreamwidth };

    explicit Doubles4(const TempDataFolder &folder)
    {
        wordpress.addUser(QStringLiteral("wpuser"), QStringLiteral("wp-pass"));
        wordpress.addSite(QStringLiteral("wpuser"), QStringLiteral("wpuser.wordpress.com"), QStringLiteral("7"));
        cnblogs.addBlog(
            QStringLiteral("cnuser"), QStringLiteral("cn-token"), QStringLiteral("cnuser"), QStringLiteral("42"));
        livejournal.addUser(QStringLiteral("ljuser"), QStringLiteral("lj-pass"));
        dreamwidth.addUser(QStringLiteral("dwuser"), QStringLiteral("dw-pass"));
        // The keys repeat the last field of each record in accounts(), which names the service an
        // account posts to. Cnblogs alone gets a path after its base URL.
        TestSupport::pointSitesAt(folder,
            { { QStringLiteral("wordpress_com"), wordpress.baseUrl() },
                { QStringLiteral("cnblogs"), cnblogs.baseUrl() + QStringLiteral("/metaweblog") },
                { QStringLiteral("livejournal"), livejournal.baseUrl() },
                { QStringLiteral("dreamwidth"), dreamwidth.baseUrl() } });
    }

    // Names and passwords repeat those given to the doubles in the constructor, so change both
    // together. The order counts too: stopAbortsAPostInTransfer takes the Dreamwidth account by
    // its index 3.
    static QList<WebUserParam> accounts()
    {
        return { { QStringLiteral("1"), QStringLiteral("wpuser"), QStringLiteral("wp-pass"),
                     QStringLiteral("wordpress_com") },
            { QStringLiteral("2"), QStringLiteral("cnuser"), QStringLiteral("cn-token"), QStringLiteral("cnblogs") },
            { QStringLiteral("3"), QStringLiteral("ljuser"), QStringLiteral("lj-pass"), QStringLiteral("livejournal") },
            { QStringLiteral("4"), QStringLiteral("dwuser"), QStringLiteral("dw-pass"),
                QStringLiteral("dreamwidth") } };
    }

    // Every URL the doubles handed out, with the service's key.
    QSet<QPair<QString, QString>> published() const
    {
        // A set, so the order of the services does not matter when it is compared with the
        // recorded rows. It also merges equal pairs, which is why the caller checks the row count
        // separately.
        QSet<QPair<QString, QString>> urls;
        for (const auto &p : wordpress.posts())
            urls.insert({ p.link, QStringLiteral("wordpress_com") });
        for (const auto &p : cnblogs.posts())
            urls.insert({ p.link, QStringLiteral("cnblogs") });
        for (const auto &e : livejournal.entries())
            urls.insert({ e.url, QStringLiteral("livejournal") });
        for (const auto &e : dreamwidth.entries())
            urls.insert({ e.url, QStringLiteral("dreamwidth") });
        return urls;
    }
};

QList<WebDataParam> articles(int count)
{
    // The body mixes Chinese text, a tag and an entity, so it arrives unchanged only if the XML
    // layer escapes and decodes it correctly.
    return TestSupport::numberedArticles(count, QStringLiteral("<p>正文 %1，含 <b>标记</b> &amp; 符号。</p>"));
}

} // namespace

class RoutinesJobTest final : public QObject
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

    void everyPostOfAJobIsRecorded()
    {
        TempDataFolder folder;
        Doubles4 doubles(folder);
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(1); // every account publishes every article
        ThreadRun::Send(storedAccounts(Doubles4::accounts()), articles(2), 7);
        QVERIFY(jobs().jobsStarted() > 0);
        jobs().wait();

        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 8);
        QSet<QPair<QString, QString>> recorded;
        QSet<QString> titles;
        for (const auto &row : urls.Rows) {
            recorded.insert({ row.value(QStringLiteral("url")), row.value(QStringLiteral("webtype")) });
            titles.insert(row.value(QStringLiteral("title")));
        }
        QCOMPARE(recorded, doubles.published());
        QCOMPARE(titles, (QSet<QString> { QStringLiteral("第1篇文章"), QStringLiteral("第2篇文章") }));
        QCOMPARE(doubles.livejournal.entries().at(1).event, articles(2).at(1).DataContent);
    }

    void stopAbortsAPostInTransfer()
    {
        TempDataFolder folder;
        Doubles4 doubles(folder);
        doubles.dreamwidth.setFailure(HttpDouble::Failure::Stall);
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA3(0);
        ThreadRun::Send(storedAccounts({ Doubles4::accounts().at(3) }), articles(1), 7);
        QVERIFY(doubles.dreamwidth.waitForStall(std::chrono::seconds(10)));
        ThreadRun::Stop(); // returns once the job's thread has ended
        QVERIFY(!jobs().isRunning());
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }
};

POSTLOOM_TEST(RoutinesJobTest)
#include "RoutinesJobTest.moc"
