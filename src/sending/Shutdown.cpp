#include "sending/Shutdown.h"

#include "sdk/Log/ReLog.h"
#include "sending/ThreadRun.h"
#include "storage/Database.h"

namespace Shutdown {

void run()
{
    ThreadRun::Stop(); // the installed owner's job, if it still has one
    Database::closeThreadConnections();
    Harbek::Log::ReLog::CloseFile();
}

} // namespace Shutdown
