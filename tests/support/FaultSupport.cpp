/*
 * Puts the program's SQLite database under faults, working on the path, folder and connection that
 * GlobalConfig supplies. The lock, the page limit and the read-only folder are set up in
 * constructors and undone in destructors, while a removed or replaced file and a shortened busy
 * timeout stay as they are. Setup that goes through check throws, so a test stops instead of
 * running without its fault; the read-only folder reports through m_holds instead.
 */
#include "support/FaultSupport.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using Harbek::Helper::SQLiteHelper;

namespace FaultSupport {

namespace {

QStringList databaseFiles()
{
    const QString db = GlobalConfig::databaseFilePath();
    return { db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm") };
}

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

void removeDatabase()
{
    for (const QString &path : databaseFiles())
        QFile::remove(path);
    // Results of the single removals are ignored because the -wal and -shm files need not exist;
    // what counts is that the main file is gone.
    check(!QFile::exists(GlobalConfig::databaseFilePath()), "the database file could not be removed");
}

void replaceDatabase(const QByteArray &bytes)
{
    // Removing first makes the bytes land in a new file. On Unix a connection still open on the
    // old file goes on seeing the old one.
    removeDatabase();
    QFile file(GlobalConfig::databaseFilePath());
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "cannot write the database file");
}

DatabaseLock::DatabaseLock()
{
    const QByteArray path = QFile::encodeName(GlobalConfig::databaseFilePath());
    check(sqlite3_open_v2(path.constData(), &m_holder, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
        "the lock holder cannot open the database");
    // A plain BEGIN would take no lock until the first statement that needs one; EXCLUSIVE takes
    // it here, before the constructor returns.
    check(sqlite3_exec(m_holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK,
        "the lock holder cannot take the lock");
}

DatabaseLock::~DatabaseLock()
{
    sqlite3_exec(m_holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_holder);
}

void shortenBusyTimeout(int ms)
{
    SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA busy_timeout=%1").arg(ms), false);
}

DatabaseFull::DatabaseFull(int roomPages)
{
    const int pages = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("PRAGMA page_count")).toInt();
    // With 50 pages in the file and roomPages 2 the limit becomes 52. Free pages inside the file
    // are part of page_count, so inserts can still fill those.
    SQLiteHelper::ExecuteScript(
        GlobalConfig::dbConn, QStringLiteral("PRAGMA max_page_count=%1").arg(pages + roomPages), false);
}

DatabaseFull::~DatabaseFull()
{
    // An exception leaving a destructor would end the program, so a failing statement is
    // swallowed.
    try {
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA max_page_count=1073741823"), false);
    } catch (...) {
        // The test closed or lost its connection meanwhile; a new one has no limit.
    }
}

ReadOnlyDataFolder::ReadOnlyDataFolder()
    : m_folder(GlobalConfig::dataFolder())
{
#ifdef Q_OS_LINUX
    SQLiteHelper::CloseThreadConnections();
    const auto remember = [this](const QString &path, mode_t readOnly) {
        struct stat info
        {
        };
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &info) != 0)
            return;
        // The mask keeps the permission and set-id bits and drops the file type, so the value can
        // go straight back to chmod.
        m_modes.append({ path, int(info.st_mode & 07777) });
        ::chmod(name.constData(), readOnly);
    };
    // The iterator does not descend: files in subfolders keep their modes.
    QDirIterator files(m_folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext())
        remember(files.next(), 0444);
    remember(m_folder, 0555);
    if (::geteuid() == 0) {
        // setfsuid is per thread: other threads (a send job) keep their rights.
        m_fsuidBefore = ::setfsuid(65534);
    }
    // Whether a write is now refused is the proof that the fault holds.
    QFile probe(m_folder + QStringLiteral("/.write-probe"));
    m_holds = !probe.open(QIODevice::WriteOnly);
    if (!m_holds)
        probe.remove();
#endif
}

ReadOnlyDataFolder::~ReadOnlyDataFolder()
{
#ifdef Q_OS_LINUX
    SQLiteHelper::CloseThreadConnections();
    // The identity comes back before the modes, since chmod needs the file's owner or a privileged
    // user.
    if (m_fsuidBefore >= 0)
        ::setfsuid(uid_t(m_fsuidBefore));
    for (auto it = m_modes.crbegin(); it != m_modes.crend(); ++it)
        ::chmod(QFile::encodeName(it->first).constData(), mode_t(it->second));
#endif
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace FaultSupport
