#include "state/GlobalConfig.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "settings/SettingsFile.h"
#include "storage/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

const QString kDatabaseFile = QStringLiteral("postloom.db");
const QString kSettingsFile = QStringLiteral("postloom.cfg");

// The data folder, chosen on first use unless a test set one before.
QString &folderSlot()
{
    static QString folder;
    return folder;
}

bool folderIsWritable(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // A real write is the only reliable test (read-only mounts, ACLs).
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    return probe.open();
}

} // namespace

// Set up once, in this order: no send thread, default settings, connection text, empty
// site-type table, empty group map.
configParam GlobalConfig::config;
QString GlobalConfig::dbConn;
SiteTypeTable GlobalConfig::WebTypes;
QMap<QString, QString> GlobalConfig::Group_Users;

const QString &GlobalConfig::LabelOpen()
{
    static const QString open = QStringLiteral(" \u27E6"); // " ⟦"
    return open;
}

const QString &GlobalConfig::LabelClose()
{
    static const QString close = QStringLiteral("\u27E7"); // "⟧"
    return close;
}

void GlobalConfig::LoadRun()
{
    WebTypes.clear();
    for (const Harbek::WebSubmit::Routine &routine : Harbek::WebSubmit::Routines::table())
        WebTypes.add(routine.key, routine.name);
    getConfig();
}

QString GlobalConfig::GetID(const QString &str)
{
    // The identifier stands between the last opening marker and the closing marker that
    // ends the label, so a name that itself holds a marker still yields its identifier.
    const qsizetype close = str.lastIndexOf(LabelClose());
    if (close < 0)
        return {};
    const qsizetype open = str.lastIndexOf(LabelOpen(), close);
    if (open < 0)
        return {};
    const qsizetype from = open + LabelOpen().size();
    if (from > close)
        return {};
    return str.mid(from, close - from);
}

QString GlobalConfig::MakeLabel(const QString &name, const QString &id)
{
    return name + LabelOpen() + id + LabelClose();
}

void GlobalConfig::getConfig()
{
    QString error;
    if (!SettingsFile::read(settingsFilePath(), config, &error))
        Harbek::Log::ReLog::Put(
            QStringLiteral("发送设置文件无法读取，本次使用默认设置（文件保留到下次保存）：%1").arg(error),
            QStringLiteral("设置"));
}

bool GlobalConfig::saveConfig(QString *error)
{
    return SettingsFile::write(settingsFilePath(), config, error);
}

bool GlobalConfig::isInstalledLocation(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
#ifdef POSTLOOM_INSTALLED_BINDIR
    if (clean == QDir::cleanPath(QStringLiteral(POSTLOOM_INSTALLED_BINDIR)))
        return true;
#endif
    return clean == QLatin1String("/usr/bin") || clean == QLatin1String("/usr/local/bin");
}

QString GlobalConfig::chooseDataFolder()
{
    const QString appFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // A portable copy keeps its data beside itself; an installed one never does, even when
    // the folder happens to be writable (root).
    if (!isInstalledLocation(appFolder) && folderIsWritable(appFolder))
        return QDir::cleanPath(appFolder);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folderIsWritable(userFolder))
        return QDir::cleanPath(userFolder);
    return {};
}

QString GlobalConfig::dataFolder()
{
    QString &folder = folderSlot();
    if (folder.isEmpty())
        setDataFolder(chooseDataFolder());
    return folder;
}

void GlobalConfig::setDataFolder(const QString &folder)
{
    folderSlot() = QDir::cleanPath(folder);
    Database::setCurrent(Database(folderSlot() + QLatin1Char('/') + kDatabaseFile));
    dbConn = Database::current().connection();
    Harbek::GlobalConfig::SetDataFolder(folderSlot());
}

QString GlobalConfig::settingsFilePath()
{
    return dataFolder() + QLatin1Char('/') + kSettingsFile;
}

QString GlobalConfig::databaseFilePath()
{
    return dataFolder() + QLatin1Char('/') + kDatabaseFile;
}
