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
#include <future>
#include <thread>

using Harbek::Helper::SqlError;
using Harbek::Helper::SQLiteHelper;

namespace {

// A file that cannot be opened reads as empty. The caller compares against non-empty content, so
// that case still fails its check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qlonglong countRows(const QString &table)
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, "SELECT count(*) FROM " + table).toLongLong();
}

// Counts the accounts through a connection of its own, so what it sees is committed.
qlonglong committedAccounts()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(
        QFile::encodeName(GlobalConfig::databaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // The count stays -1 when opening, preparing or stepping fails, so a failure cannot be
    // mistaken for an empty table.
    qlonglong count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM users", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int64(stmt, 0);
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // unfinalized statements. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

QVariantList account(const QString &name)
{
    // The values follow the parameter order of Catalogue::InsertAccount: name, sealed password,
    // group, site type.
    return { name, SqlHelper::sealPassword("p"), 1, "blogger" };
}

} // namespace

class SQLiteHelperTest final : public QObject
{
    Q_OBJECT

private slots:
    void connectionTextRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/tmp/data/postloom.db";
        QTest::newRow("spaces and chinese") << "/home/用户 一/Post loom/postloom.db";
        // The path holds the very characters that separate keys and values in the connection text,
        // so they have to survive being written and read back.
        QTest::newRow("semicolon and equals") << "/srv/a;b=c/x;y.db";
        QTest::newRow("quotes and outer spaces") << " /srv/\"q\"\"/x.db ";
    }

    void connectionTextRoundTrip()
    {
        QFETCH(QString, path);
        QCOMPARE(SQLiteHelper::DatabasePath(SQLiteHelper::ConnectionText(path)), path);
        // A further key after the path must not become part of it, even for the path that itself
        // contains ; and =.
        QCOMPARE(SQLiteHelper::DatabasePath(SQLiteHelper::ConnectionText(path) + "Version=3;"), path);
    }

    void missingFileIsAnErrorNotANewFile()
    {
        // With false the folder starts without a database file, which the final check of this test
        // depends on.
        TempDataFolder folder(false);
        try {
            SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, Catalogue::ListWords, { QVariant() });
            QFAIL("a missing database file was opened");
        } catch (const SqlError &e) {
            QCOMPARE(e.code(), SQLITE_CANTOPEN);
            QVERIFY2(QString::fromUtf8(e.what()).contains(GlobalConfig::databaseFilePath()), e.what());
        }
        // SQLite makes a new file when it is opened with the create flag, so the error alone would
        // not show that nothing was left behind.
        QVERIFY(!QFileInfo::exists(GlobalConfig::databaseFilePath()));
    }

    void notADatabaseStaysUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Five bytes are fewer than the 100-byte header of an SQLite file, so this row covers
        // content too short to hold one.
        QTest::newRow("short text") << QByteArray("hello");
        QTest::newRow("text") << QStringLiteral("这不是数据库，只是一段文字。\n").repeated(40).toUtf8();
        QByteArray junk(8192, '\0');
        // A repeatable pattern instead of random bytes: it starts 7, 138, 18 and repeats after 251
        // bytes. An SQLite file starts with the letter S, which is 83, so this one can never pass
        // for a database.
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
            // The inner block closes the file before Schema::ensure opens it, so the whole content
            // is on disk by then.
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
        // An ordinary read has to refuse the file as well, not only the step that prepares the
        // tables.
        QVERIFY_THROWS_EXCEPTION(SqlError, SqlHelper::getGroups(GlobalConfig::gtype::Users));

        QCOMPARE(readFile(path), content);
        // The pattern would also match side files such as postloom.db-journal or postloom.db-wal,
        // so this shows that the refused attempts left none.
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
        // The user has id 41 and an unsealed password. If the tables were rebuilt or the rows
        // rewritten, the checks on those two values would show it.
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

        // Two calls in a row: the first meets tables it did not make, the second repeats the work,
        // and neither may fail or alter the rows.
        Schema::ensure(GlobalConfig::dbConn);
        Schema::ensure(GlobalConfig::dbConn);

        const auto users = SqlHelper::getUsers(QString(), QString());
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.Rows[0].value("userid"), QStringLiteral("41"));
        // The stored text carries no seal marker, so getUsers hands it out as it is.
        QCOMPARE(users.Rows[0].value("userpass"), QStringLiteral("plain"));
        QCOMPARE(
            SqlHelper::getGroups(GlobalConfig::gtype::Users).Rows.value(0).value("gname"), QStringLiteral("老分组"));
    }

    void scalarOfStatementWithoutRowIsInvalid()
    {
        TempDataFolder folder;
        // A DELETE returns no row, so there is no first column to read, and the result is an
        // invalid QVariant rather than 0.
        QVERIFY(!SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::DeleteAccount, { 999 }).isValid());
    }

    void failureNamesFileAndStatementButNoValue()
    {
        TempDataFolder folder;
        // The CHECK allows at most three characters. The value inserted below has eleven, so the
        // insert fails while it runs, not while it is prepared.
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, "CREATE TABLE probe (x TEXT CHECK (length(x) < 4));", false);
        const QString insert = QStringLiteral("INSERT INTO probe (x) VALUES (?1)");
        try {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, insert, { QStringLiteral("s3cr3t-Pa55") });
            QFAIL("the CHECK constraint did not fire");
        } catch (const SqlError &e) {
            const QString message = QString::fromUtf8(e.what());
            QCOMPARE(e.code(), SQLITE_CONSTRAINT);
            QVERIFY2(message.contains(GlobalConfig::databaseFilePath()), e.what());
            QVERIFY2(message.contains(insert), e.what());
            QVERIFY2(message.contains("CHECK constraint failed"), e.what());
            // Bound values can be passwords. The message may therefore quote the statement with
            // its ?1 placeholder, but not what was bound to it.
            QVERIFY2(!message.contains("s3cr3t"), e.what());
        }
        QCOMPARE(countRows("probe"), 0);
    }

    void wrongNumberOfValuesIsRefused_data()
    {
        // DeleteAccount takes one value, so these rows give one too few and one too many.
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("none") << QVariantList {};
        QTest::newRow("too many") << QVariantList { 1, 2 };
    }

    void wrongNumberOfValuesIsRefused()
    {
        QFETCH(QVariantList, values);
        TempDataFolder folder;
        // This account gets id 1, the same as the first value of the "too many" row. If the
        // surplus value were ignored, the DELETE would hit it and the final count would be 0.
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
        // The exception thrown by the body must reach the caller after the rollback, so
        // InTransaction may not swallow it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SQLiteHelper::InTransaction(GlobalConfig::dbConn, [] {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("rolled back"));
            throw std::runtime_error("stop");
        }));
        QCOMPARE(countRows("users"), 0);

        // The connection is back in autocommit: the next statement is committed on its own.
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("kept")), 1);
        // The count comes from a separate connection. Had the transaction stayed open, the new row
        // would be invisible there and the result would be 0.
        QCOMPARE(committedAccounts(), 1);

        // Both inserts become visible together once the body returns, which makes three accounts
        // with the one kept above.
        SQLiteHelper::InTransaction(GlobalConfig::dbConn, [] {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("two"));
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("three"));
        });
        QCOMPARE(committedAccounts(), 3);
    }

    void secondThreadWaitsForWriteLock()
    {
        TempDataFolder folder;
        const QString connection = GlobalConfig::dbConn;
        constexpr int writes = 5;
        // The writer thread fills ids and failure, and this thread reads them only after join(),
        // so they need no lock.
        QList<qlonglong> ids;
        QString failure;
        std::thread writer;
        std::promise<void> started;

        SQLiteHelper::InTransaction(connection, [&] {
            // This insert takes the write lock before the thread exists, so the writer's first
            // insert is bound to find the database locked.
            SQLiteHelper::ExecuteNonQuery(connection, Catalogue::InsertAccount, account("holder"));
            writer = std::thread([&] {
                started.set_value();
                // An exception that leaves a thread function ends the whole process, so it is
                // caught here and kept as text for the check after join().
                try {
                    for (int i = 0; i < writes; ++i)
                        ids << SQLiteHelper::ExecuteScalar(
                            connection, Catalogue::InsertAccount, account(QStringLiteral("writer %1").arg(i)))
                                   .toLongLong();
                } catch (const std::exception &e) {
                    failure = QString::fromUtf8(e.what());
                }
            });
            // Waiting for the promise makes the sleep begin only when the writer is running.
            // Otherwise a slow thread start could use up the 300 ms.
            started.get_future().wait();
            // Keep the write lock while the writer's first insert is waiting for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        // Joined after the transaction has committed. Joining inside the body would wait for a
        // writer that is itself waiting for the lock this thread holds.
        writer.join();

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(ids.size(), writes);
        for (qlonglong id : std::as_const(ids))
            QVERIFY(id > 1); // after the holder's row
        // The holder's row and the five from the writer make 6, all of them committed.
        QCOMPARE(committedAccounts(), writes + 1);
    }
};

POSTLOOM_TEST(SQLiteHelperTest)

#include "SQLiteHelperTest.moc"
