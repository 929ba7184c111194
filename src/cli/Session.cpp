#include "cli/Session.h"

#include "cli/ExitCode.h"
#include "sdk/Helper/UserKey.h"
#include "settings/SettingsFile.h"
#include "state/GlobalConfig.h"
#include "state/Startup.h"
#include "storage/SqlHelper.h"

#include <QDir>
#include <QFileInfo>

namespace Cli::Session {

namespace {
// A static inside the function is built on first use, so no other static's start-up order matters.
QString &optionSlot()
{
    static QString option;
    return option;
}
} // namespace

void setOption(const QString &option)
{
    optionSlot() = option;
}

QString currentOption()
{
    return optionSlot();
}

// A relative option is resolved against the current directory: "../data" given in /home/u/work
// becomes /home/u/data.
QString dataFolder(const QString &option)
{
    if (option.isEmpty())
        return GlobalConfig::chooseDataFolder();
    return QDir::cleanPath(QFileInfo(option).absoluteFilePath());
}

QString keyMissingMessage(const QString &what)
{
    return QStringLiteral(
        "无法打开%1：加密它的密钥不在手边（这台机器没有可用的系统钥匙串，或数据属于另一个系统用户）。\n"
        "请在保存这些数据的用户的桌面会话中运行一次：postloom key-to-file\n"
        "它会把密钥从系统钥匙串移到仅该用户可读的密钥文件 %2，"
        "之后定时任务和没有桌面的服务器就能以同一用户打开这些数据。")
        .arg(what, QDir::toNativeSeparators(Harbek::Helper::UserKey::defaultKeyFilePath()));
}

void open(const QString &option)
{
    const QString folder = dataFolder(option);
    QString message;
    if (!Startup::prepare(folder, &message))
        throw inputError(message);

    // Sealed data that this key cannot open must stop the command before it writes anything:
    // saving the settings or storing accounts would mix two keys in one folder.
    const QString settings = GlobalConfig::settingsFilePath();
    if (QFileInfo::exists(settings)) {
        configParam probe;
        QString error;
        if (!SettingsFile::read(settings, probe, &error))
            throw inputError(
                keyMissingMessage(QStringLiteral("发送设置文件 %1").arg(QDir::toNativeSeparators(settings))));
    }
    QString sealed;
    try {
        sealed = SqlHelper::firstSealedPassword();
    } catch (const std::exception &e) {
        throw inputError(QStringLiteral("无法读取数据库：%1").arg(QString::fromUtf8(e.what())));
    }
    if (!sealed.isEmpty() && !SqlHelper::openPassword(sealed))
        throw inputError(keyMissingMessage(QStringLiteral("数据库中加密保存的账号密码")));

    GlobalConfig::LoadRun();
}

} // namespace Cli::Session
