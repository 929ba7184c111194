#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace Harbek::Helper {

// Raised when a sealed text cannot be opened: damaged, truncated, not sealed at all, or
// sealed under another user's key.
class SecurityError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Seals texts with the per-user key (XChaCha20-Poly1305, libsodium). The sealed form is
// the marker followed by Base64 of nonce + ciphertext; the AEAD tag means a damaged or
// foreign seal is detected, never half-read.
struct MySecurity final
{
    static const QString &Marker();

    // Seal `plain` (its UTF-8 bytes) with the per-user key.
    static QString SEncryptString(const QString &plain);
    // Open a text made by SEncryptString; throws SecurityError when it cannot be opened.
    static QString SDecryptString(const QString &sealed);

    // Lower-level forms on raw bytes, used by the files the SDK keeps sealed.
    static QByteArray SealBytes(const QByteArray &plain);
    static QByteArray OpenBytes(const QByteArray &sealed); // throws SecurityError
};

} // namespace Harbek::Helper
