#pragma once

// The end of the process, in order, before main returns: the send job of the controller
// still installed in ThreadRun (if any) is stopped and waited for the way the stop button
// does it (a post the service confirmed meanwhile is still logged and recorded), this
// thread's database connections are closed, then the log's day file. Each owner of a
// controller has already stopped and joined its own job when it went; this is for the one
// whose owner is still there when the application quits. Nothing is left for static
// destruction while a thread runs. UI thread; safe to call more than once.
namespace Shutdown {
void run();
}
