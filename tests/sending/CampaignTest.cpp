// Campaigns on an injected clock: days pass in an instant. A campaign with daily limits and a
// window runs to its end and keeps both, its rotation goes on where it stopped (accounts and
// articles added meanwhile join), a machine that was off spreads what it missed over the next
// window, a change to summer time keeps the window in local time, a lost reply is settled
// after a restart so every post goes out once, a service that asks us to slow down moves only
// its own posts, a day's limit counts the posts of other jobs, and a campaign without a
// healthy account says so.

#include "SendingFakes.h"

#include "sdk/Helper/Clock.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/CampaignPlan.h"
#include "sending/CampaignRun.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/CampaignStore.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/ManualClock.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/MetaWeblogDouble.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <stop_token>

using Doubles::HttpDouble;
using Doubles::MetaWeblogDouble;
using Harbek::Helper::Clock;
using Harbek::Helper::SQLiteHelper;

namespace {

// The helpers below put every account and article in these groups and rules() names the same two,
// so whatever a test adds, even after the campaign was created, belongs to the campaign.
constexpr qint64 AccountGroup = 7;
constexpr qint64 ArticleGroup = 8;

// Numbering starts at 1 in each call, so a second call for the same web type needs another prefix
// to get new names. The ids come back in the order of insertion, which the rotation checks rely
// on.
QList<qint64> addAccounts(int count, const QString &webType, const QString &prefix = QStringLiteral("账号"))
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(i + 1);
        ids << SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { name, SqlHelper::sealPassword(QStringLiteral("pw-%1").arg(name)), AccountGroup, webType })
                   .toLongLong();
    }
    return ids;
}

// `from` carries the numbering on: addArticles(4, 4) after addArticles(3) adds articles 4 to 7,
// with no title used twice.
QList<qint64> addArticles(int count, int from = 1)
{
    QList<qint64> ids;
    for (int i = from; i < from + count; ++i)
        ids << SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
            { QStringLiteral("计划文章%1").arg(i), QStringLiteral("<p>第%1篇的正文。</p>").arg(i), QString(),
                ArticleGroup })
                   .toLongLong();
    return ids;
}

// Starts the campaign today by the injected clock, as a date in the campaign's own zone: at 20:00
// UTC it is already tomorrow in Tokyo. A test that moves the clock first must do so before calling
// this. Fields not set here keep the defaults of Rules, and tests override what they need.
CampaignStore::Rules rules(const QTimeZone &zone)
{
    CampaignStore::Rules r;
    r.userGroups = { AccountGroup };
    r.articleGroup = ArticleGroup;
    r.start = Clock::currentDateTimeUtc().toTimeZone(zone).date();
    r.timeZone = QString::fromUtf8(zone.id());
    return r;
}

// A post as the ledger has it, not as the fake site saw it; tests compare the two counts.
struct SentPost
{
    qint64 userId;
    QString webType;
    qint64 articleId;
    QDateTime at; // the sending mark, UTC
};

// Only posts in state 'sent' are returned, oldest sending mark first. The checks on gaps, on the
// first post of a day and on the first ten accounts all need this order.
QList<SentPost> sentPosts(qint64 jobId)
{
    QList<SentPost> list;
    SQLiteHelper::ExecuteEachValues(GlobalConfig::dbConn,
        QStringLiteral("SELECT userid, webtype, aid, sending_at FROM posts WHERE jobid = ?1 AND state = 'sent'"
                       " ORDER BY sending_at"),
        { jobId }, [&](const QVariantList &row) {
            list.append({ row[0].toLongLong(), row[1].toString(), row[2].toLongLong(),
                CampaignStore::timeOf(row[3].toString()) });
        });
    return list;
}

// Moves the clock on to `t` (now when it is past).
void sleepUntil(const QDateTime &t)
{
    // Zero or negative for a time that is past, and then the clock stays where it is. A failed
    // check in here leaves only this helper; the caller carries on with the test marked as failed.
    const qint64 ms = Clock::currentDateTimeUtc().msecsTo(t);
    if (ms > 0)
        QVERIFY(Clock::sleep(std::chrono::milliseconds(ms)));
}

// Runs the campaigns as a timer would start `postloom run` at each next due time, until
// nothing is due any more. The passes' sums.
CampaignRunner::Pass runToEnd(CampaignRunner &runner)
{
    // Sums the passes until nextDue() has nothing more. The ledger's error text is not summed,
    // only its flag, which is why it is printed in the loop.
    CampaignRunner::Pass total;
    std::stop_source stop;
    // The bound keeps a runner that reports a due time for ever from hanging the test; the counts
    // checked afterwards then fail instead.
    for (int round = 0; round < 10'000; ++round) {
        const CampaignRunner::Pass pass = runner.run(stop.get_token(), false);
        if (pass.ledgerFailed)
            qWarning("ledger failed: %s", qPrintable(pass.error));
        total.sent += pass.sent;
        total.failed += pass.failed;
        total.ledgerFailed = total.ledgerFailed || pass.ledgerFailed;
        total.notices += pass.notices;
        // Asked after the pass, since the pass plans and moves posts. A failed ledger ends the
        // loop as well, for the next pass would work on the same broken store.
        const std::optional<QDateTime> next = runner.nextDue();
        if (!next || pass.ledgerFailed)
            break;
        // If the due time has already come, the clock does not move and the next round follows at
        // once.
        sleepUntil(*next);
    }
    return total;
}

// Every runner in these tests gets the same seed, so whatever it draws from it repeats from run to
// run.
CampaignRunner::Options options(const TempDataFolder &folder)
{
    CampaignRunner::Options o;
    o.dataFolder = folder.path();
    o.seed = 11;
    return o;
}

// Minutes since local midnight, the unit of windowStart and windowEnd: 22:30 is 1350. Seconds are
// dropped, so 22:29:59 gives 1349 and still lies inside a window ending at 1350, while 22:30:00
// does not.
int minutesOfDay(const QDateTime &t, const QTimeZone &zone)
{
    const QTime local = t.toTimeZone(zone).time();
    return local.hour() * 60 + local.minute();
}

// The WordPress.com account "wp1" of the account group on `wordpress`, the site type pointed
// at the double; its id in `id`.
void addWordPressAccount(TempDataFolder &folder, MetaWeblogDouble &wordpress, qint64 *id)
{
    // The id goes out through a pointer because QVERIFY leaves with a bare return, which needs a
    // void function. Callers therefore ask currentTestFailed() before going on. Name and password
    // must equal those stored in the account row below, where the password is sealed.
    wordpress.addUser(QStringLiteral("wp1"), QStringLiteral("pw-wp1"));
    wordpress.addSite(QStringLiteral("wp1"), QStringLiteral("wp1.wordpress.com"), QStringLiteral("1"));
    // Opening with WriteOnly empties an existing file, so this site type becomes the only one in
    // it. The section name must be the web type of the account.
    QFile ini(folder.file(QStringLiteral("sites.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[wordpress_com]\nbase_url=%1\n").arg(wordpress.baseUrl()).toUtf8());
    ini.close();
    *id = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
        { QStringLiteral("wp1"), SqlHelper::sealPassword(QStringLiteral("pw-wp1")), AccountGroup,
            QStringLiteral("wordpress_com") })
              .toLongLong();
}

} // namespace

// Each test except rotation() makes its own clock, data folder and sites. The clock is declared
// first, so what is created after it already runs on injected time and is destroyed before it.
class CampaignTest final : public QObject
{
    Q_OBJECT

private slots:
    // The configuration is shared by the whole process and other tests change it: the API routines
    // test leaves A3 at 1. It is therefore set again before each test and each data row.
    void init()
    {
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
    }

    // The cursor is the id of the member served last, not a position in the list. A perArticle of
    // 0 stands for every member.
    void rotation_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("articles");
        QTest::addColumn<int>("perArticle");
        QTest::addColumn<qint64>("cursor");
        QTest::addColumn<QList<qint64>>("taken"); // ids of the members given a pair, as paired
        QTest::addColumn<QList<qint64>>("held"); // member ids that hold the first article already
        QTest::addColumn<qint64>("cursorAfter");
        // Three articles at one member each make three picks, so the cursor stops on member 3 and
        // the next run would begin with 4.
        QTest::newRow("one each from the start")
            << 5 << 3 << 1 << qint64(0) << QList<qint64> { 1, 2, 3 } << QList<qint64> {} << qint64(3);
        // Member 4 was served last, so 5 comes next and the list starts over with 1 and 2.
        QTest::newRow("goes on after the cursor and wraps")
            << 5 << 3 << 1 << qint64(4) << QList<qint64> { 5, 1, 2 } << QList<qint64> {} << qint64(2);
        // No member has id 9 or a higher one, so the rotation begins at 1; two articles for two
        // members each take 1 to 4.
        QTest::newRow("a cursor on a member that left")
            << 5 << 2 << 2 << qint64(9) << QList<qint64> { 1, 2, 3, 4 } << QList<qint64> {} << qint64(4);
        // Member 2 already holds article 101 and is passed over, yet the cursor still moves on to
        // 3.
        QTest::newRow("every member, passing those that hold it")
            << 3 << 1 << 0 << qint64(0) << QList<qint64> { 1, 3 } << QList<qint64> { 2 } << qint64(3);
        // Five are wanted but there are two members: each gets the article once and the round ends
        // there.
        QTest::newRow("more wanted than members")
            << 2 << 1 << 5 << qint64(0) << QList<qint64> { 1, 2 } << QList<qint64> {} << qint64(2);
    }
    void rotation()
    {
        QFETCH(int, members);
        QFETCH(int, articles);
        QFETCH(int, perArticle);
        QFETCH(qint64, cursor);
        QFETCH(QList<qint64>, taken);
        QFETCH(QList<qint64>, held);
        QFETCH(qint64, cursorAfter);
        QList<CampaignStore::Member> m;
        // Member ids start at 1 and article ids at 101, so an id mistaken for a list index, or for
        // the other kind, shows up in the result.
        for (int i = 1; i <= members; ++i)
            m.append({ qint64(i), QStringLiteral("u%1").arg(i), QStringLiteral("fake_ok") });
        QList<CampaignStore::ArticleRef> a;
        for (int i = 1; i <= articles; ++i)
            a.append({ qint64(100 + i), QStringLiteral("a%1").arg(i) });
        QHash<qint64, int> have;
        // The count of holders and the callback below describe the same fact and must agree; only
        // the first article, 101, is ever held.
        if (!held.isEmpty())
            have.insert(101, int(held.size()));
        const CampaignPlan::Rotation r = CampaignPlan::rotate(m, a, have, perArticle, cursor,
            [&](qint64 user, qint64 article) { return article == 101 && held.contains(user); });
        QList<qint64> got;
        // A pick carries the index into the member list, so it is turned into an id before
        // comparing.
        for (const CampaignPlan::Pick &pick : r.picks)
            got << m[pick.member].id;
        QCOMPARE(got, taken);
        QCOMPARE(r.cursor, cursorAfter);
    }

    void sevenDaysKeepLimitsAndWindow()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        const QTimeZone zone("Asia/Shanghai");
        QVERIFY(zone.isValid());
        const QList<qint64> accounts = addAccounts(10, QStringLiteral("fake_ok"));
        // More than the 28 posts that fit, so that some are left over when the campaign ends.
        addArticles(40);
        CampaignStore::Rules r = rules(zone);
        // Ten accounts at one post a day could send 10, but the site type allows 4, so the type's
        // limit decides.
        r.perAccountDay = 1;
        r.perTypeDay = 4;
        r.windowStart = 9 * 60;
        r.windowEnd = 22 * 60 + 30;
        r.start = r.start.addDays(1); // whole days, whatever the hour the test runs at
        // The end date counts as a campaign day: start plus six makes seven days.
        r.end = r.start.addDays(6);
        const qint64 id = CampaignStore::add(QStringLiteral("七天"), r);
        const qint64 job = CampaignStore::byId(id)->jobId;

        CampaignRunner runner(options(folder));
        const CampaignRunner::Pass total = runToEnd(runner);
        QVERIFY(!total.ledgerFailed);

        const QList<SentPost> sent = sentPosts(job);
        // Each call to a fake site has its sent row in the ledger and the other way round.
        QCOMPARE(int(sites.calls().size()), sent.size());
        QCOMPARE(sent.size(), 28); // 4 a day for 7 days: the site type's limit is the tighter
        QHash<qint64, int> perDay;
        QHash<std::pair<qint64, qint64>, int> perAccountDay;
        QSet<qint64> articlesSent;
        for (const SentPost &p : sent) {
            // The day is taken in the campaign's zone, not in UTC: 17:00 UTC is already the next
            // day in Shanghai, and limits count by local day.
            const QDate day = p.at.toTimeZone(zone).date();
            QVERIFY(day >= r.start && day <= r.end);
            const int minute = minutesOfDay(p.at, zone);
            QVERIFY2(minute >= r.windowStart && minute < r.windowEnd, qPrintable(p.at.toString(Qt::ISODate)));
            ++perDay[day.toJulianDay()];
            // Counts and checks in one step, so the post that breaks the limit is the one that
            // fails.
            QVERIFY(++perAccountDay[std::make_pair(p.userId, day.toJulianDay())] <= 1);
            QVERIFY2(!articlesSent.contains(p.articleId), "an article went out twice");
            articlesSent.insert(p.articleId);
        }
        // Only days with posts are in the hash, so the number of days is checked too; the loop
        // alone would not notice an empty day.
        QCOMPARE(perDay.size(), 7);
        for (const int n : perDay)
            QCOMPARE(n, 4);
        // The rotation took the accounts in turn: the first ten posts used ten accounts.
        QSet<qint64> firstTen;
        for (qsizetype i = 0; i < 10; ++i)
            firstTen.insert(sent[i].userId);
        QCOMPARE(firstTen.size(), accounts.size());

        // After its end date the campaign ends, and what did not fit is never sent.
        sleepUntil(QDateTime(r.end.addDays(1), QTime(8, 0), zone));
        // Nothing was due any more, so it takes one more pass after the last day for the campaign
        // to close.
        std::stop_source stop;
        runner.pass(stop.get_token());
        QCOMPARE(CampaignStore::byId(id)->state, CampaignStore::State::Ended);
        const std::optional<Ledger::Job> after = Ledger::job(job);
        // The 40 planned posts are all accounted for: 28 sent and 12 skipped, none left waiting.
        QCOMPARE(after->planned, 0);
        QCOMPARE(after->sent, 28);
        QCOMPARE(after->skipped, 12);
    }

    void rotationGoesOnAndNewMembersJoin()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        const QTimeZone zone("Europe/London");
        const QList<qint64> first = addAccounts(5, QStringLiteral("fake_ok"));
        addArticles(3);
        CampaignStore::Rules r = rules(zone);
        // Zero means no daily limit here, not no posts: account 1 has to send twice in this test.
        r.perAccountDay = 0;
        r.spacingMinutes = 0;
        r.windowStart = 0;
        // 1440 minutes, the end of the day, so the window is open around the clock.
        r.windowEnd = 24 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("轮流"), r);
        CampaignRunner runner(options(folder));
        runToEnd(runner);
        // A later run: an account and four articles joined the groups meanwhile.
        const QList<qint64> joined = addAccounts(1, QStringLiteral("fake_ok"), QStringLiteral("新账号"));
        // Numbers 4 to 7. The group now holds six accounts and seven articles, three of which are
        // already sent.
        addArticles(4, 4);
        runToEnd(runner);

        const QList<Ledger::Post> posts = Ledger::posts(CampaignStore::byId(id)->jobId);
        QList<qint64> users;
        for (const Ledger::Post &p : posts) {
            QCOMPARE(p.state, Ledger::State::Sent);
            users << p.userId;
        }
        // The first run used accounts 1 to 3. The second goes on with 4 and 5, takes the new
        // account, and wraps to account 1 for the seventh article; starting over would have given
        // 1, 2, 3 again.
        QCOMPARE(users, (QList<qint64> { first[0], first[1], first[2], first[3], first[4], joined[0], first[0] }));
        QCOMPARE(int(sites.calls().size()), 7);
    }

    void machineOffSpreadsWhatItMissed()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        const QTimeZone zone("Asia/Tokyo");
        addAccounts(30, QStringLiteral("fake_ok"));
        addArticles(30);
        CampaignStore::Rules r = rules(zone);
        // Thirty accounts could each send on one day, but ten a day for the type stretches the
        // campaign over at least three days.
        r.perAccountDay = 1;
        r.perTypeDay = 10;
        r.windowStart = 9 * 60;
        r.windowEnd = 17 * 60;
        r.start = r.start.addDays(1);
        const qint64 id = CampaignStore::add(QStringLiteral("关机"), r);
        const qint64 job = CampaignStore::byId(id)->jobId;
        CampaignRunner runner(options(folder));
        std::stop_source stop;
        runner.pass(stop.get_token()); // planned; nothing is due before tomorrow's window
        QVERIFY(sites.calls().empty());

        // The machine is off for the first two days of the campaign.
        const QDateTime wake = QDateTime(r.start.addDays(2), QTime(12, 0), zone);
        // Noon on the third day lies inside the 09:00 to 17:00 window, so the runner may send at
        // once, with two days' worth of 20 posts overdue.
        sleepUntil(wake);
        runner.pass(stop.get_token());
        QVERIFY2(sites.calls().size() <= 1, "what was missed went out in one burst");
        runToEnd(runner);

        const QList<SentPost> sent = sentPosts(job);
        QCOMPARE(sent.size(), 30);
        // The window is 480 minutes, shared by 10 posts: 2,880,000 ms, or 48 minutes between
        // posts. What was missed must keep this distance too.
        const qint64 gapMs = qint64(r.windowEnd - r.windowStart) * 60'000 / r.perTypeDay;
        QHash<qint64, int> perDay;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QVERIFY(sent[i].at >= wake);
            const int minute = minutesOfDay(sent[i].at, zone);
            QVERIFY(minute >= r.windowStart && minute < r.windowEnd);
            ++perDay[sent[i].at.toTimeZone(zone).date().toJulianDay()];
            // Neighbours are compared across days as well; there the night between two windows
            // makes the gap far longer than needed.
            if (i > 0)
                // A post may leave a moment after its due time (the runner wakes to the second).
                QVERIFY2(sent[i - 1].at.msecsTo(sent[i].at) >= gapMs - 1000, "posts closer than the window shares out");
        }
        // Catching up must not lift the daily limit: missed posts take later days rather than
        // swelling one.
        for (const int n : perDay)
            QVERIFY(n <= r.perTypeDay);
    }

    void summerTimeKeepsTheLocalWindow()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        const QTimeZone zone("Europe/Berlin");
        QVERIFY(zone.isValid());
        // Berlin moves to summer time in the night to Sunday 28 March 2027.
        const QDate saturday(2027, 3, 27);
        // Makes sure the zone data on this machine really has the change; without it the UTC hours
        // checked at the end would say nothing.
        QVERIFY(zone.offsetFromUtc(QDateTime(saturday, QTime(12, 0), zone))
            != zone.offsetFromUtc(QDateTime(saturday.addDays(1), QTime(12, 0), zone)));
        // The clock is moved to Friday noon before rules() and the first pass, so the planning
        // happens ahead of the change and has to look across it. sleepUntil() only goes forward.
        sleepUntil(QDateTime(saturday.addDays(-1), QTime(12, 0), zone));
        // Three accounts at one post a day need exactly three days for nine articles: Saturday,
        // the Sunday of the change, and Monday.
        addAccounts(3, QStringLiteral("fake_ok"));
        addArticles(9);
        CampaignStore::Rules r = rules(zone);
        r.start = saturday;
        r.perAccountDay = 1;
        r.windowStart = 9 * 60;
        r.windowEnd = 22 * 60 + 30;
        const qint64 id = CampaignStore::add(QStringLiteral("夏令时"), r);
        CampaignRunner runner(options(folder));
        runToEnd(runner);

        const QList<SentPost> sent = sentPosts(CampaignStore::byId(id)->jobId);
        QCOMPARE(sent.size(), 9);
        QMap<QDate, QDateTime> firstOfDay;
        for (const SentPost &p : sent) {
            const QDateTime local = p.at.toTimeZone(zone);
            // The posts come in sending order, so the first one seen for a date is the earliest of
            // that day.
            if (!firstOfDay.contains(local.date()))
                firstOfDay.insert(local.date(), p.at);
            const int minute = minutesOfDay(p.at, zone);
            QVERIFY(minute >= r.windowStart && minute < r.windowEnd);
        }
        // QMap keeps its keys sorted, so the days can be compared as a list.
        QCOMPARE(firstOfDay.keys(), (QList<QDate> { saturday, saturday.addDays(1), saturday.addDays(2) }));
        // Each day opens at 09:00 local: 08:00 UTC before the change, 07:00 UTC after it.
        for (auto it = firstOfDay.cbegin(); it != firstOfDay.cend(); ++it)
            QCOMPARE(minutesOfDay(it.value(), zone), 9 * 60);
        QCOMPARE(firstOfDay.value(saturday).toUTC().time().hour(), 8);
        QCOMPARE(firstOfDay.value(saturday.addDays(1)).toUTC().time().hour(), 7);
    }

    void changedTimeZoneMovesTheWindow()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        addAccounts(2, QStringLiteral("fake_ok"));
        addArticles(2);
        const QTimeZone berlin("Europe/Berlin");
        const QTimeZone tokyo("Asia/Tokyo");
        CampaignStore::Rules r = rules(berlin);
        // Two days ahead, so that no post can leave between the first pass and the change of zone.
        r.start = r.start.addDays(2);
        r.windowStart = 10 * 60;
        // One hour only, so that checking the hour checks the window. 10:00 in Berlin is 17:00 or
        // 18:00 in Tokyo, hence a due time kept from the old zone cannot pass for the new one.
        r.windowEnd = 11 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("换时区"), r);
        CampaignRunner runner(options(folder));
        std::stop_source stop;
        // Plans the posts under Berlin time, so changeRules() has existing due times to move and
        // not just a rule to store.
        runner.pass(stop.get_token());
        r.timeZone = QStringLiteral("Asia/Tokyo");
        runner.changeRules(id, r);
        runToEnd(runner);
        const QList<SentPost> sent = sentPosts(CampaignStore::byId(id)->jobId);
        QCOMPARE(sent.size(), 2);
        for (const SentPost &p : sent) {
            QCOMPARE(p.at.toTimeZone(tokyo).time().hour(), 10);
            QCOMPARE(p.at.toTimeZone(tokyo).date(), r.start);
        }
    }

    void lostReplyIsSettledAfterARestart()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        MetaWeblogDouble wordpress { MetaWeblogDouble::Flavor::WordPress };
        qint64 wp = 0;
        addWordPressAccount(folder, wordpress, &wp);
        if (QTest::currentTestFailed())
            return;
        addArticles(4);
        CampaignStore::Rules r = rules(QTimeZone("Europe/Paris"));
        r.perArticle = 1;
        r.perAccountDay = 0;
        // An hour between posts puts the second one in a pass of its own, where its answer can be
        // lost.
        r.spacingMinutes = 60;
        r.windowStart = 0;
        r.windowEnd = 24 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("断线"), r);
        const qint64 job = CampaignStore::byId(id)->jobId;
        // The first post finds the site; the second one's request creates the post and loses its answer.
        wordpress.setAfterHandled([&wordpress] {
            // True only while the double holds exactly one post. Each request handled in that
            // state arms the failure again, up to the one that creates the second post; after that
            // requests are answered, so the later lookup can succeed.
            if (wordpress.posts().size() == 1)
                wordpress.setFailure(HttpDouble::Failure::LostReply, 1);
        });
        {
            // The inner scope destroys this runner before the next is made, so nothing kept in
            // memory can help to settle the post.
            CampaignRunner runner(options(folder));
            std::stop_source stop;
            runner.pass(stop.get_token());
            // Two or more articles still wait after the first pass, so there is a due time to read
            // here.
            sleepUntil(*runner.nextDue());
            runner.pass(stop.get_token());
        }
        // The two sides disagree at this point: the service has two posts, while the ledger cannot
        // tell whether the second went out. Sending it again would publish it twice.
        QCOMPARE(Ledger::job(job)->unknown, 1);
        QCOMPARE(wordpress.posts().size(), 2);
        wordpress.setAfterHandled({});
        // The process is gone; a new one (as after a restart) takes the campaign on.
        Ledger::interruptRunning();
        // Started after the first runner is gone, so only what the second one logs is counted.
        LogCapture log;
        CampaignRunner again(options(folder));
        runToEnd(again);
        // The uncertain post was looked up and found at the service, once, instead of being sent
        // again.
        QCOMPARE(log.withLabel(SendLabel::PostFound).size(), size_t(1));
        const std::optional<Ledger::Job> after = Ledger::job(job);
        QCOMPARE(after->sent, 4);
        QCOMPARE(after->unknown, 0);
        QStringList published;
        for (const MetaWeblogDouble::Post &post : wordpress.posts())
            published << post.title;
        // Sorted because only the set of titles matters here; a post sent twice would still show
        // as an extra entry. The expected titles end in 1 to 4 and are in order already.
        published.sort();
        QStringList expected;
        for (int i = 1; i <= 4; ++i)
            expected << QStringLiteral("计划文章%1").arg(i);
        QCOMPARE(published, expected);
        // The post that was found has its URL recorded like the three that got their answer.
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 4);
    }

    void slowDownMovesOnlyThatSiteType()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        MetaWeblogDouble wordpress { MetaWeblogDouble::Flavor::WordPress };
        qint64 wp = 0;
        addWordPressAccount(folder, wordpress, &wp);
        if (QTest::currentTestFailed())
            return;
        addAccounts(1, QStringLiteral("fake_ok"));
        addArticles(2);
        CampaignStore::Rules r = rules(QTimeZone("UTC"));
        r.perArticle = 0; // both accounts get both articles
        r.perAccountDay = 0;
        r.spacingMinutes = 0;
        r.windowStart = 0;
        r.windowEnd = 24 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("限速"), r);
        const qint64 job = CampaignStore::byId(id)->jobId;
        // Given in seconds, so half an hour. Set before the failure is armed, so that the refusal
        // already carries it.
        wordpress.setRetryAfter(QByteArrayLiteral("1800"));
        wordpress.setFailure(HttpDouble::Failure::RateLimited, 1);
        // Read before the pass, so that this moment plus 1800 seconds is the least the refused
        // posts have to wait.
        const QDateTime start = Clock::currentDateTimeUtc();
        CampaignRunner runner(options(folder));
        std::stop_source stop;
        runner.pass(stop.get_token());
        // The other site type went on; WordPress's posts wait out what it asked, the other's do not.
        QCOMPARE(int(sites.calls().size()), 1);
        const QList<CampaignStore::DuePost> left = CampaignStore::planned(job);
        // Two accounts times two articles make four posts, of which the fake site took one. The
        // refused post counts as planned again, not as failed, and the other WordPress post waits
        // with it.
        QCOMPARE(left.size(), 3);
        for (const CampaignStore::DuePost &p : left) {
            if (p.userId == wp)
                QVERIFY(p.due >= start.addSecs(1800));
            else
                QVERIFY(p.due <= Clock::currentDateTimeUtc());
        }
        runToEnd(runner);
        // The delay costs no post: once the wait is over, both WordPress posts go out.
        QCOMPARE(Ledger::job(job)->sent, 4);
        QCOMPARE(wordpress.posts().size(), 2);
    }

    void dailyLimitCountsOtherJobs()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        const QTimeZone zone("UTC");
        const QList<qint64> accounts = addAccounts(2, QStringLiteral("fake_ok"));
        const QList<qint64> articles = addArticles(3);
        // A one-off job sends through the first account today.
        SendJobRequest oneOff;
        // The request names the account by its database id, which is how the ledger ties this post
        // to the same account in the campaign.
        oneOff.users
            = { { QString::number(accounts[0]), QStringLiteral("账号1"), QString(), QStringLiteral("fake_ok") } };
        oneOff.articles
            = { { QString::number(articles[2]), QStringLiteral("计划文章3"), QStringLiteral("<p>x</p>"), QString() } };
        oneOff.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs;
        QVERIFY(SendJob::run(stop.get_token(), oneOff, jobs).complete());
        // Both the campaign's zone and the sending marks are UTC, so dates can be compared without
        // converting.
        const QDate today = Clock::currentDateTimeUtc().date();

        CampaignStore::Rules r = rules(zone);
        r.perAccountDay = 1;
        r.perArticle = 1;
        r.spacingMinutes = 0;
        r.windowStart = 0;
        r.windowEnd = 24 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("限额"), r);
        CampaignRunner runner(options(folder));
        runToEnd(runner);
        // Articles 1 and 2 go to accounts 1 and 2, article 3 to account 1 again, which published it
        // in the other job (skipped). Account 1 had its post of today there, so its goes tomorrow.
        const QList<SentPost> sent = sentPosts(CampaignStore::byId(id)->jobId);
        // Three articles were handed out, but one pair is skipped as already published, which
        // leaves two to send.
        QCOMPARE(sent.size(), 2);
        for (const SentPost &p : sent) {
            if (p.userId == accounts[0])
                QVERIFY2(p.at.date() > today, "the account's day was full with the other job's post");
            else
                QCOMPARE(p.at.date(), today);
        }
        QCOMPARE(Ledger::job(CampaignStore::byId(id)->jobId)->skipped, 1);
    }

    // The campaign's job holds posts that wait for their times: resume and retry leave it to the
    // runner (else they would send them all at once), and pruning keeps it (its rotation is there).
    void itsJobIsTheRunnersAlone()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        addAccounts(1, QStringLiteral("fake_ok"));
        addArticles(3);
        CampaignStore::Rules r = rules(QTimeZone("UTC"));
        r.perAccountDay = 0;
        r.windowStart = 0;
        r.windowEnd = 24 * 60;
        const qint64 id = CampaignStore::add(QStringLiteral("独占"), r);
        CampaignRunner runner(options(folder));
        std::stop_source stop;
        // Of three posts only the first is due; the other two are what a resume would wrongly send
        // early.
        QCOMPARE(runner.pass(stop.get_token()).sent, 1);
        const qint64 job = CampaignStore::byId(id)->jobId;
        Ledger::setJobState(job, Ledger::JobState::Interrupted); // as a crash leaves it
        // Both ways of taking up an old job are tried while it looks interrupted, the state in
        // which a one-off job could be resumed.
        for (const SendJobRequest::Kind kind : { SendJobRequest::Kind::Resume, SendJobRequest::Kind::Retry }) {
            SendJobRequest request;
            request.kind = kind;
            request.jobId = job;
            request.dataFolder = folder.path();
            SendJobController jobs;
            const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
            // Refused before anything starts, with a message that names the campaign as the
            // reason.
            QVERIFY(!result.started);
            QVERIFY2(result.error.contains(QStringLiteral("计划任务")), qPrintable(result.error));
        }
        // Neither attempt reached a site, and the two waiting posts are still planned.
        QCOMPARE(int(sites.calls().size()), 1);
        QCOMPARE(Ledger::job(job)->planned, 2);
        // With the job marked finished and the cut-off in the future, neither state nor age
        // explains why prune() removes nothing.
        Ledger::setJobState(job, Ledger::JobState::Finished);
        QCOMPARE(Ledger::prune(QDateTime::currentDateTime().addDays(1)), 0);
        QCOMPARE(Ledger::posts(job).size(), 3);
    }

    void allUnhealthySaysSo()
    {
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        FakeSites sites;
        addAccounts(2, QStringLiteral("fake_ok"));
        addArticles(2);
        // Without a WHERE clause this marks both accounts, so the pass finds no healthy one to
        // give an article to.
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("UPDATE users SET health = 'bad_credentials', health_reason = '密码错误'"));
        CampaignStore::add(QStringLiteral("异常"), rules(QTimeZone("UTC")));
        CampaignRunner runner(options(folder));
        std::stop_source stop;
        const CampaignRunner::Pass pass = runner.pass(stop.get_token());
        // One notice for the campaign, not one for each account.
        QCOMPARE(pass.notices.size(), 1);
        QVERIFY2(pass.notices.first().contains(QStringLiteral("全部异常")), qPrintable(pass.notices.first()));
        QVERIFY(sites.calls().empty());
    }
};

POSTLOOM_TEST(CampaignTest)
#include "CampaignTest.moc"
