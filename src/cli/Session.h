#pragma once

#include <QString>

namespace Cli {

// The data folder a command works on, opened the way the window opens it.
namespace Session {

// The --data option of this run, kept for the commands that find their folder themselves.
void setOption(const QString &option);
QString currentOption();

// The folder named by --data (made absolute), or the usual rule when `option` is empty.
QString dataFolder(const QString &option);

// Prepares the data folder (created when missing), the key and the database, fills the
// site types and reads the send settings. Throws Cli::Failure (exit 2) when the folder
// cannot be used, or when the stored data is sealed with a key this process cannot reach
// (the message says how to move the key with key-to-file).
void open(const QString &option);

// The message for data sealed with a key that is not at hand.
QString keyMissingMessage(const QString &what);

} // namespace Session

} // namespace Cli
