#include "storage/Database.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "storage/Schema.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

const QString kLabel = QStringLiteral("启动");

Database &currentSlot()
{
    static Database database;
    return database;
}

QString databaseMessage(const Harbek::Helper::SqlError &e, const QString &path)
{
    switch (e.code()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral(
            "数据库文件不是有效的数据库，或已损坏：\n%1\n\n程序没有改动这个文件。请把它移走或从备份恢复后再启动。")
            .arg(path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库文件正被其他程序锁定：\n%1\n\n请关闭占用它的程序后再启动。").arg(path);
    case SQLITE_READONLY:
        return QStringLiteral(
            "数据库文件可以读取，但不能写入：\n%1\n\n"
            "程序在这种情况下无法记录发布的文章，因此不会启动。请检查文件和文件夹的权限（或磁盘是否只读）。")
            .arg(path);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return QStringLiteral("无法打开或写入数据库文件：\n%1\n\n请检查文件和文件夹的权限。").arg(path);
    default:
        return QStringLiteral("无法打开数据库文件：\n%1\n\n详细信息已写入日志。").arg(path);
    }
}

} // namespace

Database::Database(const QString &file)
    : m_file(file)
    , m_connection(Harbek::Helper::SQLiteHelper::ConnectionText(file))
{ }

const Database &Database::current()
{
    return currentSlot();
}

void Database::setCurrent(const Database &database)
{
    currentSlot() = database;
}

void Database::closeThreadConnections()
{
    Harbek::Helper::SQLiteHelper::CloseThreadConnections();
}

bool Database::prepare(QString *message) const
{
    // SQLite takes an empty file for a new database; a file that is not SQLite's is refused
    // below. The empty one is worth a line: it may be what a full disk left of the data.
    const QFileInfo database(m_file);
    const bool emptyFile = database.exists() && database.isFile() && database.size() == 0;
    try {
        Schema::ensure(m_connection);
        if (emptyFile)
            Harbek::Log::ReLog::Put(QStringLiteral("数据库文件 %1 是空文件（0 字节），已在原处新建数据库")
                                        .arg(QDir::toNativeSeparators(database.filePath())),
                kLabel);
    } catch (const Schema::NewerDatabase &e) {
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();
        Harbek::Log::ReLog::Put(
            QStringLiteral("数据库版本 %1 高于本程序支持的版本 %2").arg(e.version()).arg(Schema::CurrentVersion),
            kLabel);
        *message
            = QStringLiteral("数据库文件由更新版本的 Postloom 写入（数据库版本 %1，本程序只认识到版本 %2）：\n%3\n\n"
                             "程序没有改动这个文件。请使用更新版本的程序打开它。")
                  .arg(e.version())
                  .arg(Schema::CurrentVersion)
                  .arg(QDir::toNativeSeparators(m_file));
        return false;
    } catch (const Harbek::Helper::SqlError &e) {
        Harbek::Log::ReLog::Put(QStringLiteral("数据库无法使用：%1").arg(QString::fromUtf8(e.what())), kLabel);
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();
        *message = databaseMessage(e, QDir::toNativeSeparators(m_file));
        return false;
    }
    return true;
}
