#include "sdk/Helper/SQLiteHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace Harbek::Helper {

namespace {

constexpr int BusyTimeoutMs = 5000;

const QString &dataSourceKey()
{
    static const QString key = QStringLiteral("Data Source");
    return key;
}

const QString &modeKey()
{
    static const QString key = QStringLiteral("Mode");
    return key;
}

// How a connection text asks its file to be opened.
enum class Access { ReadWrite, ReadOnly, Memory };

// The value of `key` in a connection text: `key=value;` pairs, a value may be quoted ("..."
// with "" for a quote), which is how ConnectionText writes a path holding ';' or '"'.
QString connectionValue(const QString &connection, const QString &wanted)
{
    qsizetype pos = 0;
    const qsizetype length = connection.size();
    while (pos < length) {
        const qsizetype eq = connection.indexOf(QLatin1Char('='), pos);
        if (eq < 0)
            break;
        const QString key = connection.mid(pos, eq - pos).trimmed();
        qsizetype at = eq + 1;
        while (at < length && connection[at] == QLatin1Char(' '))
            ++at;
        QString value;
        if (at < length && connection[at] == QLatin1Char('"')) {
            ++at;
            while (at < length) {
                if (connection[at] == QLatin1Char('"')) {
                    if (at + 1 < length && connection[at + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += connection[at++];
            }
            const qsizetype semicolon = connection.indexOf(QLatin1Char(';'), at);
            pos = semicolon < 0 ? length : semicolon + 1;
        } else {
            const qsizetype semicolon = connection.indexOf(QLatin1Char(';'), at);
            const qsizetype stop = semicolon < 0 ? length : semicolon;
            value = connection.mid(at, stop - at).trimmed();
            pos = stop + 1;
        }
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

Access accessOf(const QString &connection)
{
    const QString mode = connectionValue(connection, modeKey());
    if (mode.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0)
        return Access::ReadOnly;
    if (mode.compare(QLatin1String("Memory"), Qt::CaseInsensitive) == 0)
        return Access::Memory;
    return Access::ReadWrite;
}

// What every connection is set to before its first statement: a database file is data and
// never code, whoever wrote it. Defensive mode refuses what only corrupts a file
// (writable_schema, journal_mode=OFF, writes to sqlite_dbpage and shadow tables); with the
// schema untrusted, a trigger, view, CHECK, DEFAULT or generated column cannot call a
// function with side effects; and no statement can load an extension. A file that is only
// read (a backup to restore) runs no trigger and no view at all.
int harden(sqlite3 *db, Access access)
{
    struct Setting
    {
        int option;
        int value;
    };
    const Setting always[] = { { SQLITE_DBCONFIG_DEFENSIVE, 1 }, { SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0 },
        { SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0 } };
    const Setting readOnly[] = { { SQLITE_DBCONFIG_ENABLE_TRIGGER, 0 }, { SQLITE_DBCONFIG_ENABLE_VIEW, 0 } };
    const auto apply = [db](const Setting &setting) {
        int now = -1;
        const int rc = sqlite3_db_config(db, setting.option, setting.value, &now);
        // A library that ignored the option would leave it as it was: that is a failure too.
        return rc != SQLITE_OK ? rc : (now == setting.value ? SQLITE_OK : SQLITE_ERROR);
    };
    for (const Setting &setting : always) {
        if (const int rc = apply(setting); rc != SQLITE_OK)
            return rc;
    }
    if (access == Access::ReadOnly) {
        for (const Setting &setting : readOnly) {
            if (const int rc = apply(setting); rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

// The statement as it appears in an error message: one line, whitespace collapsed.
// Only the statement text, never a bound value (values may be passwords).
QString statementForMessage(const QString &sql)
{
    return sql.simplified();
}

// What a failure means, in the operator's words, for the failures a running program meets
// (SQLite's own message follows it, for the log).
QString reasonFor(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("数据库已满（磁盘空间不足，或已达到数据库的大小上限）");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序锁定，等待超时");
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件或其所在的文件夹是只读的，无法写入");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开数据库文件：文件不存在，或没有访问权限");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库文件的权限");
    case SQLITE_NOTADB:
        return QStringLiteral("这个文件不是有效的数据库");
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出现磁盘错误");
    default:
        return QString();
    }
}

[[noreturn]] void fail(int code, const QString &path, const QString &sql, const char *sqliteMessage)
{
    QString detail = QString::fromUtf8(sqliteMessage ? sqliteMessage : sqlite3_errstr(code));
    if (const QString reason = reasonFor(code); !reason.isEmpty())
        detail = reason + QStringLiteral("（") + detail + QStringLiteral("）");
    QString message;
    if (sql.isEmpty())
        message = QStringLiteral("无法打开数据库“%1”：%2").arg(path, detail);
    else
        message = QStringLiteral("数据库“%1”执行语句失败：%2；语句：%3").arg(path, detail, statementForMessage(sql));
    throw SqlError(code & 0xff, message.toStdString());
}

QByteArray encodeFileName(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8(); // the Windows VFS takes UTF-8
#else
    return QFile::encodeName(path); // the Unix VFS hands the bytes to open(2)
#endif
}

// Which file a path names, as the file system distinguishes files: device and inode. On a
// platform without them (this seam has only the Unix side so far) every file is the same
// {0, 0}, so only a file's absence is seen.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};

std::optional<FileId> fileIdAt(const QByteArray &name)
{
#if defined(Q_OS_LINUX)
    // Only the inode is asked for: a look at a file's times marks them as seen, and the next
    // write to it (the write-ahead log's, at each commit) then stamps a new time that its sync
    // must write too, which here cost a commit some 35 µs, twenty times the look itself. A
    // kernel without statx, or a file system that gives no inode through it, gets stat.
    struct statx info
    {
    };
    const int looked = ::statx(AT_FDCWD, name.constData(), 0, STATX_INO, &info);
    if (looked == 0 && (info.stx_mask & STATX_INO))
        return FileId { (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor, quint64(info.stx_ino) };
    if (looked != 0 && errno != ENOSYS)
        return std::nullopt; // nothing there (or not reachable): the file is gone
#endif
#if defined(Q_OS_UNIX)
    struct stat plain
    {
    };
    if (::stat(name.constData(), &plain) != 0)
        return std::nullopt;
    return FileId { quint64(plain.st_dev), quint64(plain.st_ino) };
#else
    if (!QFileInfo::exists(QString::fromUtf8(name))) // the Windows VFS name is UTF-8
        return std::nullopt;
    return FileId {};
#endif
}

QByteArray walName(const QByteArray &name)
{
    return name + QByteArrayLiteral("-wal");
}

// Why a file in use is no longer the one to write to, in the operator's words.
enum class Displaced { Removed, Replaced, LogGone };

[[noreturn]] void failDisplaced(Displaced what, const QString &path)
{
    QString message;
    switch (what) {
    case Displaced::Removed:
        message = QStringLiteral("数据库文件“%1”在程序使用中被删除或移走了（文件不存在），之后写入的记录将无处可寻，"
                                 "因此不再写入。请把原来的数据库文件放回数据文件夹后重新打开程序")
                      .arg(path);
        break;
    case Displaced::Replaced:
        message = QStringLiteral("数据库文件“%1”在程序使用中被替换成了另一个文件，为免把记录写进别的数据库，不再写入。"
                                 "请确认数据文件夹中的数据库是原来的文件后重新打开程序")
                      .arg(path);
        break;
    case Displaced::LogGone:
        message = QStringLiteral("数据库的预写日志“%1-wal”在程序使用中被删除或替换了：最近的记录只在这个日志里，"
                                 "别的程序读不到，程序被强行结束时会丢失，因此不再写入。请让程序正常退出（已写入的记录"
                                 "会在退出时并回数据库文件），不要删除数据文件夹中的 -wal 和 -shm 文件")
                      .arg(path);
        break;
    }
    // A file that is not there cannot be opened, as for any missing database; the others are
    // failures of the file under the connection.
    throw SqlError(what == Displaced::Removed ? SQLITE_CANTOPEN : SQLITE_IOERR, message.toStdString());
}

// The database files this process has open, by path: the file (and write-ahead log) its
// first connection found there, for as long as any of its connections is open. A file put
// at the path meanwhile is a replacement, never a second database to write to.
class FilesInUse final
{
public:
    static FilesInUse &instance()
    {
        static auto *files = new FilesInUse; // never destroyed: connections close at thread exit
        return *files;
    }

    // A connection opened `path` and found `file` there. Refused when the process has another
    // file open under that path.
    std::optional<Displaced> join(const QString &path, const FileId &file)
    {
        const std::lock_guard lock(m_mutex);
        Use &use = m_byPath[path];
        if (use.connections == 0)
            use = Use { file, std::nullopt, 0 };
        else if (use.file != file)
            return Displaced::Replaced;
        ++use.connections;
        return std::nullopt;
    }

    // A connection that joined `path` opened `wal` as its write-ahead log. Refused when the
    // process has another log open beside that file (the first was deleted meanwhile).
    std::optional<Displaced> joinLog(const QString &path, const FileId &wal)
    {
        const std::lock_guard lock(m_mutex);
        Use &use = m_byPath[path];
        if (!use.wal)
            use.wal = wal;
        else if (*use.wal != wal)
            return Displaced::LogGone;
        return std::nullopt;
    }

    // A connection of `path` closes: `closing` runs with the files held, so no connection
    // joins while it closes, and is told whether it is the last one of the process.
    template<typename Fn> void leave(const QString &path, Fn &&closing)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_byPath.find(path);
        const bool last = found == m_byPath.end() || found->connections <= 1;
        closing(last);
        if (found == m_byPath.end())
            return;
        if (--found->connections <= 0)
            m_byPath.erase(found);
    }

private:
    struct Use
    {
        FileId file;
        std::optional<FileId> wal;
        int connections = 0;
    };
    std::mutex m_mutex;
    QHash<QString, Use> m_byPath;
};

// One open database file on one thread, with its prepared statements.
class Connection final
{
public:
    Connection(const QString &path, bool create, Access access)
        : m_path(path)
    {
        if (m_path.isEmpty())
            throw SqlError(SQLITE_MISUSE, QStringLiteral("连接文本未指明数据库文件").toStdString());
        // The connection never leaves its thread, so SQLite's per-connection mutex is not needed.
        int flags = SQLITE_OPEN_NOMUTEX;
        if (access == Access::ReadOnly) {
            flags |= SQLITE_OPEN_READONLY;
        } else {
            flags |= SQLITE_OPEN_READWRITE;
            if (create || access == Access::Memory)
                flags |= SQLITE_OPEN_CREATE;
            if (access == Access::Memory)
                flags |= SQLITE_OPEN_MEMORY; // the name only tells this thread's databases apart
        }
        m_name = encodeFileName(m_path);
        m_walName = walName(m_name);
        int rc = sqlite3_open_v2(m_name.constData(), &m_db, flags, nullptr);
        // Before anything is read: a read would open the write-ahead log at the path, and a
        // connection on a replacement that closes last on it would checkpoint the log of the
        // replaced file into it. A database in memory has no file to keep track of.
        if (rc == SQLITE_OK && access != Access::Memory)
            joinFile();
        if (rc == SQLITE_OK)
            rc = harden(m_db, access);
        if (rc == SQLITE_OK)
            rc = sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        // The first statements read the file header: a file that is not a database fails
        // here, before anything is written to it. The mode it answers is the one in force
        // (a medium that cannot keep a write-ahead log keeps its rollback journal). A file
        // opened only for reading keeps its journal mode (changing it would write) and is
        // read at its first query.
        QByteArray mode;
        if (rc == SQLITE_OK && access != Access::ReadOnly)
            rc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", &Connection::keepFirstColumn, &mode, nullptr);
        if (rc == SQLITE_OK && access != Access::ReadOnly)
            // Every commit is on disk before it returns: the send ledger's "sending" mark must
            // exist before a request leaves, and a confirmed post must survive a power cut.
            rc = sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && access != Access::ReadOnly)
            // A commit that makes the WAL file longer must also write the file's size to disk;
            // one that overwrites frames of a log already checkpointed needs only its data. A
            // small log (1 MiB) is started over early in a run, so most commits overwrite.
            rc = sqlite3_exec(m_db, "PRAGMA wal_autocheckpoint=256", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
            close();
            fail(rc, m_path, QString(), detail.isEmpty() ? nullptr : detail.toUtf8().constData());
        }
        m_walMode = mode.compare("wal", Qt::CaseInsensitive) == 0;
        noteLog();
        if (m_foreignLog) {
            close();
            failDisplaced(Displaced::LogGone, m_path);
        }
    }

    ~Connection()
    {
        for (sqlite3_stmt *stmt : std::as_const(m_statements))
            sqlite3_finalize(stmt);
        close();
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *db() const { return m_db; }
    const QString &path() const { return m_path; }

    // The cached prepared form of `sql`; statement texts are constants, so the cache stays small.
    sqlite3_stmt *statement(const QString &sql)
    {
        if (sqlite3_stmt *cached = m_statements.value(sql))
            return cached;
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc
            = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(rc, m_path, sql, sqlite3_errmsg(m_db));
        }
        if (!stmt)
            fail(SQLITE_MISUSE, m_path, sql, "empty statement");
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(stmt);
            fail(SQLITE_MISUSE, m_path, sql, "more than one statement; use ExecuteScript");
        }
        m_statements.insert(sql, stmt);
        return stmt;
    }

    void exec(const QString &sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const QString detail = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
            sqlite3_free(error);
            fail(rc, m_path, sql, detail.toUtf8().constData());
        }
    }

    // Opened because this thread's earlier connection found its file gone from the path.
    void setInPlaceOfMoved(bool inPlace) { m_inPlaceOfMoved = inPlace; }

    // Whether the write-ahead log is still to be noted: SQLite opens it with the first read
    // of a database in WAL mode, and makes it with the first write of a new one.
    bool logPending() const { return m_walMode && !m_wal; }
    // Notes the log beside the file, once it is there, and joins it to the files in use.
    void noteLog()
    {
        if (!logPending())
            return;
        m_wal = fileIdAt(m_walName);
        if (m_wal && m_joined)
            m_foreignLog = FilesInUse::instance().joinLog(m_path, *m_wal).has_value();
    }

    // Throws unless the files noted at the opening are still the ones at their paths, and
    // they are the ones this thread has been writing to.
    void checkInPlace()
    {
        if (m_inPlaceOfMoved)
            failDisplaced(Displaced::Replaced, m_path);
        noteLog();
        if (m_foreignLog)
            failDisplaced(Displaced::LogGone, m_path);
        const std::optional<FileId> file = fileIdAt(m_name);
        if (!file)
            failDisplaced(Displaced::Removed, m_path);
        if (*file != m_file)
            failDisplaced(Displaced::Replaced, m_path);
        if (m_wal && fileIdAt(m_walName) != m_wal)
            failDisplaced(Displaced::LogGone, m_path);
    }

private:
    static int keepFirstColumn(void *into, int columns, char **values, char **)
    {
        if (columns > 0 && values[0])
            *static_cast<QByteArray *>(into) = QByteArray(values[0]);
        return 0;
    }

    // Notes which file SQLite opened and joins the files the process has in use; refused, the
    // connection is closed and the failure thrown.
    void joinFile()
    {
        std::optional<Displaced> refused;
        if (const std::optional<FileId> file = fileIdAt(m_name)) {
            m_file = *file;
            // The file SQLite opened is still the one at the path (SQLite compares the path
            // with the file it holds), so the file just noted is that one.
            int moved = 0;
            if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
                refused = Displaced::Replaced;
        } else {
            refused = Displaced::Removed;
        }
        if (!refused) {
            refused = FilesInUse::instance().join(m_path, m_file);
            m_joined = !refused;
        }
        if (!refused)
            return;
        close();
        // What SQLite would have said of a file put there that is no database at all; its
        // header is read here, as SQLite's first read would go through the log of the file
        // that was there before.
        if (*refused == Displaced::Replaced && !looksLikeDatabase(m_path))
            fail(SQLITE_NOTADB, m_path, QString(), sqlite3_errstr(SQLITE_NOTADB));
        failDisplaced(*refused, m_path);
    }

    // An empty file (a database yet to be written) or one that starts with SQLite's header.
    static bool looksLikeDatabase(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return true; // not for this look to say
        const QByteArray header = file.read(16);
        return header.isEmpty() || header == QByteArray("SQLite format 3", 16);
    }

    void close()
    {
        if (!m_joined) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return;
        }
        FilesInUse::instance().leave(m_path, [this](bool last) {
            if (last)
                dropOrphanedLog();
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        });
        m_joined = false;
    }

    // SQLite neither checkpoints nor deletes the log of a file that has left its path, so the
    // log stays beside whatever file is there now; whoever opens that file next would read
    // this log's pages into it. The last connection takes its own log (and the index beside
    // it) away with it instead.
    void dropOrphanedLog() const
    {
        if (!m_wal || fileIdAt(m_name) == m_file || fileIdAt(m_walName) != m_wal)
            return;
        QFile::remove(m_path + QStringLiteral("-wal"));
        QFile::remove(m_path + QStringLiteral("-shm"));
    }

    QString m_path;
    QByteArray m_name; // m_path as the VFS takes it
    QByteArray m_walName; // and its write-ahead log's
    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_statements;
    FileId m_file;
    bool m_walMode = false;
    std::optional<FileId> m_wal;
    bool m_foreignLog = false; // another log than the one the process has open beside the file
    bool m_joined = false;
    bool m_inPlaceOfMoved = false;
};

using ConnectionMap = QHash<QString, std::shared_ptr<Connection>>;

ConnectionMap &threadConnections()
{
    thread_local ConnectionMap connections;
    return connections;
}

// Whether the file this connection has open is no longer the one at its path (deleted,
// renamed, or replaced by another file): statements would go to a file nobody can find.
// Only asked between statements: a transaction in progress stays on the file it began on.
bool fileHasMoved(const Connection &connection)
{
    sqlite3 *db = connection.db();
    if (!sqlite3_get_autocommit(db))
        return false;
    for (sqlite3_stmt *stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) {
        if (sqlite3_stmt_busy(stmt))
            return false; // a statement of this connection is still being read
    }
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

Connection &connectionFor(const QString &connectionText, bool create = false)
{
    ConnectionMap &map = threadConnections();
    bool inPlaceOfMoved = false;
    if (auto found = map.constFind(connectionText); found != map.constEnd()) {
        if (!fileHasMoved(**found)) {
            if ((*found)->logPending())
                (*found)->noteLog();
            return **found;
        }
        // Opened anew below: a missing file then fails as one, a replaced one is used unless
        // another connection of the process still has the first open (FilesInUse). This
        // thread wrote to the first file, so the new connection never passes CheckFileInPlace.
        map.erase(found);
        inPlaceOfMoved = true;
    }
    QString path = SQLiteHelper::DatabasePath(connectionText);
    // An absolute path never reads as a "file:" URI, which this SQLite build would honour.
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    if (inPlaceOfMoved && !create && !fileIdAt(encodeFileName(path)))
        failDisplaced(Displaced::Removed, path);
    auto connection = std::make_shared<Connection>(path, create, accessOf(connectionText));
    connection->setInPlaceOfMoved(inPlaceOfMoved);
    map.insert(connectionText, connection);
    return *connection;
}

// Binds the values, runs the statement and resets it (also when stepping throws), so a
// cached statement never holds a read lock or a copy of a bound password between uses.
class Run final
{
public:
    Run(Connection &connection, const QString &sql, const QVariantList &values)
        : m_connection(connection)
        , m_sql(sql)
        , m_stmt(connection.statement(sql))
    {
        const int expected = sqlite3_bind_parameter_count(m_stmt);
        if (expected != values.size()) {
            const QByteArray why
                = QStringLiteral("expects %1 values, got %2").arg(expected).arg(values.size()).toUtf8();
            fail(SQLITE_RANGE, m_connection.path(), m_sql, why.constData());
        }
        try {
            for (int i = 0; i < expected; ++i)
                bind(i + 1, values.at(i));
        } catch (...) {
            sqlite3_clear_bindings(m_stmt);
            throw;
        }
    }

    ~Run()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    sqlite3_stmt *stmt() const { return m_stmt; }

    // true while a row is ready, false when done; throws on failure.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(rc, m_connection.path(), m_sql, sqlite3_errmsg(m_connection.db()));
    }

    void stepToEnd()
    {
        while (step()) { }
    }

private:
    void bind(int index, const QVariant &value)
    {
        int rc = SQLITE_OK;
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob64(
                    m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString:
                rc = bindText(index, value.toString());
                break;
            default:
                if (!value.canConvert<QString>())
                    fail(SQLITE_MISMATCH, m_connection.path(), m_sql, "a value of a type that cannot be bound");
                rc = bindText(index, value.toString());
                break;
            }
        }
        if (rc != SQLITE_OK)
            fail(rc, m_connection.path(), m_sql, sqlite3_errmsg(m_connection.db()));
    }

    int bindText(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // An empty text is '' in the database, not NULL.
        return sqlite3_bind_text64(m_stmt, index, utf8.isEmpty() ? "" : utf8.constData(), sqlite3_uint64(utf8.size()),
            SQLITE_TRANSIENT, SQLITE_UTF8);
    }

    Connection &m_connection;
    const QString &m_sql;
    sqlite3_stmt *m_stmt;
};

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!text)
        return QString(); // NULL reads as empty text
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QVariant(columnText(stmt, column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    default:
        return QVariant();
    }
}

} // namespace

DataSet SQLiteHelper::ExecuteDataSet(const QString &connection, const QString &sql, const QVariantList &values)
{
    Run run(connectionFor(connection), sql, values);
    const int columns = sqlite3_column_count(run.stmt());
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(run.stmt(), c));
    DataTable table(names);
    while (run.step()) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << columnText(run.stmt(), c);
        table.addRow(std::move(row));
    }
    DataSet result;
    result.Tables.append(std::move(table));
    return result;
}

void SQLiteHelper::ExecuteEach(const QString &connection, const QString &sql, const QVariantList &values,
    const std::function<void(DataRow &row)> &onRow)
{
    Run run(connectionFor(connection), sql, values);
    const int columns = sqlite3_column_count(run.stmt());
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(run.stmt(), c));
    const auto shared = std::make_shared<const QStringList>(std::move(names));
    while (run.step()) {
        QStringList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values << columnText(run.stmt(), c);
        DataRow row(shared, std::move(values));
        onRow(row);
    }
}

void SQLiteHelper::ExecuteEachValues(const QString &connection, const QString &sql, const QVariantList &values,
    const std::function<void(const QVariantList &row)> &onRow)
{
    Run run(connectionFor(connection), sql, values);
    const int columns = sqlite3_column_count(run.stmt());
    QVariantList row;
    while (run.step()) {
        row.clear();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(columnValue(run.stmt(), c));
        onRow(row);
    }
}

qint64 SQLiteHelper::CopyRows(
    const QString &source, const QString &select, const QString &destination, const QString &insert)
{
    Connection &to = connectionFor(destination);
    Run reading(connectionFor(source), select, {});
    sqlite3_stmt *writing = to.statement(insert);
    // Reset also when a step throws: the cached statement must not keep a copied value.
    struct Reset
    {
        sqlite3_stmt *stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset { writing };
    const int columns = sqlite3_column_count(reading.stmt());
    if (sqlite3_bind_parameter_count(writing) != columns) {
        const QByteArray why = QStringLiteral("expects %1 values, the query gives %2")
                                   .arg(sqlite3_bind_parameter_count(writing))
                                   .arg(columns)
                                   .toUtf8();
        fail(SQLITE_RANGE, to.path(), insert, why.constData());
    }
    qint64 copied = 0;
    while (reading.step()) {
        for (int c = 0; c < columns; ++c) {
            // The value as the source holds it (type and bytes): an unprotected column value
            // is what sqlite3_bind_value takes, and it is copied before the next step.
            if (const int rc = sqlite3_bind_value(writing, c + 1, sqlite3_column_value(reading.stmt(), c));
                rc != SQLITE_OK)
                fail(rc, to.path(), insert, sqlite3_errmsg(to.db()));
        }
        if (const int rc = sqlite3_step(writing); rc != SQLITE_DONE)
            fail(rc, to.path(), insert, sqlite3_errmsg(to.db()));
        sqlite3_reset(writing);
        ++copied;
    }
    return copied;
}

std::vector<qint64> SQLiteHelper::ExecuteInt64Column(const QString &connection, const QString &sql,
    const QVariantList &values, const std::function<bool()> &stopRequested)
{
    Connection &db = connectionFor(connection);
    Run run(db, sql, values);
    struct Handler
    {
        sqlite3 *db;
        const std::function<bool()> *stop;
        Handler(sqlite3 *handle, const std::function<bool()> *asked)
            : db(handle)
            , stop(asked)
        {
            if (*stop)
                sqlite3_progress_handler(db, 10000, &Handler::call, this);
        }
        ~Handler()
        {
            if (*stop)
                sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }
        static int call(void *self) { return (*static_cast<Handler *>(self)->stop)() ? 1 : 0; }
    } handler(db.db(), &stopRequested);
    std::vector<qint64> ids;
    for (;;) {
        const int rc = sqlite3_step(run.stmt());
        if (rc == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(run.stmt(), 0));
            if (stopRequested && (ids.size() & 0xfff) == 0 && stopRequested())
                throw Interrupted();
            continue;
        }
        if (rc == SQLITE_DONE)
            return ids;
        if (rc == SQLITE_INTERRUPT)
            throw Interrupted();
        fail(rc, db.path(), sql, sqlite3_errmsg(db.db()));
    }
}

int SQLiteHelper::ExecuteNonQuery(const QString &connection, const QString &sql, const QVariantList &values)
{
    Connection &db = connectionFor(connection);
    Run run(db, sql, values);
    run.stepToEnd();
    // sqlite3_changes keeps the count of the last writing statement; a query changes nothing.
    return sqlite3_stmt_readonly(run.stmt()) ? 0 : sqlite3_changes(db.db());
}

QVariant SQLiteHelper::ExecuteScalar(const QString &connection, const QString &sql, const QVariantList &values)
{
    Run run(connectionFor(connection), sql, values);
    QVariant result;
    if (run.step() && sqlite3_column_count(run.stmt()) > 0)
        result = columnValue(run.stmt(), 0);
    // Step to the end so that an INSERT ... RETURNING has finished (and committed) on return.
    run.stepToEnd();
    return result;
}

void SQLiteHelper::ExecuteScript(const QString &connection, const QString &sql, bool createIfMissing)
{
    Connection &db = connectionFor(connection, createIfMissing);
    const bool wasOutside = sqlite3_get_autocommit(db.db()) != 0;
    try {
        db.exec(sql);
    } catch (...) {
        // A script that stopped after its own BEGIN would leave the transaction open.
        if (wasOutside && !sqlite3_get_autocommit(db.db()))
            sqlite3_exec(db.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SQLiteHelper::Backup(const QString &source, const QString &destination)
{
    Connection &from = connectionFor(source);
    Connection &to = connectionFor(destination, true);
    sqlite3_backup *backup = sqlite3_backup_init(to.db(), "main", from.db(), "main");
    if (!backup)
        fail(sqlite3_errcode(to.db()), to.path(), QStringLiteral("backup"), sqlite3_errmsg(to.db()));
    // All pages in one step: the step holds one read transaction on the source, so the copy
    // is one state of it; under WAL the writers go on meanwhile. A busy destination is
    // retried for as long as the busy timeout would wait.
    int rc = SQLITE_OK;
    for (int waited = 0;; waited += 50) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= BusyTimeoutMs)
            break;
        sqlite3_sleep(50);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(rc, to.path(), QStringLiteral("backup"), sqlite3_errstr(rc));
    if (finished != SQLITE_OK)
        fail(finished, to.path(), QStringLiteral("backup"), sqlite3_errmsg(to.db()));
}

QString SQLiteHelper::DatabasePath(const QString &connection)
{
    return connectionValue(connection, dataSourceKey());
}

bool SqlError::isLock() const
{
    return (m_code & 0xFF) == SQLITE_BUSY || (m_code & 0xFF) == SQLITE_LOCKED;
}

bool SqlError::isOfDatabase() const
{
    switch (m_code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

QString SQLiteHelper::ConnectionText(const QString &databasePath)
{
    QString value = databasePath;
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) || value != value.trimmed())
        value
            = QLatin1Char('"') + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    return dataSourceKey() + QLatin1Char('=') + value + QLatin1Char(';');
}

QString SQLiteHelper::ReadOnlyConnectionText(const QString &databasePath)
{
    return ConnectionText(databasePath) + modeKey() + QStringLiteral("=ReadOnly;");
}

QString SQLiteHelper::MemoryConnectionText(const QString &name)
{
    return ConnectionText(name) + modeKey() + QStringLiteral("=Memory;");
}

bool SQLiteHelper::IsReadOnly(const QString &connection)
{
    return sqlite3_db_readonly(connectionFor(connection).db(), "main") == 1;
}

void SQLiteHelper::CheckFileInPlace(const QString &connection)
{
    // This thread's connection as it is: connectionFor would reopen one whose file has gone.
    const ConnectionMap &map = threadConnections();
    const auto found = map.constFind(connection);
    Connection &db = found != map.constEnd() ? **found : connectionFor(connection);
    db.checkInPlace();
}

void SQLiteHelper::CloseThreadConnections()
{
    threadConnections().clear();
}

void SQLiteHelper::CloseConnection(const QString &connection)
{
    threadConnections().remove(connection);
}

void SQLiteHelper::begin(const QString &connection)
{
    connectionFor(connection).exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void SQLiteHelper::commit(const QString &connection)
{
    Connection &db = connectionFor(connection);
    try {
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Never leave the connection inside a transaction that later statements would join.
        rollback(connection);
        throw;
    }
}

void SQLiteHelper::rollback(const QString &connection) noexcept
{
    const ConnectionMap &map = threadConnections();
    const auto found = map.constFind(connection);
    if (found == map.constEnd())
        return;
    sqlite3 *db = (*found)->db();
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SQLiteHelper::InTransactionNow(const QString &connection)
{
    const ConnectionMap &map = threadConnections();
    const auto found = map.constFind(connection);
    return found != map.constEnd() && !sqlite3_get_autocommit((*found)->db());
}

void SQLiteHelper::savepoint(const QString &connection)
{
    connectionFor(connection).exec(QStringLiteral("SAVEPOINT one_change"));
}

void SQLiteHelper::release(const QString &connection)
{
    connectionFor(connection).exec(QStringLiteral("RELEASE one_change"));
}

void SQLiteHelper::rollbackToSavepoint(const QString &connection) noexcept
{
    const ConnectionMap &map = threadConnections();
    const auto found = map.constFind(connection);
    if (found == map.constEnd())
        return;
    sqlite3 *db = (*found)->db();
    // Undoes the savepoint's changes and closes it; the enclosing transaction stays open.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK TO one_change; RELEASE one_change", nullptr, nullptr, nullptr);
}

} // namespace Harbek::Helper
