#pragma once

#include "sdk/Helper/DataTable.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace Harbek::Helper {

// Raised by every failing database operation; the message names the database file, the
// statement and SQLite's own message. `code()` is SQLite's primary result code.
class SqlError final : public std::runtime_error
{
public:
    SqlError(int code, const std::string &message)
        : std::runtime_error(message)
        , m_code(code)
    { }
    int code() const { return m_code; }
    // Another connection holds the file (busy, locked): waiting longer may cure it.
    bool isLock() const;
    // A failure of the database rather than of one statement's values (a lock, a full disk,
    // an I/O error, a file that is read-only, missing, damaged or no database): every
    // further statement would meet it too.
    bool isOfDatabase() const;

private:
    int m_code;
};

// Raised by ExecuteInt64Column when its caller asked it to stop.
class Interrupted final : public std::runtime_error
{
public:
    Interrupted()
        : std::runtime_error("query interrupted")
    { }
};

// The database helper over the SQLite C API.
//
// The connection text has the form `Data Source=<path>;` (further `key=value;` pairs are
// ignored; a path holding ';' or '"' is written quoted, "..." with "" for a quote). Each
// thread keeps one connection per connection text, opened on first use and reused; every
// statement commits on its own. Connections use WAL, synchronous=FULL (a commit is on disk
// when it returns) and a 5 s busy timeout so the two threads wait for each other instead of
// failing. Every connection runs SQLite's defensive mode, treats the schema of its file as
// untrusted (no function with side effects runs from a trigger, view, CHECK or DEFAULT) and
// cannot load extensions. Values are only ever bound: QString -> text, integers/bool -> integer, double ->
// real, QByteArray -> blob, a null or invalid QVariant -> NULL.
struct SQLiteHelper final
{
    static DataSet ExecuteDataSet(const QString &connection, const QString &sql, const QVariantList &values = {});
    // Runs a query and hands each row to `onRow` as it is read, so a long list never sits in
    // memory twice (once as the result, once in its reader's own form). The row is only
    // valid during the call.
    static void ExecuteEach(const QString &connection, const QString &sql, const QVariantList &values,
        const std::function<void(DataRow &row)> &onRow);
    // Runs a query and hands each row to `onRow` as typed values, as the file holds them: an
    // integer as qlonglong, a real as double, text as QString, a blob as QByteArray, NULL as
    // an invalid QVariant (which binds as NULL again). The row is only valid during the call.
    static void ExecuteEachValues(const QString &connection, const QString &sql, const QVariantList &values,
        const std::function<void(const QVariantList &row)> &onRow);
    // Runs `select` on one connection and `insert` on another for each row, its values bound
    // in order exactly as the source holds them (type and bytes, no conversion); returns the
    // number of rows copied. Throws SqlError when the insert does not take as many values as
    // the query gives, or a statement fails (the rows copied before stay in the caller's
    // transaction).
    static qint64 CopyRows(
        const QString &source, const QString &select, const QString &destination, const QString &insert);
    // Runs a query and returns its first column as 64-bit integers (a list's row identifiers):
    // no text is made for a row, so a million rows cost what SQLite takes to step them.
    // `stopRequested` is asked between rows and, through SQLite's progress handler, while
    // one step scans rows that do not match; when it answers true the query is interrupted
    // and Interrupted is thrown. It is called on the calling thread.
    static std::vector<qint64> ExecuteInt64Column(const QString &connection, const QString &sql,
        const QVariantList &values, const std::function<bool()> &stopRequested = {});
    static int ExecuteNonQuery(const QString &connection, const QString &sql, const QVariantList &values = {});
    // The first column of the first row (an INSERT ... RETURNING yields the new identifier);
    // an invalid QVariant when the statement yields no row or a NULL. The statement is run to
    // completion before it returns.
    static QVariant ExecuteScalar(const QString &connection, const QString &sql, const QVariantList &values = {});

    // Runs a script of several statements (schema creation). The database file is created
    // when missing, unlike the operations above, which never create a file.
    static void ExecuteScript(const QString &connection, const QString &sql, bool createIfMissing);

    // Copies the whole database of `source` into the file of `destination` (created when
    // missing, replaced page by page) with SQLite's online backup API, in one step: the copy
    // is one consistent state of the source while other connections go on writing to it.
    static void Backup(const QString &source, const QString &destination);

    // Whether this thread's connection could only open the file for reading (a read-only file
    // or medium: SQLite then opens it read-only without a word, and every write fails).
    static bool IsReadOnly(const QString &connection);

    // Throws SqlError (SQLITE_CANTOPEN for a file gone, else SQLITE_IOERR, with the operator's
    // message) unless what this thread's connection writes still lands where the next reader
    // looks: the file at the connection's path is the one it opened (same device and inode:
    // not deleted, moved away or replaced by another file), this thread has written to no
    // other, and, in WAL mode, the write-ahead log beside it is the one it opened (a removed
    // log takes every commit since the last checkpoint with it when the process is killed,
    // and a reader opened meanwhile sees none of them). Two stat calls, no statement: cheap
    // enough before every commit that must not be lost. Call it inside the transaction, just
    // before its end, so a failure rolls the transaction back. Opens this thread's connection
    // when it has none (see below for a file replaced before that).
    //
    // A connection is also refused, at its opening, when another connection of this process
    // still has a different file open under the same path: between the first connection the
    // process opens on a path and the close of its last one, every connection works on the
    // same file, so no thread goes on with the replacement while another keeps the original.
    // Once the process has closed them all, the next opening takes whatever file is there.
    static void CheckFileInPlace(const QString &connection);

    // Runs `body` inside one transaction on this thread's connection (benchmarks, bulk work).
    template<typename Fn> static void InTransaction(const QString &connection, Fn &&body);

    // Runs `body` inside a savepoint of the transaction in progress on this thread's
    // connection: when it throws, only its own changes are undone and the transaction goes on.
    template<typename Fn> static void InSavepoint(const QString &connection, Fn &&body);
    // Whether this thread's connection is inside a transaction. SQLite ends one by itself on
    // some failures (a full disk, an I/O error), and a savepoint taken after that would run
    // as a transaction of its own.
    static bool InTransactionNow(const QString &connection);

    // The file path named by a connection text.
    static QString DatabasePath(const QString &connection);
    static QString ConnectionText(const QString &databasePath);
    // A connection text (`...;Mode=ReadOnly;`) that opens the file for reading only, with
    // triggers and views turned off: a file from elsewhere is read as data, nothing in it
    // runs and nothing is written to it (its journal mode stays as it is).
    static QString ReadOnlyConnectionText(const QString &databasePath);
    // A connection text (`...;Mode=Memory;`) for an empty database held in memory by this
    // thread's connection alone (a scratch schema to compare with); `name` tells this
    // thread's such databases apart. It is gone when its connection is closed.
    static QString MemoryConnectionText(const QString &name);

    // Closes this thread's connections (tests that remove or lock the file, shutdown).
    static void CloseThreadConnections();
    // Closes this thread's connection of one connection text, if it has one.
    static void CloseConnection(const QString &connection);

private:
    static void begin(const QString &connection);
    static void commit(const QString &connection);
    static void rollback(const QString &connection) noexcept;
    static void savepoint(const QString &connection);
    static void release(const QString &connection);
    static void rollbackToSavepoint(const QString &connection) noexcept;
};

template<typename Fn> void SQLiteHelper::InTransaction(const QString &connection, Fn &&body)
{
    begin(connection);
    try {
        body();
    } catch (...) {
        rollback(connection);
        throw;
    }
    commit(connection);
}

template<typename Fn> void SQLiteHelper::InSavepoint(const QString &connection, Fn &&body)
{
    savepoint(connection);
    try {
        body();
    } catch (...) {
        rollbackToSavepoint(connection);
        throw;
    }
    release(connection);
}

} // namespace Harbek::Helper
