// backup: one SQLite file made with the online backup API (consistent while the window
// writes), holding the five tables and, in one more table, the data folder's other files as
// they are on disk: sealed ones stay sealed, the key is never among them. restore: into an
// empty or new data folder only.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Session.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sending/JobLock.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using Harbek::Helper::SQLiteHelper;
namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kDatabase = QStringLiteral("postloom.db");
const QString kSameUser = QStringLiteral(
    "备份中的密码、设置和登录缓存仍用本用户的密钥加密（密钥不在备份中，它留在系统钥匙串或密钥文件里），"
    "所以只有同一个系统用户能恢复并使用这个备份。\n");

// The files of the data folder that belong in a backup: every regular file directly in it,
// except the database itself (copied through SQLite), its journals and the job lock.
bool belongsInBackup(const QString &name)
{
    return !(name == kDatabase || name.startsWith(kDatabase + QLatin1Char('-')) || name == JobLock::FileName()
        || name.startsWith(QLatin1Char('.')));
}

// A name a backup may hand to restore: a plain file name, never a path out of the folder.
bool safeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..") && belongsInBackup(name);
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

int backup(const Arguments &args)
{
    const QString target = absolute(args.positional().first());
    if (QFileInfo::exists(target))
        throw inputError(QStringLiteral("备份文件已存在，不会覆盖：%1").arg(QDir::toNativeSeparators(target)));
    const QString folder = GlobalConfig::dataFolder();
    if (QFileInfo(target).absolutePath() == absolute(folder))
        throw inputError(QStringLiteral("备份文件不能放在数据文件夹本身之中"));

    // Made under a temporary name and renamed at the end: a backup that fails leaves nothing.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    const QString destination = SQLiteHelper::ConnectionText(partial);
    int files = 0;
    try {
        SQLiteHelper::Backup(GlobalConfig::dbConn, destination);
        SQLiteHelper::ExecuteNonQuery(destination, Catalogue::CreateBackupFiles);
        const QDir dir(folder);
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!belongsInBackup(info.fileName()))
                continue;
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("无法读取 %1：%2")
                                             .arg(QDir::toNativeSeparators(info.filePath()), file.errorString())
                                             .toStdString());
            SQLiteHelper::ExecuteNonQuery(
                destination, Catalogue::InsertBackupFile, { info.fileName(), file.readAll() });
            ++files;
        }
        SQLiteHelper::ExecuteScalar(destination, Catalogue::SingleFileJournal);
        SQLiteHelper::CloseThreadConnections();
        if (!QFile::rename(partial, target))
            throw std::runtime_error(
                QStringLiteral("无法把备份改名为 %1").arg(QDir::toNativeSeparators(target)).toStdString());
    } catch (const std::exception &e) {
        SQLiteHelper::CloseThreadConnections();
        QFile::remove(partial);
        throw inputError(QStringLiteral("备份失败，没有留下备份文件：%1").arg(QString::fromUtf8(e.what())));
    }
    Console::err(QStringLiteral("已备份数据库和 %1 个数据文件到 %2\n").arg(files).arg(QDir::toNativeSeparators(target))
        + kSameUser);
    return Done;
}

int restore(const Arguments &args)
{
    // Runs before the data folder is opened: opening it would create a database.
    const QString source = absolute(args.positional().first());
    if (!QFileInfo(source).isFile())
        throw inputError(QStringLiteral("找不到备份文件：%1").arg(QDir::toNativeSeparators(source)));
    const QString folder = Session::dataFolder(Session::currentOption());
    if (folder.isEmpty())
        throw inputError(QStringLiteral("没有可写的数据文件夹，请用 --data DIR 指明"));
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(kDatabase)))
        throw inputError(QStringLiteral("数据文件夹 %1 中已有数据库，恢复只能进入空的或新的数据文件夹，不会覆盖它")
                             .arg(QDir::toNativeSeparators(folder)));
    if (!QDir().mkpath(folder))
        throw inputError(QStringLiteral("无法创建数据文件夹 %1").arg(QDir::toNativeSeparators(folder)));

    const QString backupConnection = SQLiteHelper::ConnectionText(source);
    const QString partial = dir.filePath(kDatabase + QStringLiteral(".restoring"));
    const QString restored = SQLiteHelper::ConnectionText(partial);
    QStringList written;
    QList<std::pair<qint64, int>> inFlight;
    try {
        if (Harbek::Helper::ConvertHelper::ToInt(SQLiteHelper::ExecuteScalar(backupConnection, Catalogue::IsBackup))
            != 1)
            throw std::runtime_error(QStringLiteral("这个文件不是 postloom 的备份").toStdString());
        QStringList names;
        for (const Harbek::Helper::DataRow &row :
            SQLiteHelper::ExecuteDataSet(backupConnection, Catalogue::ListBackupFiles).Tables.value(0).Rows) {
            const QString name = row.value(QStringLiteral("name"));
            if (!safeName(name))
                throw std::runtime_error(QStringLiteral("备份中的文件名无效：%1").arg(name).toStdString());
            if (QFileInfo::exists(dir.filePath(name)))
                throw std::runtime_error(
                    QStringLiteral("数据文件夹中已有文件 %1，恢复不会覆盖它").arg(name).toStdString());
            names.append(name);
        }
        SQLiteHelper::Backup(backupConnection, restored);
        SQLiteHelper::ExecuteNonQuery(restored, Catalogue::DropBackupFiles);
        try {
            Schema::ensure(restored);
        } catch (const Schema::NewerDatabase &newer) {
            throw std::runtime_error(QStringLiteral("备份来自更新版本的 postloom（数据库版本 %1），请用新版本恢复")
                                         .arg(newer.version())
                                         .toStdString());
        }
        // Posts that were still to go, or on their way, when the backup was made may have
        // gone out since: each becomes unknown and is looked for on its service first.
        inFlight = Ledger::markRestored(restored);
        for (const QString &name : std::as_const(names)) {
            const QByteArray bytes
                = SQLiteHelper::ExecuteScalar(backupConnection, Catalogue::BackupFileContent, { name }).toByteArray();
            QSaveFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error(QStringLiteral("无法写入 %1").arg(name).toStdString());
            written.append(dir.filePath(name));
        }
        SQLiteHelper::CloseThreadConnections();
        if (!QFile::rename(partial, dir.filePath(kDatabase)))
            throw std::runtime_error(QStringLiteral("无法把恢复的数据库改名为 %1").arg(kDatabase).toStdString());
    } catch (const std::exception &e) {
        SQLiteHelper::CloseThreadConnections();
        for (const QString &path : std::as_const(written))
            QFile::remove(path);
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(partial + suffix);
        throw inputError(QStringLiteral("恢复失败，数据文件夹没有改动：%1").arg(QString::fromUtf8(e.what())));
    }
    Console::err(
        QStringLiteral("已把备份恢复到 %1（%2 个数据文件）\n").arg(QDir::toNativeSeparators(folder)).arg(written.size())
        + kSameUser);
    for (const auto &[jobId, count] : std::as_const(inFlight))
        Console::err(QStringLiteral("任务 %1 有 %2 篇文章在备份时尚未确认，%3，已记为结果不明；发送前会先在网站上核对："
                                    "postloom resume %1\n")
                         .arg(jobId)
                         .arg(count)
                         .arg(Ledger::MaySinceBackup));
    return Done;
}

} // namespace Cli::Commands
