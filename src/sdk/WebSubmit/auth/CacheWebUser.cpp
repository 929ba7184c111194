/*
 * Keeps login values in one process-wide map and mirrors them to a sealed JSON file. Saves and
 * lookups first bring the map in line with the current data folder. A change only marks the map
 * dirty; the file is written at once, or when the last open batch ends or Flush is called. One
 * mutex guards all of this state, and file reads and writes happen while it is held.
 */
#include "sdk/WebSubmit/auth/CacheWebUser.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Log/ReLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <map>
#include <mutex>
#include <utility>

namespace Harbek::WebSubmit {

namespace {

const QString FileName = QStringLiteral("logins.dat");
const QString LogLabel = QStringLiteral("登录缓存");
constexpr int FormatVersion = 1;

using Key = std::pair<QString, QString>; // (site type, login name)
using Entries = std::map<Key, QString>;

// The mutex is not recursive: public methods lock it once, and the helpers that take a Cache rely
// on that lock instead of taking it again.
struct Cache
{
    std::mutex mutex;
    bool loaded = false;
    QString folder; // the data folder the memory copy belongs to; empty: memory only
    Entries entries;
    int batches = 0; // WriteBatch scopes alive
    bool dirty = false; // changed since the file was last written
    int writes = 0;
};

// A function-local static is initialised once even when two threads make the first call together.
Cache &cache()
{
    static Cache c;
    return c;
}

QString filePath(const QString &folder)
{
    return QDir(folder).filePath(FileName);
}

// Reads the sealed document; anything that cannot be read yields no entries.
Entries readFile(const QString &path, bool &failed)
{
    failed = false;
    Entries entries;
    QFile file(path);
    // A missing file is the normal first run, so `failed` stays false and no log line follows.
    if (!file.exists())
        return entries;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw Helper::SecurityError("cannot open");
        QJsonParseError parseError {};
        const QJsonDocument doc = QJsonDocument::fromJson(Helper::MySecurity::OpenBytes(file.readAll()), &parseError);
        // Raised as SecurityError so that bad JSON ends in the same catch as a file that cannot be
        // opened.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw Helper::SecurityError("not a login cache document");
        const QJsonArray list = doc.object().value(QStringLiteral("entries")).toArray();
        for (const QJsonValue &item : list) {
            const QJsonObject o = item.toObject();
            const QString value = o.value(QStringLiteral("value")).toString();
            // An empty value means "no entry" throughout the cache. An array item that is not an
            // object also ends up here with an empty value and is skipped.
            if (!value.isEmpty())
                entries[{
                    o.value(QStringLiteral("webType")).toString(), o.value(QStringLiteral("userName")).toString() }]
                    = value;
        }
    } catch (const Helper::SecurityError &) {
        failed = true;
        entries.clear();
    }
    return entries;
}

void writeFile(const QString &folder, const Entries &entries)
{
    QJsonArray list;
    for (const auto &[key, value] : entries) {
        list.append(QJsonObject { { QStringLiteral("webType"), key.first }, { QStringLiteral("userName"), key.second },
            { QStringLiteral("value"), value } });
    }
    const QJsonObject root { { QStringLiteral("version"), FormatVersion }, { QStringLiteral("entries"), list } };

    // Sealing comes before any step on disk, so when it fails the existing file stays as it was.
    QByteArray sealed;
    try {
        sealed = Helper::MySecurity::SealBytes(QJsonDocument(root).toJson(QJsonDocument::Compact));
    } catch (const Helper::SecurityError &e) {
        Log::ReLog::Put(
            QStringLiteral("登录缓存无法封存，本次只保存在内存中：%1").arg(QString::fromUtf8(e.what())), LogLabel);
        return;
    }

    QDir().mkpath(folder);
    Helper::ProcessGuard::replaceSymlink(filePath(folder));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the old file whole. The permissions are narrowed before the first byte is
    // written.
    QSaveFile file(filePath(folder));
    const bool ok = file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && file.write(sealed) == sealed.size() && file.commit();
    if (!ok)
        Log::ReLog::Put(QStringLiteral("登录缓存文件 %1 写入失败：%2")
                            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()),
            LogLabel);
}

// Caller holds the mutex.
void writeIfDirty(Cache &c)
{
    if (!c.dirty)
        return;
    c.dirty = false;
    // Without a data folder the entries live in memory only.
    if (c.folder.isEmpty())
        return;
    writeFile(c.folder, c.entries);
    ++c.writes;
}

// Caller holds the mutex. Loads the file on first use and whenever the data folder changed.
void ensureLoaded(Cache &c)
{
    const QString folder = GlobalConfig::DataFolder();
    if (c.loaded && c.folder == folder)
        return;
    // Set before the read, so an unreadable file is reported once per load and not again on every
    // lookup.
    c.loaded = true;
    c.folder = folder;
    // Entries of the previous folder are not carried over into the new one.
    c.entries.clear();
    c.dirty = false;
    if (folder.isEmpty())
        return;
    bool failed = false;
    c.entries = readFile(filePath(folder), failed);
    if (failed)
        Log::ReLog::Put(
            QStringLiteral("登录缓存文件 %1 无法打开（已损坏或由其他用户的密钥封存），按空缓存处理，下次保存时覆盖")
                .arg(QDir::toNativeSeparators(filePath(folder))),
            LogLabel);
}

} // namespace

// Saving the value already held, or forgetting an entry that does not exist, returns before the
// dirty mark, so repeated logins with the same token cause no file write.
void CacheWebUser::SaveCache(const QString &webType, const QString &userName, const QString &value)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    ensureLoaded(c);
    const Key key { webType, userName };
    const auto found = c.entries.find(key);
    if (value.isEmpty()) {
        if (found == c.entries.end())
            return;
        c.entries.erase(found);
    } else {
        if (found != c.entries.end() && found->second == value)
            return;
        c.entries[key] = value;
    }
    c.dirty = true;
    if (c.batches == 0)
        writeIfDirty(c);
}

QString CacheWebUser::GetCache(const QString &webType, const QString &userName)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    ensureLoaded(c);
    const auto found = c.entries.find({ webType, userName });
    return found == c.entries.end() ? QString() : found->second;
}

// Batches are counted across threads. If two overlap, the count goes 1, 2, 1, 0, and only the step
// to 0 writes the file.
CacheWebUser::WriteBatch::WriteBatch()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    ++c.batches;
}

CacheWebUser::WriteBatch::~WriteBatch()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    if (--c.batches == 0)
        writeIfDirty(c);
}

// Writes even while a batch is open. It does not load the file first: before a load nothing can be
// dirty.
void CacheWebUser::Flush()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    writeIfDirty(c);
}

int CacheWebUser::FileWrites()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    return c.writes;
}

// Changes not yet written are dropped too, so call Flush first to keep them. The batch count
// stays, because open batches will still decrement it.
void CacheWebUser::Reload()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    c.loaded = false;
    c.folder.clear();
    c.entries.clear();
    c.dirty = false;
}

} // namespace Harbek::WebSubmit
