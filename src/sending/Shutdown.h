#pragma once

// The end of the process, in order, before main returns: the send job is stopped and waited
// for the way the stop button does it (a post the service confirmed meanwhile is still
// logged and recorded), its handle is released, this thread's database connections are
// closed, then the log's day file. Nothing is left for static destruction while a thread
// runs. UI thread; safe to call more than once.
namespace Shutdown {
void run();
}
