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
    // While a WriteBatch lives (on any thread), SaveCache changes the memory copy only and the
    // file is written by Flush, and when the last batch ends: a run over thousands of
    // accounts seals and writes the file once per batch of results, not once per login.
    class WriteBatch final
    {
    public:
        WriteBatch();
        ~WriteBatch();
        WriteBatch(const WriteBatch &) = delete;
        WriteBatch &operator=(const WriteBatch &) = delete;
    };
    // Writes the file if an entry changed since it was last written.
    static void Flush();
    // How many times the file has been written (tests and benchmarks).
    static int FileWrites();

    // Forget what is held in memory so the next call reads the file again (tests, folder change).
    static void Reload();
};

} // namespace Harbek::WebSubmit
