/*
 * Winds down sending and closes what it leaves open.
 */
#include "sending/Shutdown.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"

namespace Shutdown {

void run()
{
    ThreadRun::Stop();
    GlobalConfig::thSend.reset();
    Harbek::Helper::SQLiteHelper::CloseThreadConnections();
    // Last, since the job being stopped may still log.
    Harbek::Log::ReLog::CloseFile();
}

} // namespace Shutdown
