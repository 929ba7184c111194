/*
 * Writes, inspects and restores a backup that is itself one SQLite file, by picking a connection
 * text for the path and running fixed statements through SQLiteHelper. A new backup is made by
 * copyDatabase, then addFile for the data folder's files, then finish, and these open the path for
 * writing. The inspecting functions use the read-only connection text, so they can look at a file
 * before anyone has decided to restore it. restore relies on its caller having compared shape with
 * expectedShape, because it takes its column lists from the new database and reads the backup with
 * them.
 */
#include "storage/BackupFile.h"

#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Database.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QSet>

using Harbek::Helper::SQLiteHelper;

namespace BackupFile {

namespace {

QString writing(const QString &path)
{
    return SQLiteHelper::ConnectionText(path);
}

QString reading(const QString &path)
{
    return SQLiteHelper::ReadOnlyConnectionText(path);
}

// Doubles the quotes inside the name, so a"b becomes "a""b" and stays one identifier in the SQL.
// replace works in place, hence the copy.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

void copyDatabase(const Database &source, const QString &path)
{
    SQLiteHelper::Backup(source.connection(), writing(path));
    // Must follow the copy: SQLite's backup replaces the whole content of the target, and a table
    // made earlier would be lost.
    SQLiteHelper::ExecuteNonQuery(writing(path), Catalogue::CreateBackupFiles);
}

void addFile(const QString &path, const QString &name, const QByteArray &bytes)
{
    SQLiteHelper::ExecuteNonQuery(writing(path), Catalogue::InsertBackupFile, { name, bytes });
}

void finish(const QString &path)
{
    SQLiteHelper::ExecuteScalar(writing(path), Catalogue::SingleFileJournal);
}

bool isBackup(const QString &path)
{
    return Harbek::Helper::ConvertHelper::ToInt(SQLiteHelper::ExecuteScalar(reading(path), Catalogue::IsBackup)) == 1;
}

int version(const QString &path)
{
    return Schema::version(reading(path));
}

QList<std::pair<QString, QString>> codeObjects(const QString &path)
{
    QList<std::pair<QString, QString>> objects;
    // value(0) returns a copy of the first table, and the loop keeps that copy alive while it
    // walks Rows.
    for (const Harbek::Helper::DataRow &row :
        SQLiteHelper::ExecuteDataSet(reading(path), Catalogue::CodeObjects).Tables.value(0).Rows)
        objects.append({ row.value(QStringLiteral("type")), row.value(QStringLiteral("name")) });
    return objects;
}

QStringList shape(const QString &path)
{
    return Schema::shape(reading(path));
}

QStringList expectedShape(int version)
{
    // Built in memory to compare with.
    const QString reference = SQLiteHelper::MemoryConnectionText(QStringLiteral("postloom-restore-reference"));
    QStringList expected;
    try {
        Schema::create(reference, version);
        SQLiteHelper::ExecuteNonQuery(reference, Catalogue::CreateBackupFiles);
        expected = Schema::shape(reference);
    } catch (...) {
        // An in-memory database lives as long as its connection. Closing it on failure as well as
        // on success lets the next call, perhaps for another version, start from an empty one
        // under the same name.
        SQLiteHelper::CloseConnection(reference);
        throw;
    }
    SQLiteHelper::CloseConnection(reference);
    return expected;
}

QStringList fileNames(const QString &path)
{
    QStringList names;
    for (const Harbek::Helper::DataRow &row :
        SQLiteHelper::ExecuteDataSet(reading(path), Catalogue::ListBackupFiles).Tables.value(0).Rows)
        names.append(row.value(QStringLiteral("name")));
    return names;
}

QByteArray fileContent(const QString &path, const QString &name)
{
    // A missing name and a stored empty file both come back empty; fileNames tells them apart.
    return SQLiteHelper::ExecuteScalar(reading(path), Catalogue::BackupFileContent, { name }).toByteArray();
}

QList<std::pair<qint64, int>> restore(const QString &backupPath, const QString &restoredPath, int version)
{
    const QString backup = reading(backupPath);
    const QString restored = writing(restoredPath);
    SQLiteHelper::ExecuteScript(restored, QStringLiteral("PRAGMA user_version;"), true);
    // Built at the backup's version, not the current one, so that both sides have the same columns
    // while rows are copied.
    Schema::create(restored, version);
    SQLiteHelper::InTransaction(restored, [&] {
        QSet<QString> tables;
        // The list comes from the new database, so the backup's files table is not copied.
        for (const Harbek::Helper::DataRow &table :
            SQLiteHelper::ExecuteDataSet(restored, Catalogue::RestoredTables).Tables.value(0).Rows) {
            const QString name = table.value(QStringLiteral("name"));
            tables.insert(name);
            QStringList columns;
            QStringList parameters;
            for (const Harbek::Helper::DataRow &column :
                SQLiteHelper::ExecuteDataSet(restored, Catalogue::TableColumns, { name }).Tables.value(0).Rows) {
                columns << quotedName(column.value(QStringLiteral("name")));
                // The size is read after the append, so numbering starts at ?1. A table t with
                // columns id and name gives SELECT "id","name" FROM "t" and VALUES (?1,?2).
                parameters << QStringLiteral("?%1").arg(columns.size());
            }
            const QString select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), quotedName(name));
            const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(quotedName(name), columns.join(u','), parameters.join(u','));
            SQLiteHelper::CopyRows(backup, select, restored, insert);
        }
        SQLiteHelper::ExecuteEachValues(backup, Catalogue::Sequences, {}, [&](const QVariantList &row) {
            const QString table = row.value(0).toString();
            if (!tables.contains(table))
                return;
            const QVariantList values { table, row.value(1).toLongLong() };
            // SQLite writes a table's sequence row at its first insert. If a table had handed out
            // 40 and then lost all its rows, nothing was copied and there is no row to raise, so
            // one is inserted and the next identifier is 41.
            if (SQLiteHelper::ExecuteNonQuery(restored, Catalogue::RaiseSequence, values) == 0)
                SQLiteHelper::ExecuteNonQuery(restored, Catalogue::InsertSequence, values);
        });
    });
    // Comes after the copy, because the upgrade has to find the rows in the layout of the old
    // version.
    Schema::ensure(restored);
    // Posts that were still to go, or on their way, when the backup was made may have gone
    // out since: each becomes unknown and is looked for on its service first.
    return Ledger::markRestored(restored);
}

} // namespace BackupFile
