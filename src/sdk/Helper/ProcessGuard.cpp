#include "sdk/Helper/ProcessGuard.h"

#include "sdk/Log/ReLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace Harbek::Helper {

namespace {

struct KeptArguments
{
    int argc = 0;
    char **argv = nullptr;
};

KeptArguments &keptArguments()
{
    static KeptArguments kept;
    return kept;
}

constexpr bool sanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// The owner's execute bit is what lets the owner enter the folder and reach the logs in it.
const QFile::Permissions OwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Sums the bits into a chmod-style number: owner read and write plus group and other read give
// 0400 + 0200 + 040 + 04, shown as 0644.
QString octal(QFile::Permissions p)
{
    int mode = 0;
    const std::pair<QFile::Permission, int> bits[] = { { QFile::ReadOwner, 0400 }, { QFile::WriteOwner, 0200 },
        { QFile::ExeOwner, 0100 }, { QFile::ReadGroup, 040 }, { QFile::WriteGroup, 020 }, { QFile::ExeGroup, 010 },
        { QFile::ReadOther, 04 }, { QFile::WriteOther, 02 }, { QFile::ExeOther, 01 } };
    for (const auto &[bit, value] : bits) {
        if (p.testFlag(bit))
            mode |= value;
    }
    return QStringLiteral("0%1").arg(mode, 3, 8, QLatin1Char('0'));
}

// Leaves the owner's bits as they are and takes every group and other bit away.
bool tighten(const QString &path, QFile::Permissions wanted, QStringList &changed)
{
    const QFileInfo info(path);
    // Changing permissions follows a link, so without this check a link's target would be altered.
    if (!info.exists() || info.isSymLink())
        return false;
    // Qt also reports the current user's own access as separate User flags; left in, they would
    // count as excess bits on every readable file.
    const QFile::Permissions now = QFile::permissions(path)
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    // Only bits outside `wanted` call for a change: against 0600, a file at 0644 has 044 left
    // over, while one at 0400 has nothing and stays as it is.
    if ((now & ~wanted) == QFile::Permissions())
        return false;
    // A refused change is reported in the list as well.
    if (!QFile::setPermissions(path, wanted)) {
        changed << QStringLiteral("%1：无法把权限 %2 改为 %3")
                       .arg(QDir::toNativeSeparators(path), octal(now), octal(wanted));
        return false;
    }
    changed << QStringLiteral("%1：权限 %2 改为 %3").arg(QDir::toNativeSeparators(path), octal(now), octal(wanted));
    return true;
}

} // namespace

void ProcessGuard::restrictNewFiles()
{
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

bool ProcessGuard::disableCoreDumps()
{
    if (qEnvironmentVariable("POSTLOOM_ALLOW_CORE") == QLatin1String("1") || sanitizerBuild())
        return false;
    bool off = false;
#ifdef Q_OS_UNIX
    const rlimit none { 0, 0 };
    off = ::setrlimit(RLIMIT_CORE, &none) == 0;
#endif
#ifdef Q_OS_LINUX
    // prctl comes first in the expression so that it runs even when setrlimit failed; the result
    // is true only if both succeeded.
    off = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && off;
#endif
    return off;
}

QStringList ProcessGuard::tightenDataFiles(const QString &dataFolder)
{
    QStringList changed;
    if (dataFolder.isEmpty())
        return changed;
    const QDir folder(dataFolder);
    for (const char *name : { "postloom.db", "postloom.db-wal", "postloom.db-shm", "postloom.db-journal",
             "postloom.cfg", "captcha.ini", "sites.ini", "synonyms.txt", "logins.dat", "user.key" })
        tighten(folder.filePath(QString::fromLatin1(name)), OwnerOnly, changed);
    const QString logs = folder.filePath(QStringLiteral("logs"));
    // isDir follows links, so a linked logs folder is ruled out separately.
    if (QFileInfo(logs).isDir() && !QFileInfo(logs).isSymLink()) {
        tighten(logs, OwnerFolder, changed);
        const QStringList days
            = QDir(logs).entryList({ QStringLiteral("postloom-*.log") }, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
        for (const QString &day : days)
            tighten(QDir(logs).filePath(day), OwnerOnly, changed);
    }
    return changed;
}

bool ProcessGuard::replaceSymlink(const QString &path)
{
    if (!QFileInfo(path).isSymLink())
        return false;
    // Read before the removal, since the link is needed to learn its target.
    const QString target = QFileInfo(path).symLinkTarget();
    const bool removed = QFile::remove(path);
    Log::ReLog::Put(removed
            ? QStringLiteral("%1 是指向 %2 的符号链接，已改为写入普通文件（链接的目标没有改动）")
                  .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target))
            : QStringLiteral("%1 是符号链接，无法移除，不会经它写入").arg(QDir::toNativeSeparators(path)),
        QStringLiteral("文件"));
    return removed;
}

void ProcessGuard::keepArguments(int argc, char **argv)
{
    keptArguments() = { argc, argv };
}

int ProcessGuard::blankArgument(const QString &value)
{
    int blanked = 0;
#ifdef Q_OS_UNIX
    // Linux shows the bytes of the argument area as they are now, so overwriting them in place
    // is enough; the length stays (the area cannot shrink), the characters do not.
    const QByteArray bytes = value.toLocal8Bit(); // as main read it
    const KeptArguments &kept = keptArguments();
    if (bytes.isEmpty() || !kept.argv)
        return 0;
    for (int i = 1; i < kept.argc; ++i) {
        char *argument = kept.argv[i];
        if (!argument || std::strcmp(argument, bytes.constData()) != 0)
            continue;
        std::memset(argument, 'x', std::strlen(argument));
        ++blanked;
    }
#else
    Q_UNUSED(value);
#endif
    return blanked;
}

bool ProcessGuard::zero(QString &text)
{
    // Static data (a literal) counts as shared: it is never written.
    if (text.isEmpty() || !text.isDetached())
        return false;
    // data() would detach a shared string and the zeros would land in a fresh copy, hence the
    // check above.
    sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    return true;
}

void ProcessGuard::wipe(QString &text)
{
    // Must precede clear, which lets go of the buffer.
    zero(text);
    text.clear();
}

} // namespace Harbek::Helper
