#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/UserKey.h"

#include <QDir>

namespace Cli::Commands {

int keyToFile(const Arguments &)
{
    QString path;
    try {
        path = Harbek::Helper::UserKey::moveToKeyFile();
    } catch (const std::exception &e) {
        throw inputError(QStringLiteral("无法把密钥移到密钥文件：%1\n"
                                        "请在保存数据的用户的桌面会话中（系统钥匙串可用时）运行这个命令。")
                             .arg(QString::fromUtf8(e.what())));
    }
    Harbek::Helper::Console::err(QStringLiteral("密钥已保存在仅当前用户可读的文件 %1 中，并已从系统钥匙串移除。\n"
                                                "没有桌面的定时任务和服务器以同一用户运行时就能打开数据了；"
                                                "请像保管密码一样保管这个文件。\n")
                                     .arg(QDir::toNativeSeparators(path)));
    return Done;
}

} // namespace Cli::Commands
