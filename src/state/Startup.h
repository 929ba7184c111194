#pragma once

#include <QString>

// What must hold before the main window can open: a writable data folder, the per-user
// key, and a database with its five tables. Each failure gives one clear message for the
// operator; the detail goes to the log. A file that cannot be read is left untouched.
namespace Startup {
bool prepare(const QString &dataFolder, QString *message);

} // namespace Startup
