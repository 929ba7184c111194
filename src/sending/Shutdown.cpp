#include "sending/Shutdown.h"

#include "sdk/Log/ReLog.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"

namespace Shutdown {

void run()
{
    ThreadRun::Stop();
    GlobalConfig::thSend.reset();
    Database::closeThreadConnections();
    Harbek::Log::ReLog::CloseFile();
}

} // namespace Shutdown
