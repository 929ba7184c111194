// The database helper's own rules: which files it opens, what it refuses, how it reports
// failures, transactions, and two threads writing to one file.

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

using Harbek::Helper::SqlError;
using Harbek::Helper::SQLiteHelper;

namespace {

// A file that cannot be opened gives the same empty array as an empty file. Comparisons against
// non-empty content therefore fail when the file has gone missing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The table name is joined into the text because SQL cannot bind a name as a value, so pass only a
// plain identifier. The count runs on the calling thread's own connection and, unlike
// committedAccounts(), would also see rows that thread has not committed yet.
qlonglong countRows(const QString &table)
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, "SELECT count(*) FROM " + table).toLongLong();
}

// Counts the accounts through a connection of its own, so what it sees is committed.
qlonglong committedAccounts()
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is not made here, so counting cannot bring the
    // database into being.
    sqlite3_open_v2(
        QFile::encodeName(GlobalConfig::databaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // Stays -1 when the statement cannot be prepared or gives no row, which no expected count
    // equals; a failed read is thus never taken for an empty table.
    qlonglong count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM users", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// The values for Catalogue::InsertAccount, in the order of its parameters. The list must keep that
// length, since the helper refuses a statement given too few or too many values.
QVariantList account(const QString &name)
{
    return { name, SqlHelper::sealPassword("p"), 1, "blogger" };
}

// What happens to the data folder's files while a connection has them open.
enum class Displacement { None, Replaced, Removed, MovedAway, LogRemoved, LogReplaced };

// Another SQLite file at `path` (rollback journal, closed): one table of accounts with one row.
void writeOtherDatabase(const QString &path, const char *name)
{
    sqlite3 *db = nullptr;
    // A failed QCOMPARE here returns only from this function. The test is marked as failed, but
    // its caller carries on.
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The name is placed between single quotes in the script, so it must not contain one itself.
    const QByteArray script
        = QByteArray("CREATE TABLE users (userid INTEGER PRIMARY KEY, username TEXT, userpass TEXT, "
                     "webtype TEXT, groupid INTEGER); INSERT INTO users (username) VALUES ('")
        + name + "');";
    QCOMPARE(sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the callers rename it, so that the whole database is in this one file and no
    // handle is left on it.
    sqlite3_close(db);
}

// Uses std::rename because QFile::rename will not overwrite an existing target. On POSIX systems
// the target is swapped in one step, and a connection that had the old file open keeps that old
// file.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// Lets the enum be stored in a QVariant, which the test data table needs. The macro has to stand
// at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Displacement)

class SQLiteHelperTest final : public QObject
{
    Q_OBJECT

private slots:
    // The paths hold the characters that also give the connection text its structure: semicolons,
    // equals signs, double quotes, and spaces at either end that a careless parser would trim.
    void connectionTextRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/tmp/data/postloom.db";
        QTest::newRow("spaces and chinese") << "/home/用户 一/Post loom/postloom.db";
        QTest::newRow("semicolon and equals") << "/srv/a;b=c/x;y.db";
        QTest::newRow("quotes and outer spaces") << " /srv/\"q\"\"/x.db ";
    }

    void connectionTextRoundTrip()
    {
        QFETCH(QString, path);
        QCOMPARE(SQLiteHelper::DatabasePath(SQLiteHelper::ConnectionText(path)), path);
        // A further key after the text must not become part of the path, so ConnectionText has to
        // end its own value in a way that lets another pair follow.
        QCOMPARE(SQLiteHelper::DatabasePath(SQLiteHelper::ConnectionText(path) + "Version=3;"), path);
    }

    void missingFileIsAnErrorNotANewFile()
    {
        TempDataFolder folder(false);
        try {
            SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, Catalogue::ListWords, { QVariant() });
            QFAIL("a missing database file was opened");
        } catch (const SqlError &e) {
            // QFAIL above returns from the test, so this handler is reached only when the helper
            // itself threw.
            QCOMPARE(e.code(), SQLITE_CANTOPEN);
            QVERIFY2(QString::fromUtf8(e.what()).contains(GlobalConfig::databaseFilePath()), e.what());
        }
        // An open that is allowed to create would leave an empty file behind even if the statement
        // then failed.
        QVERIFY(!QFileInfo::exists(GlobalConfig::databaseFilePath()));
    }

    void notADatabaseStaysUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Five bytes, shorter than the 100-byte header of an SQLite file; the next row is 1720
        // bytes of UTF-8, so both sides of that size are tried.
        QTest::newRow("short text") << QByteArray("hello");
        QTest::newRow("text") << QStringLiteral("这不是数据库，只是一段文字。\n").repeated(40).toUtf8();
        QByteArray junk(8192, '\0');
        // A fixed pattern, so every run tests the same bytes: it starts 7, 138, 18 and repeats
        // after 251 bytes. Each full run holds every value from 0 to 250 once, zero bytes
        // included.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + 7) % 251);
        QTest::newRow("binary") << junk;
    }

    void notADatabaseStaysUnchanged()
    {
        QFETCH(QByteArray, content);
        TempDataFolder folder(false);
        const QString path = GlobalConfig::databaseFilePath();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }

        try {
            Schema::ensure(GlobalConfig::dbConn);
            QFAIL("a file that is not a database was taken for one");
        } catch (const SqlError &e) {
            QCOMPARE(e.code(), SQLITE_NOTADB);
        }
        // An ordinary read must refuse the file as well, not only the schema step.
        QVERIFY_THROWS_EXCEPTION(SqlError, SqlHelper::getGroups(GlobalConfig::gtype::Users));

        QCOMPARE(readFile(path), content);
        // The pattern would also match a journal, a write-ahead log or a shared-memory file, so
        // this shows that the refused opens left nothing beside the file.
        QCOMPARE(QDir(folder.path()).entryList({ "postloom.db*" }, QDir::Files), QStringList { "postloom.db" });
    }

    void existingDatabaseIsUsedAsItIs()
    {
        TempDataFolder folder(false);
        // A database made elsewhere, with the five tables in a plainer form and data in them.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(GlobalConfig::databaseFilePath()).constData(), &db,
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
        const char *made
            = "CREATE TABLE users (userid INTEGER PRIMARY KEY, username TEXT, userpass TEXT, webtype TEXT, groupid "
              "INTEGER);"
              "CREATE TABLE articles (aid INTEGER PRIMARY KEY, title TEXT, content TEXT, tags TEXT, groupid INTEGER);"
              "CREATE TABLE words (wordid INTEGER PRIMARY KEY, word TEXT, url TEXT, groupid INTEGER);"
              "CREATE TABLE urls (urlid INTEGER PRIMARY KEY, title TEXT, url TEXT, webtype TEXT, retime TEXT);"
              "CREATE TABLE groups (groupid INTEGER PRIMARY KEY, gname TEXT, gtype INTEGER);"
              "INSERT INTO users VALUES (41, 'kept', 'plain', 'blogger', 2);"
              "INSERT INTO groups VALUES (2, '老分组', 1);";
        QCOMPARE(sqlite3_exec(db, made, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        Schema::ensure(GlobalConfig::dbConn);
        // The second call meets a file the first has already dealt with, and must neither fail nor
        // change the rows.
        Schema::ensure(GlobalConfig::dbConn);

        const auto users = SqlHelper::getUsers(QString(), QString());
        QCOMPARE(users.size(), 1);
        // The id 41 shows the row was kept and not copied under a new number; the password below
        // comes back as it was stored, unsealed.
        QCOMPARE(users.Rows[0].value("userid"), QStringLiteral("41"));
        QCOMPARE(users.Rows[0].value("userpass"), QStringLiteral("plain"));
        // Rows.value(0) gives an empty row when there is none, so a lost group fails the
        // comparison instead of reading past the end.
        QCOMPARE(
            SqlHelper::getGroups(GlobalConfig::gtype::Users).Rows.value(0).value("gname"), QStringLiteral("老分组"));
    }

    void scalarOfStatementWithoutRowIsInvalid()
    {
        TempDataFolder folder;
        // A DELETE produces no result row, so there is no first column to return. The invalid
        // QVariant lets a caller tell this from a real value such as 0.
        QVERIFY(!SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::DeleteAccount, { 999 }).isValid());
    }

    void failureNamesFileAndStatementButNoValue()
    {
        TempDataFolder folder;
        // The value inserted below has 11 characters, so the limit of fewer than 4 makes the CHECK
        // fire.
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, "CREATE TABLE probe (x TEXT CHECK (length(x) < 4));", false);
        const QString insert = QStringLiteral("INSERT INTO probe (x) VALUES (?1)");
        try {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, insert, { QStringLiteral("s3cr3t-Pa55") });
            QFAIL("the CHECK constraint did not fire");
        } catch (const SqlError &e) {
            const QString message = QString::fromUtf8(e.what());
            // SQLite's extended code for a failed CHECK is 275; code() is expected to give the
            // primary code, 19.
            QCOMPARE(e.code(), SQLITE_CONSTRAINT);
            QVERIFY2(message.contains(GlobalConfig::databaseFilePath()), e.what());
            // The message must quote the statement with its ?1 still in place. Text with the
            // values filled in would fail the check on the secret further down.
            QVERIFY2(message.contains(insert), e.what());
            QVERIFY2(message.contains("CHECK constraint failed"), e.what());
            QVERIFY2(!message.contains("s3cr3t"), e.what());
        }
        QCOMPARE(countRows("probe"), 0);
    }

    void wrongNumberOfValuesIsRefused_data()
    {
        QTest::addColumn<QVariantList>("values");
        // SQLite itself treats an unbound parameter as NULL, so without the helper's own check
        // this DELETE would run, match nothing and look like a success.
        QTest::newRow("none") << QVariantList {};
        // The 1 is the id of the account inserted by the test. Had the helper bound what fitted
        // and ignored the rest, that row would be gone and the final count would be 0.
        QTest::newRow("too many") << QVariantList { 1, 2 };
    }

    void wrongNumberOfValuesIsRefused()
    {
        QFETCH(QVariantList, values);
        TempDataFolder folder;
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("a")), 1);
        try {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::DeleteAccount, values);
            QFAIL("the statement ran with the wrong number of values");
        } catch (const SqlError &e) {
            QCOMPARE(e.code(), SQLITE_RANGE);
        }
        QCOMPARE(countRows("users"), 1);
    }

    void transactionRollsBackOnThrow()
    {
        TempDataFolder folder;
        // The exception comes from the body and not from SQLite. It must undo the insert made
        // before it and still reach the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SQLiteHelper::InTransaction(GlobalConfig::dbConn, [] {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("rolled back"));
            throw std::runtime_error("stop");
        }));
        QCOMPARE(countRows("users"), 0);

        // The connection is back in autocommit: the next statement is committed on its own.
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("kept")), 1);
        QCOMPARE(committedAccounts(), 1);

        SQLiteHelper::InTransaction(GlobalConfig::dbConn, [] {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("two"));
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("three"));
        });
        // One account kept earlier plus the two of this transaction; the separate connection sees
        // them only because InTransaction committed when the body returned.
        QCOMPARE(committedAccounts(), 3);
    }

    void checkSeesTheFileLeaveItsPlace_data()
    {
        QTest::addColumn<Displacement>("displacement");
        QTest::addColumn<int>("code"); // SQLITE_OK: the check passes
        QTest::addColumn<QString>("said");
        QTest::newRow("left alone") << Displacement::None << SQLITE_OK << QString();
        QTest::newRow("another database renamed over it")
            << Displacement::Replaced << SQLITE_IOERR << QStringLiteral("替换");
        // Deleting and moving away both leave nothing at the path and give the same code, so only
        // the message tells the two cases apart.
        QTest::newRow("deleted") << Displacement::Removed << SQLITE_CANTOPEN << QStringLiteral("删除");
        QTest::newRow("renamed away") << Displacement::MovedAway << SQLITE_CANTOPEN << QStringLiteral("移走");
        QTest::newRow("write-ahead log deleted")
            << Displacement::LogRemoved << SQLITE_IOERR << QStringLiteral("预写日志");
        QTest::newRow("another file renamed over the write-ahead log")
            << Displacement::LogReplaced << SQLITE_IOERR << QStringLiteral("预写日志");
    }
    void checkSeesTheFileLeaveItsPlace()
    {
        QFETCH(Displacement, displacement);
        QFETCH(int, code);
        QFETCH(QString, said);
        TempDataFolder folder;
        // This write opens the thread's connection and creates the write-ahead log. The connection
        // stays open, so the file it holds and the file at the path can then differ.
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("a")), 1);
        // Must pass before anything is moved, so that a later failure can only come from the
        // displacement.
        SQLiteHelper::CheckFileInPlace(GlobalConfig::dbConn);
        const QString path = GlobalConfig::databaseFilePath();
        const QString wal = path + QStringLiteral("-wal");
        QVERIFY(QFileInfo::exists(wal));
        const QString other = folder.file(QStringLiteral("other.db"));
        switch (displacement) {
        case Displacement::None:
            break;
        case Displacement::Replaced:
            // Built under another name and then renamed, so the path goes straight from the first
            // database to a complete second one.
            writeOtherDatabase(other, "other");
            QVERIFY(renameOver(other, path));
            break;
        case Displacement::Removed:
            QVERIFY(QFile::remove(path));
            break;
        case Displacement::MovedAway:
            QVERIFY(renameOver(path, other));
            break;
        case Displacement::LogRemoved:
            QVERIFY(QFile::remove(wal));
            break;
        // An empty file takes the log's name. A check that only asked whether a log exists would
        // pass here.
        case Displacement::LogReplaced: {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(renameOver(other, wal));
            break;
        }
        }
        // Turns the thrown error into a value so the same check can be run twice and compared; an
        // empty optional means the check passed.
        const auto failure = []() -> std::optional<SqlError> {
            try {
                SQLiteHelper::CheckFileInPlace(GlobalConfig::dbConn);
            } catch (const SqlError &e) {
                return e;
            }
            return std::nullopt;
        };
        const std::optional<SqlError> failed = failure();
        if (code == SQLITE_OK) {
            // With no failure there is no message to read, hence the condition around what().
            QVERIFY2(!failed, failed ? failed->what() : "");
        } else {
            QVERIFY(failed.has_value());
            QCOMPARE(failed->code(), code);
            QVERIFY2(QString::fromUtf8(failed->what()).contains(said), failed->what());
            QVERIFY2(QString::fromUtf8(failed->what()).contains(path), failed->what());
        }
        // A statement between two looks may open whatever file is now at the path; this
        // thread wrote to the first one, so the second look fails as the first did.
        try {
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users"));
        } catch (const SqlError &) { }
        const std::optional<SqlError> again = failure();
        // This holds for the undisturbed case too: both looks must pass there, and both must fail
        // in the others.
        QCOMPARE(again.has_value(), failed.has_value());
        if (again)
            QCOMPARE(again->code(), code);
    }

    // While one thread has the database open, another cannot open a file put in its place
    // (and says so as for any file that is no database, when it is none); once every
    // connection is closed, the file there is used, and the log of the first file is not
    // read into it.
    void replacementIsRefusedWhileTheFirstFileIsOpen_data()
    {
        QTest::addColumn<QByteArray>("junk"); // empty: another database
        QTest::addColumn<int>("code");
        QTest::newRow("another database") << QByteArray() << SQLITE_IOERR;
        QTest::newRow("a file that is no database") << QByteArray(6000, 'j') << SQLITE_NOTADB;
    }
    void replacementIsRefusedWhileTheFirstFileIsOpen()
    {
        QFETCH(QByteArray, junk);
        QFETCH(int, code);
        TempDataFolder folder;
        const QString path = GlobalConfig::databaseFilePath();
        const QString other = folder.file(QStringLiteral("other.db"));
        if (junk.isEmpty()) {
            writeOtherDatabase(other, "only-in-other");
        } else {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(junk), junk.size());
        }
        // Taken before the file is put in place, as the reference for the later comparisons at the
        // path.
        const QByteArray otherBytes = readFile(other);
        // Rows still in the first file's log when it is replaced.
        for (const char *name : { "first-1", "first-2", "first-3" })
            QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account(name)), 1);
        // If the log were empty, the test could not show that its rows stay out of the other
        // database. The rename below moves only the main file, so this log stays beside the
        // replacement.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        QVERIFY(renameOver(other, path));

        // Stays empty if the other thread's statement succeeds, which equals neither expected
        // code.
        std::optional<int> refused;
        // Connections belong to threads, so a new thread has to open the path afresh while this
        // one still holds the first file. The outcome is carried out in a variable and compared
        // here after join(), when nothing else writes to it.
        std::thread([&] {
            try {
                SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users"));
            } catch (const SqlError &e) {
                refused = e.code();
            }
            SQLiteHelper::CloseThreadConnections();
        }).join();
        QCOMPARE(refused, std::optional<int>(code));
        QCOMPARE(readFile(path), otherBytes); // not even read: its header is as it was

        SQLiteHelper::CloseThreadConnections();
        // SQLite removes the log when the last connection closes properly. Were it still there,
        // the next open would find it beside a database it does not belong to.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        if (!junk.isEmpty()) {
            // SELECT 1 needs no table, so the error cannot be down to a missing one: the file
            // itself is refused, even with no connection open.
            QVERIFY_THROWS_EXCEPTION(SqlError, SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, "SELECT 1"));
            QCOMPARE(readFile(path), otherBytes);
            return;
        }
        const Harbek::Helper::DataSet rows
            = SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, QStringLiteral("SELECT username FROM users"));
        // A single row means that none of the three first-file accounts was carried over from the
        // log.
        QCOMPARE(rows.Tables.first().size(), 1);
        QCOMPARE(rows.Tables.first().Rows.first().value(QStringLiteral("username")), QStringLiteral("only-in-other"));
    }

    void secondThreadWaitsForWriteLock()
    {
        TempDataFolder folder;
        const QString connection = GlobalConfig::dbConn;
        constexpr int writes = 5;
        QList<qlonglong> ids;
        QString failure;
        // Declared outside the transaction because the thread outlives it. Joining inside the body
        // would never end: the writer waits for a lock that is released only when the body
        // returns.
        std::thread writer;
        std::promise<void> started;

        SQLiteHelper::InTransaction(connection, [&] {
            // Takes the write lock before the writer exists, so the writer's first insert is
            // certain to find it held.
            SQLiteHelper::ExecuteNonQuery(connection, Catalogue::InsertAccount, account("holder"));
            writer = std::thread([&] {
                started.set_value();
                try {
                    for (int i = 0; i < writes; ++i)
                        ids << SQLiteHelper::ExecuteScalar(
                            connection, Catalogue::InsertAccount, account(QStringLiteral("writer %1").arg(i)))
                                   .toLongLong();
                } catch (const std::exception &e) {
                    // An exception leaving a thread's function ends the whole program, so the text
                    // is kept and checked after the join.
                    failure = QString::fromUtf8(e.what());
                }
            });
            // Shows only that the thread is running, not that it has reached its insert; the pause
            // after it covers that gap.
            started.get_future().wait();
            // Keep the write lock while the writer's first insert is waiting for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        // Comes before the checks, because a failing one returns from the test and destroying a
        // thread that was not joined terminates the program. It also makes ids and failure
        // readable here without a lock.
        writer.join();

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(ids.size(), writes);
        for (qlonglong id : std::as_const(ids))
            QVERIFY(id > 1); // after the holder's row
        // Five writes and the holder's row: 6 accounts, none lost to the wait.
        QCOMPARE(committedAccounts(), writes + 1);
    }

    // What a failure says of itself: a lock (worth waiting out), a failure of the database
    // (every further statement would meet it), or one statement's own (its values). Extended
    // codes count as their primary code.
    void errorKinds_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("ofDatabase");
        // A lock counts as a failure of the database as well, so code that wants to wait and retry
        // has to ask isLock() before isOfDatabase().
        QTest::newRow("busy") << SQLITE_BUSY << true << true;
        // The primary code is the low byte of an extended one: 517 for the snapshot case gives 5,
        // SQLITE_BUSY, and 2067 for the unique constraint below gives 19, SQLITE_CONSTRAINT.
        QTest::newRow("busy snapshot") << SQLITE_BUSY_SNAPSHOT << true << true;
        QTest::newRow("locked by shared cache") << SQLITE_LOCKED_SHAREDCACHE << true << true;
        QTest::newRow("full") << SQLITE_FULL << false << true;
        QTest::newRow("write error") << SQLITE_IOERR_WRITE << false << true;
        QTest::newRow("read-only") << SQLITE_READONLY << false << true;
        QTest::newRow("cannot open") << SQLITE_CANTOPEN << false << true;
        QTest::newRow("corrupt") << SQLITE_CORRUPT << false << true;
        QTest::newRow("not a database") << SQLITE_NOTADB << false << true;
        QTest::newRow("unique") << SQLITE_CONSTRAINT_UNIQUE << false << false;
        QTest::newRow("too big") << SQLITE_TOOBIG << false << false;
        QTest::newRow("mismatch") << SQLITE_MISMATCH << false << false;
    }

    void errorKinds()
    {
        QFETCH(int, code);
        QFETCH(bool, lock);
        QFETCH(bool, ofDatabase);
        // Built straight from the code, so the sorting is tested without a database or a real
        // failure.
        const Harbek::Helper::SqlError error(code, "test");
        QCOMPARE(error.isLock(), lock);
        QCOMPARE(error.isOfDatabase(), ofDatabase);
    }
};

POSTLOOM_TEST(SQLiteHelperTest)

#include "SQLiteHelperTest.moc"
