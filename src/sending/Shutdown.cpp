#include "sending/Shutdown.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "sending/ThreadRun.h"

namespace Shutdown {

void run()
{
    ThreadRun::Stop(); // the installed owner's job, if it still has one
    Harbek::Helper::SQLiteHelper::CloseThreadConnections();
    Harbek::Log::ReLog::CloseFile();
}

} // namespace Shutdown
