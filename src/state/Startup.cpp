#include "state/Startup.h"

#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"

#include <QDir>
#include <QTemporaryFile>

namespace Startup {

namespace {

const QString kLabel = QStringLiteral("启动");

bool writable(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    return probe.open();
}

} // namespace

bool prepare(const QString &dataFolder, QString *message)
{
    if (!writable(dataFolder)) {
        *message = QStringLiteral(
            "无法写入数据文件夹%1。\n\n程序需要一个可写的文件夹来保存数据库、设置和日志，请检查权限后再启动。")
                       .arg(dataFolder.isEmpty() ? QString()
                                                 : QStringLiteral("：\n") + QDir::toNativeSeparators(dataFolder));
        return false;
    }
    GlobalConfig::setDataFolder(dataFolder);
    Harbek::Log::ReLog::Put(QStringLiteral("Postloom %1 启动，数据文件夹：%2")
                                .arg(QStringLiteral(POSTLOOM_VERSION), QDir::toNativeSeparators(dataFolder)),
        kLabel);
    // Files of an earlier version, or copied in, may be readable by other users.
    for (const QString &line : Harbek::Helper::ProcessGuard::tightenDataFiles(dataFolder))
        Harbek::Log::ReLog::Put(line, kLabel);

    try {
        (void)Harbek::Helper::UserKey::get();
    } catch (const std::exception &e) {
        Harbek::Log::ReLog::Put(QStringLiteral("无法取得加密密钥：%1").arg(QString::fromUtf8(e.what())), kLabel);
        // The reason goes into the box too: it is all the operator sees of a start that fails.
        *message
            = QStringLiteral("无法取得用于加密密码的密钥（系统钥匙串和密钥文件都不可用）：\n%1\n\n详细信息已写入日志。")
                  .arg(QString::fromUtf8(e.what()));
        return false;
    }

    return Database::current().prepare(message);
}

} // namespace Startup
