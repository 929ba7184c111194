#pragma once

#include <QString>

namespace Harbek::WebSubmit {

// The login cache: what a login step returned (a token, a session cookie), per site type
// and login name, sealed on disk in `logins.dat` in the SDK's data folder.
// Thread-safe: the send thread's routines read and write it while the UI may clear entries.
struct CacheWebUser final
{
    // Store `value` for (webType, userName); an empty value forgets the entry.
    static void SaveCache(const QString &webType, const QString &userName, const QString &value);
    // The cached value, empty when there is none (or the file cannot be opened).
    static QString GetCache(const QString &webType, const QString &userName);
    // Forget what is held in memory so the next call reads the file again (tests, folder change).
    static void Reload();
};

} // namespace Harbek::WebSubmit
