// Storage benchmark: writing, listing and deleting 100,000 accounts.
//
//   storage_insert_per_row  insert account through ExecuteScalar, password sealed, each row
//                           committed on its own (what one add costs; no bulk path writes so)
//   storage_insert_one_txn  the same rows in one transaction
//   storage_getusers        SqlHelper::getUsers over all rows, every password opened
//   storage_raw_read        the same rows read straight through sqlite3 into text, every
//                           password opened (the reference: the same work, raw)
//   storage_delete_batched  SqlHelper::deleteAccounts of every tenth account (one transaction
//                           of batched statements)
//   storage_delete_raw      the same ids deleted from the same rows in the other database by one
//                           raw statement in one transaction (the reference)
//
// Usage: storage_bench [rows]   (default 100000)

#include "BenchCheck.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

QString userName(int i)
{
    return QStringLiteral("user%1@example.org").arg(i, 6, 10, QLatin1Char('0'));
}

// Non-ASCII letters, both quote characters and a semicolon make a wrong encoding or quoting step
// show up when the text is compared after storage. The final % has no digit after it, so arg()
// leaves it alone.
QString password(int i)
{
    return QStringLiteral("pässwörd-%1-'\";%").arg(i);
}

// The order matters: insertion and verification both pick by index modulo the list size, so
// account index 7 is livejournal in both places.
const QStringList &siteTypes()
{
    static const QStringList keys = { QStringLiteral("wordpress_com"), QStringLiteral("livejournal"),
        QStringLiteral("dreamwidth"), QStringLiteral("blogger"), QStringLiteral("tumblr"), QStringLiteral("cnblogs") };
    return keys;
}

// Inserts `rows` accounts through the catalogue; every returned id must be the next one.
void insertAccounts(int rows)
{
    // The loop index counts from 0 and userid from 1, so index 0 must get id 1. That holds only in
    // a database with no accounts yet.
    for (int i = 0; i < rows; ++i) {
        const QVariant id = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { userName(i), SqlHelper::sealPassword(password(i)), qlonglong(i % 20 + 1),
                siteTypes().at(i % siteTypes().size()) });
        // Stops at the first wrong id, so one broken sequence is reported once and not for every
        // remaining row.
        if (Harbek::Helper::ConvertHelper::ToInt(id) != i + 1) {
            check(false, "insert account yields the next userid");
            return;
        }
    }
}

// Counts in whichever database GlobalConfig::dbConn names at the moment, so the result depends on
// the last setDataFolder call.
qlonglong countAccounts()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users")).toLongLong();
}

// The order is fixed: the folder has to exist before a database can be created in it, and the
// schema goes to the connection that is current after the switch.
void usePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument ends in the refusal below.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows < 2) {
        std::fprintf(stderr, "storage_bench: rows must be at least 2\n");
        return 2;
    }

    // Declared outside the try block, so its destructor removes both databases on every later
    // return, the one after an exception included.
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "storage_bench: no temporary folder\n");
        return 2;
    }
    // Set once before the first password is sealed and kept for the whole run, so rows sealed by
    // the inserts can be opened by the reads.
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));

    const QString perRowFolder = root.filePath(QStringLiteral("per-row"));
    const QString oneTxnFolder = root.filePath(QStringLiteral("one-txn"));

    try {
        usePrivateFolder(perRowFolder);
        const double perRow = millis([&] { insertAccounts(rows); });
        check(countAccounts() == rows, "per-row insert stored every row");
        // Copied now because the next folder switch changes the current connection; the raw read
        // needs this one to find the per-row file.
        const QString perRowConnection = GlobalConfig::dbConn;

        usePrivateFolder(oneTxnFolder);
        const double oneTxn
            = millis([&] { SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] { insertAccounts(rows); }); });
        check(countAccounts() == rows, "one-transaction insert stored every row");

        // Only the folder is switched here, since this database already has its schema and rows.
        GlobalConfig::setDataFolder(perRowFolder);
        Harbek::Helper::DataTable users;
        const double getUsers = millis([&] { users = SqlHelper::getUsers(QString(), QString()); });
        check(users.size() == rows, "getUsers lists every account");
        if (users.size() == rows) {
            // First, middle and last row: with 100000 rows the userids are 1, 50001 and 100000.
            // With 2 rows the last is simply checked twice.
            for (int i : { 0, rows / 2, rows - 1 }) {
                const Harbek::Helper::DataRow &row = users.Rows.at(i);
                check(row.value(QStringLiteral("userid")) == QString::number(i + 1), "getUsers rows in userid order");
                check(row.value(QStringLiteral("username")) == userName(i), "getUsers username");
                check(row.hasValue(QStringLiteral("userpass")) && row.value(QStringLiteral("userpass")) == password(i),
                    "getUsers opens the password");
                check(
                    row.value(QStringLiteral("webtype")) == siteTypes().at(i % siteTypes().size()), "getUsers webtype");
            }
        }

        // The reference: the same rows straight from sqlite3 into text, passwords left sealed.
        const QByteArray path = QFile::encodeName(SQLiteHelper::DatabasePath(perRowConnection));
        sqlite3 *db = nullptr;
        check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "raw open");
        std::vector<QStringList> raw;
        const double rawRead = millis([&] {
            sqlite3_stmt *stmt = nullptr;
            // Column order fixes the indexes used below (1 username, 2 userpass), and the sort
            // makes raw.back() the last account inserted.
            sqlite3_prepare_v2(db, "SELECT userid, username, userpass, webtype, groupid FROM users ORDER BY userid", -1,
                &stmt, nullptr);
            raw.reserve(size_t(rows));
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList row;
                row.reserve(5);
                for (int c = 0; c < 5; ++c) {
                    // The text is fetched before its byte count because the call may convert the
                    // value, as for the integer userid. SQLite's buffer lasts only until the next
                    // step, so fromUtf8 copies it.
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                    row << QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
                }
                // A password that cannot be opened becomes an empty string, so the row still
                // counts and the loop goes on.
                row[2] = SqlHelper::openPassword(row[2]).value_or(QString());
                raw.push_back(std::move(row));
            }
            sqlite3_finalize(stmt);
        });
        sqlite3_close(db);
        check(raw.size() == size_t(rows), "raw read sees every row");
        if (raw.size() == size_t(rows)) {
            check(raw.back().at(1) == userName(rows - 1), "raw read username");
            check(raw.back().at(2) == password(rows - 1), "raw read opens the password");
        }

        // Every tenth account: through SqlHelper in the per-row database, raw in the other.
        std::vector<qint64> ids;
        // Yields 1, 11, 21 and so on: 10000 ids up to 99991 for 100000 rows. Since rows is at
        // least 2, id 1 is always present and the list is never empty.
        for (qint64 id = 1; id <= rows; id += 10)
            ids.push_back(id);
        int deleted = 0;
        const double deleteBatched = millis([&] { deleted = SqlHelper::deleteAccounts(ids); });
        check(deleted == int(ids.size()), "batched delete removed every id");
        check(countAccounts() == rows - qlonglong(ids.size()), "batched delete removed nothing else");
        // Releases this thread's helper connections before the raw connection opens the other
        // database for writing.
        SQLiteHelper::CloseThreadConnections();
        GlobalConfig::setDataFolder(oneTxnFolder);
        const QByteArray otherPath = QFile::encodeName(GlobalConfig::databaseFilePath());
        check(sqlite3_open_v2(otherPath.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "raw open");
        // Built outside the timed part, with one placeholder per id: three ids give IN (?,?,?).
        // The first is written unconditionally, which relies on ids not being empty. SQLite's
        // limit on parameters per statement therefore bounds the row count.
        QByteArray sql = "DELETE FROM users WHERE userid IN (?";
        for (std::size_t i = 1; i < ids.size(); ++i)
            sql += ",?";
        sql += ")";
        int rawDeleted = 0;
        const double deleteRaw = millis([&] {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
            // SQLite numbers parameters from 1, so ids[0] goes to parameter 1.
            for (std::size_t i = 0; i < ids.size(); ++i)
                sqlite3_bind_int64(stmt, int(i + 1), ids[i]);
            check(sqlite3_step(stmt) == SQLITE_DONE, "raw delete");
            sqlite3_finalize(stmt);
            // Holds the count of the latest completed DELETE on this connection, so it is read
            // before any other data change could replace it.
            rawDeleted = sqlite3_changes(db);
            // The commit stays inside the timed lambda, so the cost of making the delete durable
            // is part of the figure.
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        });
        sqlite3_close(db);
        check(rawDeleted == int(ids.size()), "raw delete removed every id");

        // Closed before root is destroyed, because some platforms refuse to delete files that are
        // still open.
        SQLiteHelper::CloseThreadConnections();
        // A failed check ends the run before any figure is printed, so timings never come from a
        // run with wrong results.
        if (BenchCheck::failures() != 0)
            return 1;

        std::printf("BENCH storage_insert_per_row %.1f ms\n", perRow);
        std::printf("BENCH storage_insert_one_txn %.1f ms\n", oneTxn);
        std::printf("BENCH storage_getusers %.1f ms\n", getUsers);
        std::printf("BENCH storage_raw_read %.1f ms\n", rawRead);
        std::printf("BENCH storage_delete_batched %.1f ms\n", deleteBatched);
        std::printf("BENCH storage_delete_raw %.1f ms\n", deleteRaw);
        // The limit is relative to the raw read on the same machine: if that takes 200 ms,
        // getUsers may take up to 300 ms.
        BenchCheck::ratio("storage_getusers", getUsers / rawRead, "<=", 1.5);
        BenchCheck::ratio("storage_delete_batched", deleteBatched / deleteRaw, "<=", 2);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "storage_bench: %s\n", e.what());
        return 1;
    }
    return BenchCheck::exitCode();
}
