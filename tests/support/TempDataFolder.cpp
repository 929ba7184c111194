/*
 * Switches the process-wide state to a temporary folder and drops what is cached or open when the
 * test ends.
 */
#include "support/TempDataFolder.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "state/GlobalConfig.h"
#include "storage/Schema.h"

TempDataFolder::TempDataFolder(bool withDatabase)
{
    Harbek::Helper::UserKey::inject(testKey());
    // Connections and the log file are closed before the folder changes, so that none stays bound
    // to the previous one.
    Harbek::Helper::SQLiteHelper::CloseThreadConnections();
    Harbek::Log::ReLog::CloseFile();
    GlobalConfig::setDataFolder(m_dir.path());
    Harbek::WebSubmit::CacheWebUser::Reload();
    GlobalConfig::config.assignFrom(configParam());
    if (withDatabase)
        Schema::ensure(GlobalConfig::dbConn);
}

// This body runs before m_dir is destroyed and deletes the folder, so the files are closed by
// then.
TempDataFolder::~TempDataFolder()
{
    Harbek::Helper::SQLiteHelper::CloseThreadConnections();
    Harbek::Log::ReLog::CloseFile();
    Harbek::WebSubmit::CacheWebUser::Reload();
}

QByteArray TempDataFolder::testKey()
{
    return QByteArray(32, '\x5a');
}

QByteArray TempDataFolder::otherKey()
{
    return QByteArray(32, '\x17');
}
