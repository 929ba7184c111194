// backup: one SQLite file made with the online backup API (consistent while the window
// writes), holding the five tables and, in one more table, the data folder's own files (the
// settings, sites.ini, the synonyms, the login cache) as they are on disk: sealed ones stay
// sealed, the key is never among them. restore: into an empty or new data folder only.
//
// A backup file may come from anywhere, so restore takes nothing from it but rows: the file
// is opened read-only with triggers and views off, its version and its whole schema must be
// those this program makes, and its rows are copied into tables the program creates itself.
// Whatever else a crafted file carries (a trigger, a view, another table, a changed column,
// a file name the data folder never holds) refuses the restore before anything is written.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Session.h"
#include "sdk/Helper/Console.h"
#include "state/GlobalConfig.h"
#include "storage/BackupFile.h"
#include "storage/Database.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kDatabase = QStringLiteral("postloom.db");
const QString kSameUser = QStringLiteral(
    "备份中的密码、设置和登录缓存仍用本用户的密钥加密（密钥不在备份中，它留在系统钥匙串或密钥文件里），"
    "所以只有同一个系统用户能恢复并使用这个备份。\n");

// The files of a data folder besides its database: the settings (postloom.cfg), the captcha
// settings, the site endpoints, the synonym table and the login cache. A backup carries
// these and no others, and restore writes no other name: a portable install's folder also
// holds the executable and its libraries, which are no data and must never be replaced.
const QStringList &dataFiles()
{
    static const QStringList names { QStringLiteral("captcha.ini"), QStringLiteral("logins.dat"),
        QStringLiteral("postloom.cfg"), QStringLiteral("sites.ini"), QStringLiteral("synonyms.txt") };
    return names;
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A name as the operator reads it in a message: control characters (a line break in a
// crafted name) shown as \x.. escapes, so the message stays one line and shows what is there.
QString shown(const QString &name)
{
    QString text;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

[[noreturn]] void refuse(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

// Checks a backup, reading it only: its files table, its version, no trigger or view, its
// schema exactly the one this program makes at that version (with the files table), and
// file names the data folder holds, none of them already there. Returns the version; the
// names go to `names`. Refuses with the reason otherwise.
int checkBackup(const QString &backup, const QDir &dir, QStringList &names)
{
    if (!BackupFile::isBackup(backup))
        refuse(QStringLiteral("这个文件不是 postloom 的备份"));
    const int version = BackupFile::version(backup);
    if (version > Schema::CurrentVersion)
        refuse(QStringLiteral("备份来自更新版本的 postloom（数据库版本 %1，本程序为 %2），请用新版本恢复")
                   .arg(version)
                   .arg(Schema::CurrentVersion));
    if (version < 1)
        refuse(QStringLiteral("备份的数据库版本 %1 不是 postloom 写下的版本").arg(version));
    for (const auto &[type, name] : BackupFile::codeObjects(backup)) {
        const bool trigger = type == QLatin1String("trigger");
        refuse(QStringLiteral("备份中含有%1“%2”，而 postloom 的数据库从不含触发器或视图：这个备份被改动过")
                   .arg(trigger ? QStringLiteral("触发器") : QStringLiteral("视图"), shown(name)));
    }

    // The schema this program makes at that version.
    const QStringList expected = BackupFile::expectedShape(version);
    const QStringList found = BackupFile::shape(backup);
    if (found != expected) {
        const QSet<QString> want(expected.cbegin(), expected.cend());
        const QSet<QString> have(found.cbegin(), found.cend());
        QStringList differences;
        for (const QString &line : found) {
            if (!want.contains(line))
                differences << QStringLiteral("多出 ") + shown(line);
        }
        for (const QString &line : expected) {
            if (!have.contains(line))
                differences << QStringLiteral("缺少 ") + shown(line);
        }
        if (differences.isEmpty())
            differences << QStringLiteral("顺序不同");
        refuse(QStringLiteral("备份的数据库结构与 postloom（数据库版本 %1）的不一致，这个备份被改动过或已损坏：%2")
                   .arg(version)
                   .arg(differences.mid(0, 3).join(QStringLiteral("；"))));
    }

    for (const QString &name : BackupFile::fileNames(backup)) {
        if (!dataFiles().contains(name))
            refuse(QStringLiteral("备份中的文件名无效：%1（数据文件夹中只有 %2）")
                       .arg(shown(name), dataFiles().join(QStringLiteral("、"))));
        if (QFileInfo::exists(dir.filePath(name)))
            refuse(QStringLiteral("数据文件夹中已有文件 %1，恢复不会覆盖它").arg(name));
        names.append(name);
    }
    return version;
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
    int files = 0;
    try {
        BackupFile::copyDatabase(Database::current(), partial);
        const QDir dir(folder);
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!dataFiles().contains(info.fileName()))
                continue;
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("无法读取 %1：%2")
                                             .arg(QDir::toNativeSeparators(info.filePath()), file.errorString())
                                             .toStdString());
            BackupFile::addFile(partial, info.fileName(), file.readAll());
            ++files;
        }
        BackupFile::finish(partial);
        Database::closeThreadConnections();
        if (!QFile::rename(partial, target))
            throw std::runtime_error(
                QStringLiteral("无法把备份改名为 %1").arg(QDir::toNativeSeparators(target)).toStdString());
    } catch (const std::exception &e) {
        Database::closeThreadConnections();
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

    // Everything about the backup is checked before the data folder is touched.
    QStringList names;
    int version = 0;
    try {
        version = checkBackup(source, dir, names);
    } catch (const std::exception &e) {
        Database::closeThreadConnections();
        throw inputError(QStringLiteral("恢复失败，数据文件夹没有改动：%1").arg(QString::fromUtf8(e.what())));
    }
    if (!QDir().mkpath(folder))
        throw inputError(QStringLiteral("无法创建数据文件夹 %1").arg(QDir::toNativeSeparators(folder)));

    const QString partial = dir.filePath(kDatabase + QStringLiteral(".restoring"));
    QStringList written;
    QList<std::pair<qint64, int>> inFlight;
    try {
        // A partial file left by a restore that was killed is the program's own leftover.
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(partial + suffix);
        // Posts that were still to go, or on their way, when the backup was made may have
        // gone out since: each becomes unknown and is looked for on its service first.
        inFlight = BackupFile::restore(source, partial, version);
        for (const QString &name : std::as_const(names)) {
            const QByteArray bytes = BackupFile::fileContent(source, name);
            QSaveFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error(QStringLiteral("无法写入 %1").arg(name).toStdString());
            written.append(dir.filePath(name));
        }
        Database::closeThreadConnections();
        if (!QFile::rename(partial, dir.filePath(kDatabase)))
            throw std::runtime_error(QStringLiteral("无法把恢复的数据库改名为 %1").arg(kDatabase).toStdString());
    } catch (const std::exception &e) {
        Database::closeThreadConnections();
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
