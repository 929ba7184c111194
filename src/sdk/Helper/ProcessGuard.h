#pragma once

#include <QString>
#include <QStringList>

namespace Harbek::Helper {

// The process-wide protections of the secrets the program holds, in one platform seam:
// file modes, core dumps, and wiping a password from memory. Everything else stays portable.
struct ProcessGuard final
{
    // Every file and folder the process creates from now on is its user's alone (umask 077
    // on Unix). Call first thing in main.
    static void restrictNewFiles();

    // No core dump of this process (it holds plain passwords and tokens once a job runs):
    // RLIMIT_CORE 0 and not dumpable (Linux). Skipped when POSTLOOM_ALLOW_CORE=1 is set for
    // debugging, or in a sanitizer build (LeakSanitizer traces the process). True when
    // dumps were turned off.
    static bool disableCoreDumps();

    // The program's own files in the data folder (the database and its journals, the
    // settings, captcha, sites and synonym files, the login cache, the key file, the logs)
    // made readable and writable by the owner only, and its logs folder the owner's alone.
    // Nothing else in the folder is touched (a portable install keeps the executable
    // there). Returns one line per file whose mode was changed, for the log.
    static QStringList tightenDataFiles(const QString &dataFolder);

    // A sealed file is written anew (a temporary file renamed over it), never through a
    // symbolic link to wherever that points: a link at `path` is removed, its target left
    // alone, with one log line. True when there was one.
    static bool replaceSymlink(const QString &path);

    // The process's own argument vector (main's argc and argv), kept so that an argument can
    // be blanked later. Call in main before anything else reads the arguments.
    static void keepArguments(int argc, char **argv);
    // Overwrites, in place, every argument kept by keepArguments whose text is `value`, so
    // that other users no longer read it in the process list (/proc/PID/cmdline on Linux)
    // for the rest of the run. What was read before is not undone: the warning still matters.
    // Returns how many arguments were blanked; 0 where the platform keeps the command line
    // elsewhere (Windows) or nothing matched.
    static int blankArgument(const QString &value);

    // Overwrites the characters of `text` with zeros, in place, when this string is their
    // only holder; a string that shares its characters with another is left alone (the
    // other holder's copy is not ours to wipe). True when it was overwritten.
    static bool zero(QString &text);
    // zero, then empty the string.
    static void wipe(QString &text);
};

} // namespace Harbek::Helper
