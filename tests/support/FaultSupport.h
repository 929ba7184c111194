#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3;

// The faults the fault tests put the program under. Each is a scope: it starts in the
// constructor and is cleared when it goes out of scope.
namespace FaultSupport {

// The database file of the current data folder (and its -wal and -shm files) gone, as if
// deleted or moved while the program runs.
void removeDatabase();
// The database file replaced by `bytes` (which are no database).
void replaceDatabase(const QByteArray &bytes);

// Another connection holds the database's write lock: a writer waits out its busy timeout,
// then fails. (Readers go on: the journal is a write-ahead log.)
class DatabaseLock final
{
public:
    DatabaseLock();
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

private:
    sqlite3 *m_holder = nullptr;
};

// This thread's connection waits `ms` for a lock instead of the helper's five seconds, so a
// test of the lock need not wait that long.
void shortenBusyTimeout(int ms);

// The database cannot grow by more than `roomPages` pages any more on this thread's
// connection (max_page_count): an insert that needs a page beyond fails as on a full disk.
class DatabaseFull final
{
public:
    explicit DatabaseFull(int roomPages = 0);
    ~DatabaseFull();
    DatabaseFull(const DatabaseFull &) = delete;
    DatabaseFull &operator=(const DatabaseFull &) = delete;
};

// The data folder and everything in it read-only for this thread: the folder and files lose
// their write bits, and a test run as root (whose writes the permission bits do not stop)
// takes the file-system identity of an unprivileged user on this thread meanwhile. The
// thread's database connections are closed first, so the next statement opens the file
// under these rights.
class ReadOnlyDataFolder final
{
public:
    ReadOnlyDataFolder();
    ~ReadOnlyDataFolder();
    ReadOnlyDataFolder(const ReadOnlyDataFolder &) = delete;
    ReadOnlyDataFolder &operator=(const ReadOnlyDataFolder &) = delete;

    // False where this platform gives no way to make the folder read-only for the test.
    bool holds() const { return m_holds; }

private:
    QString m_folder;
    QList<std::pair<QString, int>> m_modes; // path, mode before
    int m_fsuidBefore = -1;
    bool m_holds = false;
};

// The raw bytes of a file (empty when it cannot be read).
QByteArray fileBytes(const QString &path);

} // namespace FaultSupport
