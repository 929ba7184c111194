// The send job and the accounts' last checks, against the DEV double: an account last found
// unusable is left out before the schedule is drawn, so in the rotating schedule the next
// account takes its turn and every article is still sent; the plan counts it; with the
// operator's say-so (includeUnhealthy) it goes along; and a post refused for its login marks
// the account bad_credentials as a check would, also where the service says so with another
// status than 401 (Mataroa's 403).

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/HealthRows.h"
#include "storage/Ledger.h"
#include "support/JobFixtures.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QSignalSpy>
#include <QTest>

using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Kind = Harbek::WebSubmit::AccountHealth::Kind;

namespace {

struct Scene
{
    TempDataFolder folder;
    Doubles::ForemDouble forem;
    QList<WebUserParam> accounts;

    explicit Scene(const QStringList &keys)
    {
        forem.addKey(QStringLiteral("key-a"), QStringLiteral("a"));
        forem.addKey(QStringLiteral("key-b"), QStringLiteral("b"));
        forem.addKey(QStringLiteral("key-c"), QStringLiteral("c"));
        TestSupport::pointSitesAt(folder, { { QStringLiteral("devto"), forem.baseUrl() } });
        QList<WebUserParam> list;
        for (int i = 0; i < keys.size(); ++i)
            list.append({ QString(), QString(QChar(u'a' + i)), keys.at(i), QStringLiteral("devto") });
        accounts = storedAccounts(list);
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
    }

    void mark(int account, Kind kind)
    {
        HealthRows::save({ { accounts.at(account).UserId.toLongLong(),
            AccountHealth::of(kind, QStringLiteral("检查所见")), QDateTime::currentDateTimeUtc() } });
    }

    SendJobResult send(int articles, bool includeUnhealthy)
    {
        SendJobRequest request;
        request.users = accounts;
        for (WebUserParam &u : request.users)
            u.UserPass.clear();
        request.articles = TestSupport::numberedArticles(articles, QStringLiteral("<p>正文 %1</p>"));
        request.includeUnhealthy = includeUnhealthy;
        request.seed = 5;
        request.dataFolder = folder.path();
        // On a thread of its own, as a job runs: its kept-alive connections end with it.
        SendJobResult result;
        Doubles::runOnThread([&] {
            std::stop_source stop;
            SendJobController jobs; // what the job reports to, and pauses on
            result = SendJob::run(stop.get_token(), request, jobs);
        });
        return result;
    }

    QStringList posters() const
    {
        QStringList who;
        for (const auto &a : forem.articles())
            who << a.username;
        return who;
    }
};

} // namespace

class UnhealthyAccountsJobTest final : public QObject
{
    Q_OBJECT

private slots:

    void leavesOutWhatTheLastCheckFound_data()
    {
        QTest::addColumn<Kind>("health");
        QTest::addColumn<bool>("leftOut");
        QTest::newRow("bad credentials") << Kind::BadCredentials << true;
        QTest::newRow("no permission") << Kind::NoPermission << true;
        QTest::newRow("blocked") << Kind::Blocked << true;
        QTest::newRow("rate limited: may pass") << Kind::RateLimited << false;
        QTest::newRow("network: may pass") << Kind::Network << false;
        QTest::newRow("ok") << Kind::Ok << false;
    }
    void leavesOutWhatTheLastCheckFound()
    {
        QFETCH(Kind, health);
        QFETCH(bool, leftOut);
        Scene s({ QStringLiteral("key-a"), QStringLiteral("key-b"), QStringLiteral("key-c") });
        s.mark(1, health);
        QSignalSpy lines(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);
        const SendJobResult result = s.send(3, false);
        QCOMPARE(result.leftOutUnhealthy, leftOut ? 1 : 0);
        // Every article is sent: the account left out passes its turn on.
        QCOMPARE(result.sent, 3);
        QCOMPARE(s.forem.articles().size(), 3);
        QCOMPARE(s.posters().contains(QStringLiteral("b")), !leftOut);
        if (leftOut) {
            QCOMPARE(s.posters(), (QStringList { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a") }));
            bool counted = false;
            for (const QList<QVariant> &line : std::as_const(lines))
                counted = counted || line.at(2).toString().contains(QStringLiteral("1 个账号因上次检查异常未参加"));
            QVERIFY(counted);
        }
    }

    void includeUnhealthySendsThroughThemAll()
    {
        Scene s({ QStringLiteral("key-a"), QStringLiteral("key-b"), QStringLiteral("key-c") });
        s.mark(1, Kind::Blocked);
        const SendJobResult result = s.send(3, true);
        QCOMPARE(result.leftOutUnhealthy, 0);
        QCOMPARE(s.posters(), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    }

    void aRefusedLoginMarksTheAccount()
    {
        Scene s({ QStringLiteral("key-a"), QStringLiteral("key-revoked") });
        const SendJobResult result = s.send(2, false);
        QCOMPARE(result.sent, 1);
        QCOMPARE(result.failed, 1);
        const QHash<qint64, HealthRows::Entry> stored
            = HealthRows::read({ s.accounts.at(0).UserId.toLongLong(), s.accounts.at(1).UserId.toLongLong() });
        QVERIFY(!stored.contains(s.accounts.at(0).UserId.toLongLong())); // a post is no check
        QCOMPARE(stored.value(s.accounts.at(1).UserId.toLongLong()).health.kind, Kind::BadCredentials);
        QVERIFY(!stored.value(s.accounts.at(1).UserId.toLongLong()).health.reason.isEmpty());
        // The next job leaves it out: a takes both turns (its first article it sent already).
        const SendJobResult next = s.send(2, false);
        QCOMPARE(next.leftOutUnhealthy, 1);
        QCOMPARE(next.sent, 1);
        QCOMPARE(next.skipped, 1);
        QCOMPARE(next.failed, 0);
    }

    // Mataroa answers a key it does not know with 403 {"ok": false, "error": "Not
    // authorized."}, which its check files as a refused login: the post marks it so too.
    void aKeyMataroaRefusesMarksTheAccount()
    {
        TempDataFolder folder;
        Doubles::MataroaDouble mataroa;
        mataroa.addKey(QStringLiteral("mat-key"), QStringLiteral("alice"));
        TestSupport::pointSitesAt(folder, { { QStringLiteral("mataroa"), mataroa.baseUrl() } });
        const QList<WebUserParam> accounts = storedAccounts(
            { { QString(), QStringLiteral("alice"), QStringLiteral("mat-key"), QStringLiteral("mataroa") },
                { QString(), QStringLiteral("bob"), QStringLiteral("mat-reset-since"), QStringLiteral("mataroa") } });
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        SendJobRequest request;
        request.users = accounts;
        for (WebUserParam &u : request.users)
            u.UserPass.clear();
        request.articles = TestSupport::numberedArticles(2, QStringLiteral("<p>正文 %1</p>"));
        request.seed = 5;
        request.dataFolder = folder.path();
        SendJobResult result;
        Doubles::runOnThread([&] {
            std::stop_source stop;
            SendJobController jobs; // what the job reports to, and pauses on
            result = SendJob::run(stop.get_token(), request, jobs);
        });
        QCOMPARE(result.sent, 1);
        QCOMPARE(result.failed, 1);
        QCOMPARE(mataroa.posts().size(), 1);
        const QHash<qint64, HealthRows::Entry> stored
            = HealthRows::read({ accounts.at(0).UserId.toLongLong(), accounts.at(1).UserId.toLongLong() });
        QVERIFY(!stored.contains(accounts.at(0).UserId.toLongLong()));
        QCOMPARE(stored.value(accounts.at(1).UserId.toLongLong()).health.kind, Kind::BadCredentials);
        QVERIFY2(
            stored.value(accounts.at(1).UserId.toLongLong()).health.reason.contains(QStringLiteral("Not authorized.")),
            qPrintable(stored.value(accounts.at(1).UserId.toLongLong()).health.reason));
    }
};

POSTLOOM_TEST(UnhealthyAccountsJobTest)
#include "UnhealthyAccountsJobTest.moc"
