// Restore benchmark: a backup of a data folder with a long history (published addresses and
// their publication records), restored through the command line's restore, which checks the
// backup's schema and copies its rows into tables the program makes; against SQLite copying
// the same file page by page (what a restore that trusted the file would cost).
//
//   restore_check_ms     restore of a backup whose schema differs by one column: refused
//                        after the checks alone, nothing written
//   restore_rows_ms      restore of the whole backup (checks, row copy, upgrade checks,
//                        files), to the renamed database
//   restore_page_copy_ms the same backup copied by SQLite's online backup (the floor)
//   restore_rows_per_s   rows copied per second by restore
//
// Usage: restore_bench [rows per table]   (default 200000)

#include "BenchCheck.h"
#include "cli/Cli.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

qlonglong count(const QString &connection, const char *table)
{
    return SQLiteHelper::ExecuteScalar(connection, QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table))
        .toLongLong();
}

// A backup as the backup command writes it: the database, the files table, one settings file.
void makeBackup(const QString &file, int rows)
{
    const QString connection = SQLiteHelper::ConnectionText(file);
    SQLiteHelper::ExecuteScript(connection, QStringLiteral("PRAGMA user_version;"), true);
    Schema::ensure(connection);
    SQLiteHelper::ExecuteScript(connection,
        QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO urls (title, url, webtype, retime, userid, jobid, aid) "
            "SELECT '标题 ' || i, 'https://example.com/p/' || i, 'devto', '2026-01-01 10:00:00', i % 100, NULL, i "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO publications (userid, aid, sent, url, changed) "
            "SELECT i % 100, i, 1, 'https://example.com/p/' || i, '2026-01-01 10:00:00' FROM n;"
            "COMMIT;")
            .arg(rows),
        false);
    SQLiteHelper::ExecuteNonQuery(connection, Catalogue::CreateBackupFiles);
    SQLiteHelper::ExecuteNonQuery(
        connection, Catalogue::InsertBackupFile, { QStringLiteral("sites.ini"), QByteArrayLiteral("[ghost]\n") });
    SQLiteHelper::ExecuteScalar(connection, Catalogue::SingleFileJournal);
    SQLiteHelper::CloseThreadConnections();
}

int restoreInto(const QString &folder, const QString &backup)
{
    Cli::Invocation invocation;
    invocation.dataFolder = folder;
    invocation.words = QStringList { QStringLiteral("restore"), backup };
    return Cli::run(invocation);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (rows < 1) {
        std::fprintf(stderr, "restore_bench: rows must be at least 1\n");
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "restore_bench: no temporary folder\n");
        return 2;
    }
    const QString backup = root.filePath(QStringLiteral("history.backup"));
    const QString altered = root.filePath(QStringLiteral("altered.backup"));
    try {
        makeBackup(backup, rows);
        check(QFile::copy(backup, altered), "copy of the backup");
        SQLiteHelper::ExecuteScript(
            SQLiteHelper::ConnectionText(altered), QStringLiteral("ALTER TABLE urls ADD COLUMN extra TEXT;"), false);
        SQLiteHelper::ExecuteScalar(SQLiteHelper::ConnectionText(altered), Catalogue::SingleFileJournal);
        SQLiteHelper::CloseThreadConnections();

        const QString refusedFolder = root.filePath(QStringLiteral("refused"));
        int refusedCode = 0;
        const double checkOnly = millis([&] { refusedCode = restoreInto(refusedFolder, altered); });
        check(refusedCode == 2, "a backup with another schema is refused");
        check(!QFileInfo::exists(refusedFolder), "nothing written for a refused backup");

        const QString restoredFolder = root.filePath(QStringLiteral("restored"));
        int restoredCode = -1;
        const double restore = millis([&] { restoredCode = restoreInto(restoredFolder, backup); });
        check(restoredCode == 0, "restore of the backup");
        const QString restored = SQLiteHelper::ConnectionText(restoredFolder + QStringLiteral("/postloom.db"));
        check(count(restored, "urls") == rows, "every urls row restored");
        check(count(restored, "publications") == rows, "every publication record restored");
        check(Schema::version(restored) == Schema::CurrentVersion, "restored at the current version");
        check(QFileInfo::exists(restoredFolder + QStringLiteral("/sites.ini")), "the data file restored");

        const QString pageCopy = SQLiteHelper::ConnectionText(root.filePath(QStringLiteral("page-copy.db")));
        const double floor = millis([&] {
            SQLiteHelper::Backup(SQLiteHelper::ReadOnlyConnectionText(backup), pageCopy);
            SQLiteHelper::CloseThreadConnections();
        });
        check(count(pageCopy, "urls") == rows, "the page copy holds every row");
        SQLiteHelper::CloseThreadConnections();

        std::printf("BENCH restore_check_ms %.1f ms\n", checkOnly);
        std::printf("BENCH restore_rows_ms %.1f ms\n", restore);
        std::printf("BENCH restore_page_copy_ms %.1f ms\n", floor);
        std::printf("BENCH restore_rows_per_s %.0f rows/s\n", 2.0 * rows / (restore / 1000.0));
        std::printf("RATIO restore_vs_page_copy %.2f\n", restore / floor);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "restore_bench: %s\n", e.what());
        return 1;
    }
    return BenchCheck::exitCode();
}
