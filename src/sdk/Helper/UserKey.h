#pragma once

#include <QByteArray>
#include <QString>

namespace Harbek::Helper {

// The 32-byte per-user key that seals passwords, the settings file and the login cache.
//
// Kept in the platform keyring through QtKeychain (Secret Service / KWallet on Linux,
// Credential Manager on Windows). When no keyring answers, it lives in a key file readable
// by the user alone (mode 0600, created atomically) in the user's config folder. One log line
// says where it is, once per data folder and again when that changes.
class UserKey final
{
public:
    static constexpr int KeySize = 32;

    // The key, loaded (or created) on first use. Call once on the UI thread at start-up:
    // the keyring is reached through the Qt event loop.
    static QByteArray get();

    // Where the key came from, for the start-up log line and the tests.
    enum class Source { None, Injected, Keyring, KeyFile };
    static Source source();

    // Tests inject their own key; nothing touches the keyring or the key file then.
    // An empty array forgets the injected key.
    static void inject(const QByteArray &key);

    // Moves the key from the keyring to the key file (created 0600), so that a process
    // without a keyring (a timer, a server without a desktop) can open the data of this
    // user. Returns the key file's path. Throws SecurityError when the keyring does not
    // answer or holds no key, or when a key file with another key is already there.
    static QString moveToKeyFile();

    // The key-file fallback alone, for tests: loads the key from `path`, or creates it there.
    static QByteArray loadOrCreateKeyFile(const QString &path);
    static QString defaultKeyFilePath();

    // The file in the data folder that keeps the log line last said about where the key is.
    static const QString &SourceNoteName();
};

} // namespace Harbek::Helper
