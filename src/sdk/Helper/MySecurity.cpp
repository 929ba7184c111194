/*
 * Seals bytes with XChaCha20-Poly1305 under the per-user key and writes them as the marker
 * followed by the Base64 of nonce, ciphertext and tag. Opening takes the same steps backwards and
 * throws SecurityError at the first one that fails, so no partial plaintext is returned. The
 * string methods wrap the byte methods in UTF-8.
 */
#include "sdk/Helper/MySecurity.h"

#include "sdk/Helper/UserKey.h"

#include <sodium.h>

namespace Harbek::Helper {

namespace {

constexpr qsizetype NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr char MarkerText[] = "PLSEAL1:";

// sodium_init() is itself safe to call from several threads; the static makes it run once.
void ensureSodium()
{
    static const int result = sodium_init();
    // Only a negative result is a failure; libsodium returns 1 when it was already initialised.
    if (result < 0)
        throw SecurityError("libsodium could not be initialised");
}

// The key as libsodium wants it; refuses anything that is not exactly 32 bytes.
QByteArray sealingKey()
{
    QByteArray key = UserKey::get();
    // libsodium takes the key as a bare pointer and reads a fixed number of bytes, so a shorter
    // key would be read past its end.
    if (key.size() != static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_KEYBYTES))
        throw SecurityError("the per-user key has the wrong size");
    return key;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

void wipe(QByteArray &data)
{
    if (!data.isEmpty())
        sodium_memzero(data.data(), static_cast<size_t>(data.size()));
}

} // namespace

const QString &MySecurity::Marker()
{
    static const QString marker = QString::fromLatin1(MarkerText);
    return marker;
}

QByteArray MySecurity::SealBytes(const QByteArray &plain)
{
    ensureSodium();
    const QByteArray key = sealingKey();

    // The ciphertext is as long as the plaintext: 5 bytes make a box of 24 + 5 + 16 = 45 bytes, or
    // 60 Base64 characters after the marker.
    QByteArray box(NonceSize + plain.size() + TagSize, Qt::Uninitialized);
    unsigned char *nonce = bytes(box);
    // A fresh nonce for each seal makes equal plaintexts give different texts; it is not secret
    // and travels at the front of the box.
    randombytes_buf(nonce, static_cast<size_t>(NonceSize));
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + NonceSize, &cipherLength, bytes(plain),
        static_cast<unsigned long long>(plain.size()), nullptr, 0, nullptr, nonce, bytes(key));
    box.resize(NonceSize + static_cast<qsizetype>(cipherLength));
    return QByteArray(MarkerText) + box.toBase64();
}

QByteArray MySecurity::OpenBytes(const QByteArray &sealed)
{
    ensureSodium();
    const QByteArray text = sealed.trimmed();
    const QByteArray marker(MarkerText);
    if (!text.startsWith(marker))
        throw SecurityError("not a sealed text: the seal marker is missing");

    const QByteArray encoded = text.mid(marker.size());
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // The length test also refuses text whose final padding was lost, which the decoder alone
    // would accept.
    if (!decoded || encoded.size() % 4 != 0)
        throw SecurityError("sealed text is damaged: invalid Base64");
    const QByteArray box = *decoded;
    // Keeps the plaintext size below from going negative; a box of exactly 40 bytes is valid and
    // opens to empty data.
    if (box.size() < NonceSize + TagSize)
        throw SecurityError("sealed text is damaged: too short to hold a seal");

    const QByteArray key = sealingKey();
    QByteArray plain(box.size() - NonceSize - TagSize, Qt::Uninitialized);
    unsigned long long plainLength = 0;
    const unsigned char *nonce = bytes(box);
    // The arguments must mirror those of SealBytes, including the absent additional data, or the
    // tag will not match.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &plainLength, nullptr, nonce + NonceSize,
            static_cast<unsigned long long>(box.size() - NonceSize), nullptr, 0, nonce, bytes(key))
        != 0) {
        throw SecurityError("sealed text cannot be opened: it is damaged or was sealed under another key");
    }
    plain.resize(static_cast<qsizetype>(plainLength));
    return plain;
}

QString MySecurity::SEncryptString(const QString &plain)
{
    QByteArray utf8 = plain.toUtf8();
    const QByteArray sealed = SealBytes(utf8);
    wipe(utf8);
    return QString::fromLatin1(sealed);
}

QString MySecurity::SDecryptString(const QString &sealed)
{
    QByteArray utf8 = OpenBytes(sealed.toUtf8());
    // The QString holds its own UTF-16 copy, so wiping the bytes afterwards leaves the result
    // intact.
    QString plain = QString::fromUtf8(utf8);
    wipe(utf8);
    return plain;
}

} // namespace Harbek::Helper
