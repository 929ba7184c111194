#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace Harbek::Helper {

// Files opened without following a symbolic link, in one platform seam. A file in a folder
// someone else may have written to (a folder of documents to import) or may have replaced
// with a link (the logs folder) is read or written only when it is itself a plain file:
// a link could lead to a private key, /etc/shadow, or a file of someone else's to append to.
struct SafeFile final
{
    // Why a file was not read (None: it was).
    enum class Refusal {
        None,
        SymLink, // the name is a symbolic link: never followed
        NotRegular, // a folder, a pipe, a device or a socket
        TooLarge, // larger than the limit when it was opened: not read at all
        Unreadable, // missing, no permission, an I/O error: `error` says which
    };

    struct Read
    {
        Refusal refusal = Refusal::Unreadable;
        QByteArray bytes;
        qint64 size = 0; // the file's size when it was opened
        QString error; // the system's words, for Unreadable
    };

    // Reads the regular file at `path`, never through a symbolic link at its last name, and
    // no further than the size it had when it was opened: a file that keeps growing meanwhile
    // is read to that size and no more. A file larger than `maxBytes` (when it is not
    // negative) is not read. Opening never waits (a pipe is refused, not waited on).
    static Read readRegular(const QString &path, qint64 maxBytes = -1);

    // How openForAppend went.
    enum class Append {
        Opened,
        FolderIsLink, // the folder is a symbolic link (or not a folder): nothing opened
        FileIsLink, // the file is a symbolic link: nothing opened, its target untouched
        NotRegular, // the file is a folder, a pipe, a device or a socket
        Failed, // the folder or the file could not be made or opened
    };

    // Opens `name` in `folder` to append to it, making the folder (owner only, 0700) and the
    // file (0600) when missing; neither is followed when it is a symbolic link, and the file
    // is opened inside the folder that was checked, so a link put in its place meanwhile is
    // refused too. On Opened, `file` is open (write only, appending) and owns the handle.
    static Append openForAppend(const QString &folder, const QString &name, QFile &file);
};

} // namespace Harbek::Helper
