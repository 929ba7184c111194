// The check run with a fake check: every account is checked once and its result written to
// the accounts table in batches; the site types run side by side and none has more checks
// under way than its cap; a stop ends the run, aborting the checks under way, and leaves the
// accounts not reached as they were; the login cache a run renews is written per batch.

#include "sending/AccountCheckRun.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "storage/HealthRows.h"
#include "storage/SqlHelper.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::CacheWebUser;
using Harbek::WebSubmit::WebUserParam;
using Kind = Harbek::WebSubmit::AccountHealth::Kind;
using namespace std::chrono_literals;

namespace {

// `perType` accounts of each site type, stored; their check targets.
QList<CheckTarget> storeAccounts(const QStringList &types, int perType)
{
    QList<WebUserParam> accounts;
    for (const QString &type : types)
        for (int i = 0; i < perType; ++i)
            accounts.append(
                { QString(), QStringLiteral("%1-%2").arg(type).arg(i), QStringLiteral("pw%1").arg(i), type });
    QList<CheckTarget> targets;
    for (const WebUserParam &u : storedAccounts(accounts))
        targets.append({ u.UserId.toLongLong(), u.UserName, u.WebType });
    return targets;
}

std::vector<qint64> idsOf(const QList<CheckTarget> &targets)
{
    std::vector<qint64> ids;
    for (const CheckTarget &t : targets)
        ids.push_back(t.userid);
    return ids;
}

// Waits until stopped (or a long time): a check whose service does not answer.
AccountHealth hang()
{
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    std::stop_token token = Harbek::Helper::Cancellation::current();
    cv.wait_for(lock, token, 30s, [] { return false; });
    if (token.stop_requested())
        throw Harbek::Helper::Cancelled();
    return AccountHealth::ok();
}

} // namespace

class AccountCheckRunTest final : public QObject
{
    Q_OBJECT

private slots:
    void checksEveryAccountOnceWithinTheCaps_data()
    {
        QTest::addColumn<int>("cap");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("the default four") << 4;
        QTest::newRow("more than there are accounts") << 20;
    }
    void checksEveryAccountOnceWithinTheCaps()
    {
        QFETCH(int, cap);
        TempDataFolder folder;
        const QStringList types { QStringLiteral("devto"), QStringLiteral("qiita"), QStringLiteral("mataroa") };
        const int perType = 9;
        const QList<CheckTarget> targets = storeAccounts(types, perType);

        std::mutex m;
        QHash<QString, int> active;
        QHash<QString, int> peak;
        QHash<qint64, int> seen;
        std::atomic<int> overlapAcrossTypes { 0 };
        // Each check stands for a request and stays under way (a while, not for ever) until
        // every type has a check under way and its own type has reached its cap, or has no
        // account left to start: a run that takes the types one after another, or keeps
        // below the cap, never gets there; one that runs them side by side always does,
        // however slow the machine, and one that went over its cap would show in the peak.
        std::condition_variable arrived;
        QSet<QString> typesStarted;
        QHash<QString, int> startedOfType;
        AccountCheckRun::Options options;
        options.perSiteType = cap;
        options.batchSize = 5;
        options.check = [&](const CheckTarget &t) {
            {
                std::unique_lock lock(m);
                ++seen[t.userid];
                peak[t.webtype] = std::max(peak[t.webtype], ++active[t.webtype]);
                typesStarted.insert(t.webtype);
                ++startedOfType[t.webtype];
                arrived.notify_all();
                arrived.wait_for(lock, 10s, [&] {
                    return typesStarted.size() == types.size()
                        && (peak.value(t.webtype) >= std::min(cap, perType)
                            || startedOfType.value(t.webtype) == perType);
                });
                int busyTypes = 0;
                for (auto it = active.cbegin(); it != active.cend(); ++it)
                    busyTypes += it.value() > 0 ? 1 : 0;
                if (busyTypes > 1)
                    ++overlapAcrossTypes;
            }
            std::lock_guard lock(m);
            --active[t.webtype];
            // Every third account of a type has a refused password.
            return t.username.endsWith(QLatin1Char('3'))
                ? AccountHealth::of(Kind::BadCredentials, QStringLiteral("密码错误"))
                : AccountHealth::ok();
        };
        QList<QList<CheckOutcome>> batches;
        AccountCheckRun run(targets, options, [&](const QList<CheckOutcome> &batch) {
            std::lock_guard lock(m);
            batches.append(batch);
        });
        QVERIFY(run.waitFor(20s));
        QCOMPARE(run.done(), targets.size());
        QCOMPARE(seen.size(), targets.size());
        for (int n : std::as_const(seen))
            QCOMPARE(n, 1);
        for (const QString &type : types) {
            QVERIFY2(peak.value(type) <= cap, qPrintable(type));
            // The run counts a slot busy a little longer than the check itself runs.
            QVERIFY2(
                run.peakConcurrency(type) <= cap && run.peakConcurrency(type) >= peak.value(type), qPrintable(type));
        }
        QVERIFY2(overlapAcrossTypes > 0, "the site types ran side by side");
        int delivered = 0;
        for (const auto &batch : std::as_const(batches)) {
            QVERIFY(batch.size() <= 5);
            delivered += int(batch.size());
        }
        QCOMPARE(delivered, targets.size());

        const QHash<qint64, HealthRows::Entry> stored = HealthRows::read(idsOf(targets));
        QCOMPARE(stored.size(), targets.size());
        for (const CheckTarget &t : targets) {
            const HealthRows::Entry e = stored.value(t.userid);
            const bool bad = t.username.endsWith(QLatin1Char('3'));
            QCOMPARE(e.health.kind, bad ? Kind::BadCredentials : Kind::Ok);
            QCOMPARE(e.health.reason, bad ? QStringLiteral("密码错误") : QString());
            QVERIFY(e.checked.isValid());
            QVERIFY(qAbs(e.checked.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        }
    }

    void stopEndsTheRunAndKeepsWhatWasThere()
    {
        TempDataFolder folder;
        const QList<CheckTarget> targets = storeAccounts({ QStringLiteral("devto") }, 10);
        // An earlier check found the last account blocked.
        HealthRows::save({ { targets.last().userid, AccountHealth::of(Kind::Blocked, QStringLiteral("已封")),
            QDateTime::currentDateTimeUtc() } });
        std::atomic<int> started { 0 };
        AccountCheckRun::Options options;
        options.perSiteType = 2;
        options.check = [&](const CheckTarget &t) {
            if (++started <= 2 && t.userid == targets.first().userid)
                return AccountHealth::ok();
            return hang();
        };
        AccountCheckRun run(targets, options, {});
        QTRY_VERIFY(started >= 2);
        QVERIFY(!run.isFinished());
        run.requestStop();
        QVERIFY(run.waitFor(10s));
        QVERIFY(run.done() < targets.size());
        const QHash<qint64, HealthRows::Entry> stored = HealthRows::read(idsOf(targets));
        QCOMPARE(stored.value(targets.last().userid).health.kind, Kind::Blocked);
        QVERIFY(stored.size() <= 2);
    }

    void aCheckThatRaisesIsAnError()
    {
        TempDataFolder folder;
        const QList<CheckTarget> targets = storeAccounts({ QStringLiteral("ghost") }, 1);
        AccountCheckRun::Options options;
        options.check = [](const CheckTarget &) -> AccountHealth { throw std::runtime_error("坏了"); };
        AccountCheckRun run(targets, options, {});
        QVERIFY(run.waitFor(10s));
        const HealthRows::Entry e = HealthRows::read(idsOf(targets)).value(targets.first().userid);
        QCOMPARE(e.health.kind, Kind::Error);
        QCOMPARE(e.health.reason, QStringLiteral("坏了"));
    }

    // A routine that logs in renews the login cache; over a run the file is written with
    // the batches, not once per account.
    void theLoginCacheIsWrittenInBatches()
    {
        TempDataFolder folder;
        const QList<CheckTarget> targets = storeAccounts({ QStringLiteral("writeas") }, 40);
        AccountCheckRun::Options options;
        options.batchSize = 20;
        options.batchInterval = 10s;
        options.check = [](const CheckTarget &t) {
            CacheWebUser::SaveCache(t.webtype, t.username, QStringLiteral("token-") + t.username);
            return AccountHealth::ok();
        };
        const int before = CacheWebUser::FileWrites();
        {
            AccountCheckRun run(targets, options, {});
            QVERIFY(run.waitFor(20s));
        }
        const int writes = CacheWebUser::FileWrites() - before;
        QVERIFY2(writes >= 1 && writes <= 3, qPrintable(QString::number(writes)));
        CacheWebUser::Reload();
        for (const CheckTarget &t : targets)
            QCOMPARE(CacheWebUser::GetCache(t.webtype, t.username), QStringLiteral("token-") + t.username);
        // Outside a run every change is written at once, as before.
        CacheWebUser::SaveCache(QStringLiteral("writeas"), QStringLiteral("solo"), QStringLiteral("x"));
        QCOMPARE(CacheWebUser::FileWrites() - before, writes + 1);
    }

    void nothingToCheck()
    {
        TempDataFolder folder;
        AccountCheckRun run({}, {}, {});
        QVERIFY(run.waitFor(5s));
        QCOMPARE(run.done(), 0);
    }
};

POSTLOOM_TEST(AccountCheckRunTest)
#include "AccountCheckRunTest.moc"
