// The schema's versions and the send ledger's tables: a database of any earlier version opens
// and is upgraded in one step, keeping its rows; a newer one is refused untouched; a file that
// cannot be written is refused before anything else happens; each post moves only along its
// states, and a post is recorded sent exactly once, with its urls row in the same transaction.

#include "storage/Ledger.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using Harbek::Helper::SqlError;
using Harbek::Helper::SQLiteHelper;

namespace {

// A database as an earlier program wrote it: `script` run on a new file, then closed.
void writeRawDatabase(const QString &script)
{
    // This thread's connection is closed before the file is deleted, so the helper does not keep
    // an open handle to the old database.
    SQLiteHelper::CloseThreadConnections();
    QFile::remove(GlobalConfig::databaseFilePath());
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(GlobalConfig::databaseFilePath()).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_close(db);
}

QStringList columnsOf(const QString &table)
{
    QStringList names;
    SQLiteHelper::ExecuteEach(GlobalConfig::dbConn, QStringLiteral("SELECT name FROM pragma_table_info(?1)"), { table },
        [&](Harbek::Helper::DataRow &row) { names << row.value(QStringLiteral("name")); });
    return names;
}

// Its urls table has neither userid nor jobid, the columns the upgrade must add. The script sets
// no user_version, so SQLite reports 0, and its single urls row shows whether data survives.
const char *const FiveTablesWithoutVersion = R"(
CREATE TABLE users (userid INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT, userpass TEXT, webtype TEXT, groupid INTEGER);
CREATE TABLE articles (aid INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, content TEXT, tags TEXT, groupid INTEGER);
CREATE TABLE words (wordid INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT, url TEXT, groupid INTEGER);
CREATE TABLE urls (urlid INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, url TEXT, webtype TEXT, retime TEXT);
CREATE TABLE groups (groupid INTEGER PRIMARY KEY AUTOINCREMENT, gname TEXT, gtype INTEGER);
INSERT INTO urls (title, url, webtype, retime) VALUES ('旧文章', 'https://old.example/1', 'ghost', '2024-01-01 10:00:00');
INSERT INTO users (username, userpass, webtype, groupid) VALUES ('旧账号', 'plain', 'ghost', 1);
)";

// Names and titles are derived from the ids, so planned(7, 3) is account 用户7 with article 文章3. A
// skip reason makes createJob record the post as skipped; an empty one leaves it planned.
Ledger::PlannedPost planned(qint64 user, qint64 article, const QString &skip = QString())
{
    return { user, QStringLiteral("用户%1").arg(user), QStringLiteral("ghost"), article,
        QStringLiteral("文章%1").arg(article), skip };
}

} // namespace

class LedgerTest final : public QObject
{
    Q_OBJECT

private slots:
    void earlierVersionsUpgrade_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("urlRows");
        // An empty script writes no file at all, so Schema::ensure starts from nothing.
        QTest::newRow("new file") << QString() << 0;
        QTest::newRow("five tables, no version") << QString::fromUtf8(FiveTablesWithoutVersion) << 1;
        // Same tables as the row above, but with the version stamped, so both starting versions
        // are covered with one layout.
        QTest::newRow("version 1") << QString::fromUtf8(FiveTablesWithoutVersion)
                + QStringLiteral("PRAGMA user_version = 1;")
                                   << 1;
    }
    void earlierVersionsUpgrade()
    {
        QFETCH(QString, script);
        QFETCH(int, urlRows);
        TempDataFolder folder(false);
        if (!script.isEmpty())
            writeRawDatabase(script);
        Schema::ensure(GlobalConfig::dbConn);
        QCOMPARE(Schema::version(GlobalConfig::dbConn), Schema::CurrentVersion);
        // The old script has neither of these columns, nor a posts table, so finding them proves
        // that the upgrade changed an existing table and created a new one.
        QVERIFY(columnsOf(QStringLiteral("urls")).contains(QStringLiteral("userid")));
        QVERIFY(columnsOf(QStringLiteral("urls")).contains(QStringLiteral("jobid")));
        QVERIFY(columnsOf(QStringLiteral("posts")).contains(QStringLiteral("sending_at")));
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), urlRows);
        if (urlRows)
            QCOMPARE(urls.Rows[0].value(QStringLiteral("url")), QStringLiteral("https://old.example/1"));
        // Running it again changes nothing and fails nothing.
        Schema::ensure(GlobalConfig::dbConn);
        QCOMPARE(Schema::version(GlobalConfig::dbConn), Schema::CurrentVersion);
    }

    void newerDatabaseIsRefusedUntouched()
    {
        TempDataFolder folder(false);
        writeRawDatabase(QString::fromUtf8(FiveTablesWithoutVersion) + QStringLiteral("PRAGMA user_version = 99;"));
        // Joins the definitions of all schema objects into one string, so a table, index or column
        // added before the refusal would show as a difference.
        const QString tables = QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master");
        const QString before = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, tables).toString();
        QVERIFY_THROWS_EXCEPTION(Schema::NewerDatabase, Schema::ensure(GlobalConfig::dbConn));
        // The refusal must not stamp its own version over the 99, or the next start would take the
        // file for a current one.
        QCOMPARE(Schema::version(GlobalConfig::dbConn), 99);
        QCOMPARE(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, tables).toString(), before);
        QVERIFY(!columnsOf(QStringLiteral("urls")).contains(QStringLiteral("jobid")));
    }

    // A file that can be read but not written would let the program start and then record
    // nothing: it is refused where the tables are checked.
    void readOnlyDatabaseIsRefused()
    {
        TempDataFolder folder;
        // A connection opened while the folder was writable could still write, so it is closed and
        // ensure has to open the file under the new permissions.
        SQLiteHelper::CloseThreadConnections();
        const FaultSupport::ReadOnlyDataFolder readOnly;
        if (!readOnly.holds())
            QSKIP("the data folder cannot be made read-only here");
        try {
            Schema::ensure(GlobalConfig::dbConn);
            QFAIL("a read-only database was accepted");
        } catch (const SqlError &e) {
            // Either code is a proper refusal: the fault may show when the file is opened or only
            // at the first write.
            QVERIFY2(e.code() == SQLITE_READONLY || e.code() == SQLITE_CANTOPEN, e.what());
        }
    }

    void planIsWrittenWholeWithSkips()
    {
        TempDataFolder folder;
        // Three posts, the second carrying a skip reason. The counts below must add up: 3 in
        // total, 2 planned and 1 skipped, with order numbers starting at 1.
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"),
            { planned(1, 1), planned(2, 2, Ledger::AlreadySent), planned(1, 3) });
        const QList<Ledger::Post> posts = Ledger::posts(job);
        QCOMPARE(posts.size(), 3);
        QCOMPARE(posts[0].order, 1);
        QCOMPARE(posts[1].state, Ledger::State::Skipped);
        QCOMPARE(posts[1].reason, Ledger::AlreadySent);
        QCOMPARE(posts[2].state, Ledger::State::Planned);
        const Ledger::Job row = *Ledger::job(job);
        QCOMPARE(row.state, Ledger::JobState::Running);
        QCOMPARE(row.total, 3);
        QCOMPARE(row.planned, 2);
        QCOMPARE(row.skipped, 1);
    }

    // The rows the job is handed as the plan is written are the rows the ledger then holds.
    void planHandsBackTheRowsAsWritten()
    {
        TempDataFolder folder;
        Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(5, 5) }); // ids start above 1
        QList<Ledger::Post> written;
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 1, QStringLiteral("{}"),
            { planned(1, 1), planned(2, 2, Ledger::AlreadySent), planned(1, 3) },
            [&written](Ledger::Post &&row) { written.append(std::move(row)); });
        const QList<Ledger::Post> stored = Ledger::posts(job);
        QCOMPARE(written.size(), stored.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const Ledger::Post &w = written.at(i);
            const Ledger::Post &s = stored.at(i);
            QCOMPARE(w.id, s.id);
            QCOMPARE(w.jobId, s.jobId);
            QCOMPARE(w.order, s.order);
            QCOMPARE(w.userId, s.userId);
            QCOMPARE(w.userName, s.userName);
            QCOMPARE(w.webType, s.webType);
            QCOMPARE(w.articleId, s.articleId);
            QCOMPARE(w.title, s.title);
            QCOMPARE(w.state, s.state);
            QCOMPARE(w.reason, s.reason);
            QCOMPARE(w.changed, s.changed);
            QCOMPARE(w.sendingAt.isValid(), s.sendingAt.isValid());
        }
        // A failure of the one handed the rows undoes the whole job.
        const int jobsBefore = int(Ledger::jobs().size());
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError,
            Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(1, 1), planned(2, 2) },
                [&handed](Ledger::Post &&) {
                    if (++handed == 2)
                        throw std::runtime_error("the job could not take its post");
                }));
        QCOMPARE(handed, 2);
        QCOMPARE(int(Ledger::jobs().size()), jobsBefore);
    }

    void planUnderLockWritesNothing()
    {
        TempDataFolder folder;
        // Makes the attempt give up after a short wait for the lock.
        FaultSupport::shortenBusyTimeout(200);
        {
            // Held only for this block, so the check afterwards reads the database with the lock
            // gone. It must find no job, not even one without posts.
            const FaultSupport::DatabaseLock lock;
            QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError,
                Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(1, 1) }));
        }
        QVERIFY(Ledger::jobs().isEmpty());
    }

    void postIsSentOnceWithItsRecord()
    {
        TempDataFolder folder;
        const qint64 job = Ledger::createJob(QStringLiteral("command"), 1, QStringLiteral("{}"), { planned(7, 3) });
        Ledger::Post post = Ledger::posts(job).first();
        // Sent without a sending mark is no transition the ledger knows.
        QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError, Ledger::markSent(post, QStringLiteral("https://x.example/1")));
        // The title passed here differs from the planned 文章3, and it is this one that must reach
        // the urls row.
        Ledger::markSending(post.id, QStringLiteral("改写后的标题"), QStringLiteral("正文开头"));
        // Only a planned post can be marked as sending. This is what keeps two callers from both
        // taking the same post.
        QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError, Ledger::markSending(post.id, QString(), QString()));
        // A Post is a copy taken when it was read, so it must be fetched again to carry the new
        // state, title and sending time.
        post = Ledger::posts(job).first();
        QCOMPARE(post.state, Ledger::State::Sending);
        QVERIFY(post.sendingAt.isValid());
        // Compared in UTC with a minute of slack either way; a local time stored as if it were UTC
        // would be off by hours in many zones.
        QVERIFY(qAbs(post.sendingAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        Ledger::markSent(post, QStringLiteral("https://x.example/1"));
        // A second record of the same post is refused and leaves no second urls row.
        QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError, Ledger::markSent(post, QStringLiteral("https://x.example/2")));
        // Reads the table directly so that userid and jobid, which tie the record to its account
        // and job, are checked too.
        const Harbek::Helper::DataSet set = SQLiteHelper::ExecuteDataSet(
            GlobalConfig::dbConn, QStringLiteral("SELECT title, url, webtype, userid, jobid FROM urls"));
        QCOMPARE(set.Tables.first().size(), 1);
        const Harbek::Helper::DataRow &url = set.Tables.first().Rows.first();
        QCOMPARE(url.value(QStringLiteral("title")), QStringLiteral("改写后的标题"));
        QCOMPARE(url.value(QStringLiteral("url")), QStringLiteral("https://x.example/1"));
        QCOMPARE(url.value(QStringLiteral("userid")), QStringLiteral("7"));
        QCOMPARE(url.value(QStringLiteral("jobid")), QString::number(job));
        // A pair is an account with an article: account 7 has sent article 3, but not article 4.
        QVERIFY(Ledger::pairSent(7, 3));
        QVERIFY(!Ledger::pairSent(7, 4));
        QCOMPARE(Ledger::urlsOfAccount(7), QStringList { QStringLiteral("https://x.example/1") });
        QCOMPARE(Ledger::job(job)->sent, 1);
    }

    // Lanes hand their changes to the one writer at the same moment, so many share a
    // transaction: a change that is refused (a second record of a post) fails alone, and every
    // other one is on disk when its call returns.
    void changesArrivingTogetherFailAlone()
    {
        TempDataFolder folder;
        constexpr int Lanes = 8;
        constexpr int PostsPerLane = 25;
        QList<Ledger::PlannedPost> plan;
        // Deals posts out in turn: i = 0 and i = 8 both go to account 1, with articles 1 and 9.
        // Each of the 8 accounts gets 25 posts, and no article appears twice.
        for (int i = 0; i < Lanes * PostsPerLane; ++i)
            plan.append(planned(1 + i % Lanes, 1 + i));
        const qint64 job = Ledger::createJob(QStringLiteral("command"), 0, QStringLiteral("{}"), plan);
        const QList<Ledger::Post> posts = Ledger::posts(job);
        // Lanes only count, and the checks wait until they have ended, because a QVERIFY inside
        // the lambda would return from the lambda and not from the test.
        std::atomic<int> refused { 0 };
        std::atomic<int> unexpected { 0 };
        {
            // The threads join when this vector is destroyed at the end of the block, so the
            // counters are final when they are read.
            std::vector<std::jthread> lanes;
            for (int lane = 0; lane < Lanes; ++lane) {
                lanes.emplace_back([&, lane] {
                    // Copies each post, so a lane can change its state without touching the list
                    // that all lanes read.
                    for (Ledger::Post post : posts) {
                        if (post.userId != 1 + lane)
                            continue;
                        try {
                            Ledger::markSending(post.id, post.title, QStringLiteral("正文"));
                            // markSending is given only the id and cannot update this copy, so the
                            // state is moved on by hand instead of reading the post again.
                            post.state = Ledger::State::Sending;
                            Ledger::markSent(post, QStringLiteral("https://x.example/%1").arg(post.id));
                        } catch (const std::exception &) {
                            ++unexpected;
                        }
                        try {
                            // The post is already recorded as sent, so this must be refused each
                            // time. A call that succeeded would leave the refused count below 200.
                            Ledger::markSent(post, QStringLiteral("https://x.example/again/%1").arg(post.id));
                        } catch (const Ledger::LedgerError &) {
                            ++refused;
                        }
                    }
                    // Connections belong to the thread that opened them, so each lane closes its
                    // own before it ends.
                    SQLiteHelper::CloseThreadConnections();
                });
            }
        }
        QCOMPARE(unexpected.load(), 0);
        QCOMPARE(refused.load(), Lanes * PostsPerLane);
        QCOMPARE(Ledger::job(job)->sent, Lanes * PostsPerLane);
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), Lanes * PostsPerLane);
        // Only the second attempts carry "again" in their address, so finding it would mean that a
        // refused change had reached the disk.
        for (const Harbek::Helper::DataRow &row : urls.Rows)
            QVERIFY(!row.value(QStringLiteral("url")).contains(QStringLiteral("again")));
    }

    // The urls row and the sent state go together or not at all.
    void sentRecordUnderFullDiskLeavesThePostSending()
    {
        TempDataFolder folder;
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(1, 1) });
        Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, post.title, QString());
        post = Ledger::posts(job).first();
        {
            const FaultSupport::DatabaseFull full;
            // The 64 KB address needs new pages; a short one might still fit into space the file
            // already has, and the record would then succeed.
            QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError,
                Ledger::markSent(post, QStringLiteral("https://x.example/") + QString(64 * 1024, 'a')));
        }
        // The post stays in Sending, neither sent nor back to planned, and no urls row exists
        // without the matching state.
        QCOMPARE(Ledger::posts(job).first().state, Ledger::State::Sending);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }

    // A post's record is never committed to a file that is not the one the ledger has been
    // writing: not to a copy of it put in its place (the copy would take the change without
    // a word), not while its write-ahead log is gone. The change fails as the ledger's error.
    void recordGoesNowhereButTheFileInUse_data()
    {
        QTest::addColumn<bool>("copyPutInPlace"); // else: the log removed
        QTest::newRow("a copy of the database renamed over it") << true;
        QTest::newRow("its write-ahead log removed") << false;
    }
    void recordGoesNowhereButTheFileInUse()
    {
        QFETCH(bool, copyPutInPlace);
        TempDataFolder folder;
        const QString path = GlobalConfig::databaseFilePath();
        const qint64 job = Ledger::createJob(QStringLiteral("command"), 0, QStringLiteral("{}"), { planned(1, 1) });
        const Ledger::Post planned = Ledger::posts(job).first();
        Ledger::markSending(planned.id, planned.title, QString());
        const Ledger::Post post = Ledger::posts(job).first();
        if (copyPutInPlace) {
            const QString copy = folder.file(QStringLiteral("copy.db"));
            SQLiteHelper::Backup(GlobalConfig::dbConn, SQLiteHelper::ConnectionText(copy));
            SQLiteHelper::CloseThreadConnections();
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT 1")); // the ledger's file again
            QVERIFY(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path + QStringLiteral("-wal")));
        }
        try {
            Ledger::markSent(post, QStringLiteral("https://x.example/1"));
            QFAIL("the record was committed");
        } catch (const Ledger::LedgerError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(copyPutInPlace ? QStringLiteral("替换") : QStringLiteral("预写日志")), e.what());
        }
        QVERIFY_THROWS_EXCEPTION(Ledger::LedgerError, Ledger::markState(post.id, Ledger::State::Unknown, QString()));
        // What the file at the path holds, read as the next program would.
        SQLiteHelper::CloseThreadConnections();
        QCOMPARE(Ledger::posts(job).first().state, Ledger::State::Sending);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }

    void interruptAndPrune()
    {
        TempDataFolder folder;
        // Stands for a run that ended without closing its job: it is left in the running state
        // that createJob gives it.
        const qint64 crashed = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(1, 1) });
        const qint64 done = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { planned(1, 2) });
        Ledger::Post post = Ledger::posts(done).first();
        Ledger::markSending(post.id, post.title, QString());
        // The post is read again because the copy above still has the state from before
        // markSending.
        Ledger::markSent(Ledger::posts(done).first(), QStringLiteral("https://x.example/2"));
        Ledger::setJobState(done, Ledger::JobState::Finished);
        // Counts only the job still running; the finished one must not be turned into an
        // interrupted one.
        QCOMPARE(Ledger::interruptRunning(), 1);
        QCOMPARE(Ledger::job(crashed)->state, Ledger::JobState::Interrupted);
        QVERIFY(Ledger::job(crashed)->resumable());

        QCOMPARE(Ledger::prune(QDateTime::currentDateTime().addDays(-1)), 0); // ended today
        // The cutoff lies slightly in the future, so a job that ended a moment ago counts as
        // older. With the cutoff a day back, the same job was kept.
        QCOMPARE(Ledger::prune(QDateTime::currentDateTime().addSecs(5)), 1);
        QVERIFY(!Ledger::job(done));
        QVERIFY(Ledger::posts(done).isEmpty());
        QVERIFY(Ledger::job(crashed)); // not finished: kept
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 1); // the record of the post stays
    }

    // The claim on a pair, as two jobs meet it: one post holds it at a time, a sent pair is
    // not claimed again (unless repeats are allowed), and an outcome gives the hold back.
    void claimIsOnePostAtATime()
    {
        TempDataFolder folder;
        using Kind = Ledger::PairClaim::Kind;
        const auto postOf = [](qint64 job) { return Ledger::posts(job).first(); };
        const qint64 first = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), { planned(1, 1) });
        const qint64 second = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), { planned(1, 1) });
        const Ledger::Post a = postOf(first);
        const Ledger::Post b = postOf(second);
        QCOMPARE(Ledger::markSending(a.id, a.title, QString()).kind, Kind::Claimed);
        const Ledger::PairClaim held = Ledger::markSending(b.id, b.title, QString(), true);
        QCOMPARE(held.kind, Kind::InFlight);
        QCOMPARE(held.holder, a.id);
        QCOMPARE(postOf(second).state, Ledger::State::Planned); // refused: unchanged
        QCOMPARE(Ledger::pairState(1, 1, false).kind, Kind::InFlight);

        // Unknown still holds; failed gives it back.
        Ledger::markState(a.id, Ledger::State::Unknown, QStringLiteral("无应答"));
        QCOMPARE(Ledger::pairState(1, 1, false).kind, Kind::InFlight);
        Ledger::markState(a.id, Ledger::State::Failed, QStringLiteral("拒绝"));
        QCOMPARE(Ledger::pairState(1, 1, false).kind, Kind::Claimed);
        QCOMPARE(Ledger::markSending(b.id, b.title, QString()).kind, Kind::Claimed);
        Ledger::markSent(postOf(second), QStringLiteral("https://x.example/1"));

        // Sent: refused, unless repeats are allowed; the record outlives pruning.
        const qint64 third = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), { planned(1, 1) });
        QCOMPARE(Ledger::markSending(postOf(third).id, QString(), QString()).kind, Kind::AlreadySent);
        Ledger::setJobState(second, Ledger::JobState::Finished);
        QCOMPARE(Ledger::prune(QDateTime::currentDateTime().addSecs(5)), 1);
        QVERIFY(Ledger::pairSent(1, 1));
        QCOMPARE(Ledger::pairState(1, 1, false).kind, Kind::AlreadySent);
        QCOMPARE(Ledger::markSending(postOf(third).id, QString(), QString(), true).kind, Kind::Claimed);
        QCOMPARE(Ledger::pairState(1, 2, false).kind, Kind::Claimed); // another article: free
    }

    // A finished job with a post still unknown is kept by pruning: that post is settled from
    // its rows.
    void pruneKeepsJobsWithPostsInFlight()
    {
        TempDataFolder folder;
        const qint64 job = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), { planned(1, 1) });
        const Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, post.title, QString());
        Ledger::markState(post.id, Ledger::State::Unknown, QStringLiteral("无应答"));
        Ledger::setJobState(job, Ledger::JobState::Finished);
        QCOMPARE(Ledger::prune(QDateTime::currentDateTime().addSecs(5)), 0);
        QCOMPARE(Ledger::posts(job).size(), 1);
    }

    // A database of version 3 gains the publication records of what it already holds: sent
    // posts, urls rows that name their account (a pruned job's, by title), posts in flight.
    void versionThreeGainsThePublicationRecords()
    {
        TempDataFolder folder(false);
        Schema::ensure(GlobalConfig::dbConn);
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral(R"(
DROP TABLE campaigns; DROP INDEX posts_due; DROP INDEX posts_in_flight; DROP INDEX posts_by_sending_at;
ALTER TABLE posts DROP COLUMN due;
ALTER TABLE users DROP COLUMN proxy; ALTER TABLE users DROP COLUMN proxy_pass;
DROP TABLE publications; ALTER TABLE urls DROP COLUMN aid; PRAGMA user_version = 3;
INSERT INTO articles (aid, title) VALUES (1, '一'), (2, '二'), (3, '三'), (4, '四');
INSERT INTO jobs (jobid, started, origin, schedule, settings, state)
    VALUES (1, '2026-01-01T00:00:00Z', 'window', 0, '{}', 'interrupted');
INSERT INTO urls (urlid, title, url, webtype, retime, userid, jobid)
    VALUES (1, '一', 'https://x.example/1', 'ghost', 't', 7, 1), (2, '三', 'https://x.example/3', 'ghost', 't', 7, 9);
INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, url, changed, urlid) VALUES
    (1, 1, 7, 'u', 'ghost', 1, '一', 'sent', 'https://x.example/1', 't', 1),
    (1, 2, 7, 'u', 'ghost', 2, '二', 'unknown', NULL, 't', NULL),
    (1, 3, 7, 'u', 'ghost', 4, '四', 'planned', NULL, 't', NULL);
)"),
            false);
        SQLiteHelper::CloseThreadConnections();
        Schema::ensure(GlobalConfig::dbConn);
        using Kind = Ledger::PairClaim::Kind;
        QCOMPARE(Ledger::pairState(7, 1, false).kind, Kind::AlreadySent);
        QCOMPARE(Ledger::pairState(7, 2, false).kind, Kind::InFlight);
        QCOMPARE(Ledger::pairState(7, 3, false).kind, Kind::AlreadySent); // its job's posts were pruned
        QCOMPARE(Ledger::pairState(7, 4, false).kind, Kind::Claimed);
        QCOMPARE(
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT aid FROM urls WHERE urlid = 1"))
                .toInt(),
            1);
    }
};

POSTLOOM_TEST(LedgerTest)
#include "LedgerTest.moc"
