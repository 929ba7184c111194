#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class Database;

// The database side of a backup file: one SQLite file holding the program's tables and, in
// one more table, the data folder's own files as they are on disk. A backup is read with its
// file opened read-only, triggers and views off: nothing it holds runs, nothing is written to
// it. Every function runs on the calling thread's connections (closed by
// Database::closeThreadConnections) and throws Harbek::Helper::SqlError when a statement fails.
namespace BackupFile {

// ---- writing a new backup at `path` -------------------------------------------------------

// Copies the whole database of `source` to `path` with SQLite's online
// backup (one consistent state while other connections go on writing) and adds the empty
// files table.
void copyDatabase(const Database &source, const QString &path);
// One data-folder file into the backup's files table.
void addFile(const QString &path, const QString &name, const QByteArray &bytes);
// The backup keeps no journal beside it: call it last.
void finish(const QString &path);

// ---- reading a backup at `path` -----------------------------------------------------------

// Whether the file holds the files table.
bool isBackup(const QString &path);
// The schema version it carries (0 for none).
int version(const QString &path);
// Its triggers and views (type, name), in type and name order: the program's schema has none.
QList<std::pair<QString, QString>> codeObjects(const QString &path);
// Its schema as Schema::shape gives it.
QStringList shape(const QString &path);
// The shape of the schema the program makes at `version`, with the files table: what a
// backup of that version holds, exactly.
QStringList expectedShape(int version);
// The names in its files table, in name order.
QStringList fileNames(const QString &path);
// The bytes of one file in it (empty when there is no such name).
QByteArray fileContent(const QString &path, const QString &name);

// Makes a new database at `restoredPath` (no file there) with the tables of `version`, copies
// every row of the backup into them in one transaction, then the identifiers each table had
// handed out, so that none comes back; then takes the file to the current schema and marks
// what was in flight when the backup was made (Ledger::markRestored, whose answer it returns).
// The column lists come from the program's own tables, which the caller has found identical
// to the backup's (expectedShape).
QList<std::pair<qint64, int>> restore(const QString &backupPath, const QString &restoredPath, int version);

} // namespace BackupFile
