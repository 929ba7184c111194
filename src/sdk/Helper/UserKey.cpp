#include "sdk/Helper/UserKey.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Log/ReLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Harbek::Helper {

namespace {

const QString KeyringService = QStringLiteral("Postloom");
const QString KeyringEntry = QStringLiteral("user-key");
// A keyring that has not answered by then is taken as absent, so a hung D-Bus cannot
// freeze start-up.
constexpr int KeyringTimeoutMs = 5000;

void wipe(QByteArray &data)
{
    if (!data.isEmpty())
        sodium_memzero(data.data(), static_cast<size_t>(data.size()));
    data.clear();
}

struct KeyState
{
    std::recursive_mutex mutex; // recursive: the keyring wait runs a nested event loop
    QByteArray key;
    UserKey::Source source = UserKey::Source::None;
    bool loading = false;
};

KeyState &state()
{
    static KeyState s;
    return s;
}

// Runs one keyring job to its end, or until the timeout. Returns false on timeout.
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(KeyringTimeoutMs);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}

enum class ReadResult { Found, NotFound, Unavailable };

ReadResult readKeyring(QByteArray &key)
{
    QKeychain::ReadPasswordJob job(KeyringService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(KeyringEntry);
    if (!runJob(job))
        return ReadResult::Unavailable;
    if (job.error() == QKeychain::EntryNotFound)
        return ReadResult::NotFound;
    if (job.error() != QKeychain::NoError)
        return ReadResult::Unavailable;
    QByteArray data = job.binaryData();
    if (data.size() != UserKey::KeySize) {
        // An entry we cannot use; leave it alone rather than overwrite what may still be
        // the key of someone's data, and fall back to the key file.
        wipe(data);
        return ReadResult::Unavailable;
    }
    key = data;
    return ReadResult::Found;
}

bool writeKeyring(const QByteArray &key)
{
    QKeychain::WritePasswordJob job(KeyringService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(KeyringEntry);
    job.setBinaryData(key);
    return runJob(job) && job.error() == QKeychain::NoError;
}

bool deleteKeyring()
{
    QKeychain::DeletePasswordJob job(KeyringService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(KeyringEntry);
    return runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

QByteArray randomKey()
{
    if (sodium_init() < 0)
        throw SecurityError("libsodium could not be initialised");
    QByteArray key(UserKey::KeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    return key;
}

// Group or other may read or change the file: someone else could open every seal with it,
// or put a key of their own in its place.
bool othersMayUse(const QString &path)
{
#ifdef Q_OS_UNIX
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    return (QFile::permissions(path) & others) != 0;
#else
    Q_UNUSED(path);
    return false; // the folder's ACL guards it
#endif
}

QByteArray readKeyFile(const QString &path)
{
    if (othersMayUse(path))
        throw SecurityError(QStringLiteral("密钥文件 %1 的权限过宽（其他用户也能读取或修改），已拒绝使用；"
                                           "请确认它没有被别人动过，然后执行 chmod 600 %1")
                                .arg(QDir::toNativeSeparators(path))
                                .toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SecurityError("cannot read the key file " + path.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() != UserKey::KeySize)
        throw SecurityError("the key file " + path.toStdString() + " does not hold a key of "
            + std::to_string(UserKey::KeySize) + " bytes");
    QByteArray key = file.read(UserKey::KeySize);
    if (key.size() != UserKey::KeySize) {
        wipe(key);
        throw SecurityError("cannot read the key file " + path.toStdString());
    }
    return key;
}

void ensureFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        throw SecurityError("cannot create the folder " + parent.toStdString());
    // Only the owner may list or enter the folder that holds the key.
    if (!QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && !QFileInfo(folder).isDir())
        throw SecurityError("cannot create the folder " + folder.toStdString());
}

// Where the key came from, in the one line the operator sees about it. Never the key.
// Said once per data folder and again when it changes (a keyring that comes or goes, a key
// file elsewhere): the folder keeps the line it was last told, so a timer that starts a
// command every few minutes does not repeat it in every day's log. Without a data folder it
// is said at every start. A note that cannot be written only means the line comes again.
void logSource(UserKey::Source source, const QString &keyFile)
{
    QString line;
    if (source == UserKey::Source::Keyring)
        line = QStringLiteral("密钥保存在系统钥匙串中");
    else if (source == UserKey::Source::KeyFile)
        line = QStringLiteral("系统钥匙串不可用，密钥保存在仅当前用户可读的文件 %1 中")
                   .arg(QDir::toNativeSeparators(keyFile));
    else
        return;
    const QString folder = GlobalConfig::DataFolder();
    const QString notePath = folder.isEmpty() ? QString() : QDir(folder).filePath(UserKey::SourceNoteName());
    if (!notePath.isEmpty()) {
        QFile note(notePath);
        if (note.open(QIODevice::ReadOnly) && QString::fromUtf8(note.readAll()) == line)
            return;
    }
    Log::ReLog::Put(line, QStringLiteral("安全"));
    if (notePath.isEmpty())
        return;
    ProcessGuard::replaceSymlink(notePath);
    QSaveFile note(notePath);
    if (note.open(QIODevice::WriteOnly)) {
        note.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        note.write(line.toUtf8());
        note.commit();
    }
}

// Writes `key` as the key file at `path` (mode 0600, written in full under a temporary
// name first); returns the key now in the file, which is another process's when that one
// created the file first.
QByteArray writeKeyFile(const QString &path, QByteArray key);

} // namespace

QByteArray UserKey::loadOrCreateKeyFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return readKeyFile(path);
    return writeKeyFile(path, randomKey());
}

namespace {

QByteArray writeKeyFile(const QString &path, QByteArray key)
{
    const QFileInfo target(path);
    ensureFolder(target.absolutePath());

    // Written in full under a temporary name, then linked to the final name: the link fails
    // when another process has created the key meanwhile, and then its key is the one.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.user.key.XXXXXX"));
    if (!temp.open())
        throw SecurityError(
            "cannot create a file in " + target.absolutePath().toStdString() + ": " + temp.errorString().toStdString());
    if (!temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw SecurityError(
            "cannot restrict the permissions of the key file in " + target.absolutePath().toStdString());
    const bool written = temp.write(key) == key.size() && temp.flush();
#ifdef Q_OS_UNIX
    const bool synced = written && ::fsync(temp.handle()) == 0;
#else
    const bool synced = written;
#endif
    temp.close();
    if (!synced) {
        wipe(key);
        throw SecurityError("cannot write the key file " + path.toStdString());
    }

    std::error_code error;
    std::filesystem::create_hard_link(
        std::filesystem::path(temp.fileName().toStdU16String()), std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        wipe(key);
        if (QFileInfo::exists(path))
            return readKeyFile(path);
        throw SecurityError("cannot create the key file " + path.toStdString() + ": " + error.message());
    }
    return key; // the temporary name is removed with `temp`
}

} // namespace

const QString &UserKey::SourceNoteName()
{
    static const QString name = QStringLiteral("key-source.txt");
    return name;
}

QString UserKey::defaultKeyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/postloom/user.key");
}

QByteArray UserKey::get()
{
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.source != Source::None)
        return s.key;
    if (s.loading)
        throw SecurityError("the per-user key is still being loaded");
    s.loading = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done { s.loading };

    QByteArray key;
    Source source = Source::None;
    const QString keyFile = defaultKeyFilePath();

    if (QCoreApplication::instance()) {
        switch (readKeyring(key)) {
        case ReadResult::Found:
            source = Source::Keyring;
            break;
        case ReadResult::NotFound: {
            // A key file left from a session without keyring holds the key of the existing
            // data; adopt it rather than start a new one.
            QByteArray candidate;
            if (QFileInfo::exists(keyFile)) {
                try {
                    candidate = readKeyFile(keyFile);
                } catch (const SecurityError &) { }
            }
            if (candidate.isEmpty())
                candidate = randomKey();
            if (writeKeyring(candidate)) {
                key = candidate;
                source = Source::Keyring;
            }
            wipe(candidate);
            break;
        }
        case ReadResult::Unavailable:
            break;
        }
    }

    if (source == Source::None) {
        try {
            key = loadOrCreateKeyFile(keyFile);
        } catch (const SecurityError &e) {
            throw SecurityError(
                std::string("no per-user key is available: the keyring does not answer and ") + e.what());
        }
        source = Source::KeyFile;
    }

    s.key = key;
    s.source = source;
    logSource(source, keyFile);
    return s.key;
}

QString UserKey::moveToKeyFile()
{
    const QString keyFile = defaultKeyFilePath();
    QByteArray key;
    switch (readKeyring(key)) {
    case ReadResult::Found:
        break;
    case ReadResult::NotFound:
        if (QFileInfo::exists(keyFile)) {
            QByteArray existing = readKeyFile(keyFile); // throws when it cannot be used
            wipe(existing);
            return keyFile; // moved before
        }
        throw SecurityError("the keyring holds no key of this user");
    case ReadResult::Unavailable:
        throw SecurityError("the keyring does not answer (no desktop session?)");
    }
    struct Wipe
    {
        QByteArray &data;
        ~Wipe() { wipe(data); }
    } wipeKey { key };
    if (QFileInfo::exists(keyFile)) {
        QByteArray existing = readKeyFile(keyFile);
        const bool same = existing == key;
        wipe(existing);
        if (!same)
            throw SecurityError("the key file " + keyFile.toStdString()
                + " holds another key; move it away first (data sealed with it would be lost)");
    } else {
        QByteArray written = writeKeyFile(keyFile, key);
        const bool same = written == key;
        wipe(written);
        if (!same)
            throw SecurityError("another process created the key file " + keyFile.toStdString() + " meanwhile");
    }
    if (!deleteKeyring())
        throw SecurityError("the key file is written, but the key could not be removed from the keyring");
    return keyFile;
}

UserKey::Source UserKey::source()
{
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    return s.source;
}

void UserKey::inject(const QByteArray &key)
{
    if (!key.isEmpty() && key.size() != KeySize)
        throw SecurityError("an injected key must have " + std::to_string(KeySize) + " bytes");
    KeyState &s = state();
    std::lock_guard lock(s.mutex);
    // Wipe the old copy only when no one else shares it; a caller may still hold it.
    if (s.key.isDetached())
        wipe(s.key);
    s.key = key;
    s.source = key.isEmpty() ? Source::None : Source::Injected;
}

} // namespace Harbek::Helper
