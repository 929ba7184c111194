/*
 * Reads whole files and opens files for appending, refusing a symbolic link at the last name and
 * anything that is not a regular file. On Unix both functions open first and then ask fstat about
 * the descriptor, so the verdict concerns the very object that is read or written; names are
 * looked up again only to tell why an open failed. Elsewhere the checks go by name, before the
 * open.
 */
#include "sdk/Helper/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Harbek::Helper {

#ifdef Q_OS_UNIX

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// What lies at `path` itself (a link is not followed): S_IFLNK, S_IFDIR, ... or 0 when
// nothing can be found there.
mode_t typeAt(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

SafeFile::Read SafeFile::readRegular(const QString &path, qint64 maxBytes)
{
    Read result;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a pipe put where a document was expected would otherwise hold the open
    // until someone writes to it. It changes nothing for a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved first, because the lstat inside typeAt may overwrite errno.
        const int code = errno;
        // The error code alone would not do: a loop of links among the parent folders also fails
        // with ELOOP. Asking about the name itself separates the two; anything but a link keeps
        // the default refusal, Unreadable.
        if (typeAt(name) == S_IFLNK)
            result.refusal = Refusal::SymLink;
        else
            result.error = systemError(code);
        return result;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        result.error = systemError(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.refusal = Refusal::NotRegular;
        ::close(fd);
        return result;
    }
    result.size = qint64(st.st_size);
    // A file of exactly `maxBytes` passes, and a limit of 0 admits only empty files. On refusal
    // `size` stays set while `bytes` is empty.
    if (maxBytes >= 0 && result.size > maxBytes) {
        result.refusal = Refusal::TooLarge;
        ::close(fd);
        return result;
    }
    result.bytes.resize(result.size);
    qint64 got = 0;
    while (got < result.size) {
        // One read may return less than asked: with a size of 10 and a first read of 4, the next
        // asks for 6 at position 4.
        const ssize_t n = ::read(fd, result.bytes.data() + got, size_t(result.size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = systemError(errno);
            // Drops the part already read, so an Unreadable result carries no bytes.
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        if (n == 0)
            break; // made shorter meanwhile: what is there is the file
        got += n;
    }
    ::close(fd);
    // Cuts the tail that no read filled. `size` keeps the value from the open, so it can exceed
    // the length of `bytes`.
    result.bytes.truncate(got);
    result.refusal = Refusal::None;
    return result;
}

SafeFile::Append SafeFile::openForAppend(const QString &folder, const QString &name, QFile &file)
{
    const QByteArray dir = QFile::encodeName(folder);
    // EEXIST is accepted whatever holds the name, since the O_DIRECTORY open below decides what it
    // is. Only the last level is made: a missing parent gives Failed.
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return Append::Failed;
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        const mode_t type = typeAt(dir);
        // A real folder that cannot be opened, for lack of permission for instance, is Failed, and
        // so is a name where nothing is found.
        return type != 0 && type != S_IFDIR ? Append::FolderIsLink : Append::Failed;
    }
    const QByteArray fileName = QFile::encodeName(name);
    const int fd = ::openat(dirFd, fileName.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        struct stat st
        {
        };
        // Must come before dirFd is closed, as the name is looked up relative to it.
        const bool found = ::fstatat(dirFd, fileName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(dirFd);
        if (found && S_ISLNK(st.st_mode))
            return Append::FileIsLink;
        // A folder, or a pipe no one reads (ENXIO), where the file should be.
        return found && !S_ISREG(st.st_mode) ? Append::NotRegular : Append::Failed;
    }
    ::close(dirFd);
    struct stat st
    {
    };
    // The open can succeed on a device, or on a pipe that has a reader, so the type is checked
    // here as well.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Append::NotRegular;
    }
    // From here AutoCloseHandle makes `file` the owner; when the open fails the descriptor is
    // still ours to close.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Append::Failed;
    }
    return Append::Opened;
}

#else

// Without the POSIX calls: the same checks by name, just before the file is opened.
SafeFile::Read SafeFile::readRegular(const QString &path, qint64 maxBytes)
{
    Read result;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        result.refusal = Refusal::SymLink;
        return result;
    }
    // A missing path passes this test, so that the open below fails and supplies the error text.
    if (info.exists() && !info.isFile()) {
        result.refusal = Refusal::NotRegular;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.size = file.size();
    if (maxBytes >= 0 && result.size > maxBytes) {
        result.refusal = Refusal::TooLarge;
        return result;
    }
    result.bytes = file.read(result.size);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        result.bytes.clear();
        return result;
    }
    result.refusal = Refusal::None;
    return result;
}

SafeFile::Append SafeFile::openForAppend(const QString &folder, const QString &name, QFile &file)
{
    const QFileInfo dir(folder);
    // The link test comes first because exists() and isDir() look through a link, and a dangling
    // one would count as missing.
    if (dir.isSymLink() || (dir.exists() && !dir.isDir()))
        return Append::FolderIsLink;
    if (!QDir().mkpath(folder))
        return Append::Failed;
    const QFileInfo info(QDir(folder).filePath(name));
    if (info.isSymLink())
        return Append::FileIsLink;
    if (info.exists() && !info.isFile())
        return Append::NotRegular;
    file.setFileName(info.filePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Append) ? Append::Opened : Append::Failed;
}

#endif

} // namespace Harbek::Helper
