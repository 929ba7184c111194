#pragma once

#include <QString>

// What must hold before the main window can open: a writable data folder, the per-user
// key, and a database with its five tables. Each failure gives one clear message for the
// operator; the detail goes to the log. A file that cannot be read is left untouched.
namespace Startup {
bool prepare(const QString &dataFolder, QString *message);

// Ends what the process shares, in this order, before main returns: the send job is stopped
// and waited for the way the stop button does it (a post the service confirmed meanwhile is
// still logged and recorded), its handle is released, this thread's database connections
// are closed, then the log's day file. Nothing is left for static destruction while a
// thread runs. UI thread; safe to call more than once.
void shutdown();
} // namespace Startup
