#pragma once

#include <QString>

#include <stdexcept>

namespace Cli {

// What a command tells its caller through the exit status; scripts rely on these numbers.
enum ExitCode : int {
    Done = 0, // everything done (for send: every planned post published and recorded)
    DoneWithFailures = 1, // done, but some lines, files or posts failed
    BadUsage = 2, // bad usage, bad input, or a data folder that cannot be used
    Stopped = 3, // stopped by SIGINT or SIGTERM
    RecordFailed = 4, // the send ledger could not be written: the job stopped there
    // Another send job (the window's, or another command's) holds the data folder's job lock:
    // nothing was sent, and the same command may simply run again later. A code of its own, so
    // that a timer can tell "came too early" from a command it must fix.
    DataFolderBusy = 5,
};

// Ends a command with a message for stderr and an exit code. Thrown before anything is
// written, so a command that fails this way has changed nothing.
class Failure final : public std::runtime_error
{
public:
    Failure(ExitCode code, const QString &message, bool showUsage = false)
        : std::runtime_error(message.toStdString())
        , m_code(code)
        , m_message(message)
        , m_showUsage(showUsage)
    { }
    ExitCode code() const { return m_code; }
    const QString &message() const { return m_message; }
    bool showUsage() const { return m_showUsage; }

private:
    ExitCode m_code;
    QString m_message;
    bool m_showUsage;
};

// Bad usage of a command: exit 2 with the message and the command's usage.
inline Failure usageError(const QString &message)
{
    return Failure(BadUsage, message, true);
}

// Bad input or an unusable data folder: exit 2 with the message.
inline Failure inputError(const QString &message)
{
    return Failure(BadUsage, message, false);
}

} // namespace Cli
