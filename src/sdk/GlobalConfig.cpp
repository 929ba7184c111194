#include "sdk/GlobalConfig.h"

#include <mutex>

namespace Harbek {

Api::VerCodeParam GlobalConfig::VerCode;
std::atomic_bool GlobalConfig::LogConsole { false };

namespace {
std::mutex g_folderMutex;
QString g_dataFolder;
} // namespace

void GlobalConfig::SetDataFolder(const QString &folder)
{
    std::lock_guard lock(g_folderMutex);
    g_dataFolder = folder;
}

QString GlobalConfig::DataFolder()
{
    std::lock_guard lock(g_folderMutex);
    return g_dataFolder;
}

} // namespace Harbek
