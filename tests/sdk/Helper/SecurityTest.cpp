/*
 * Exercises sealing and opening of strings and bytes, and the key file behind them. The string
 * tests seal with MySecurity under the key held by UserKey, then either open the result or damage
 * it first and check which complaint comes back. That key is shared by the whole process, so code
 * that injects another one has to put the test key back. The key file tests work on a path in a
 * temporary folder and do not touch the injected key.
 */
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Harbek::Helper::MySecurity;
using Harbek::Helper::SecurityError;
using Harbek::Helper::UserKey;

namespace {

// Used as a mask. The User flags are left out because Qt reports the current user's own access
// through them, and that is expected to be there.
constexpr QFile::Permissions GroupOrOther
    = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Flips one byte of the sealed payload (after Base64 decoding) and re-encodes it, so the
// damage reaches the cipher rather than the Base64 check.
QString flipByte(const QString &sealed, qsizetype index)
{
    QByteArray box = QByteArray::fromBase64(sealed.mid(MySecurity::Marker().size()).toLatin1());
    // A negative index counts from the end, so -1 is the last byte of the box.
    if (index < 0)
        index += box.size();
    // XOR with 1 changes the byte whatever its value, so the damage cannot turn out to be a no-op.
    box[index] = static_cast<char>(box[index] ^ 0x01);
    return MySecurity::Marker() + QString::fromLatin1(box.toBase64());
}

// Gives a text sealed under the given key and leaves the test key injected, so the caller's next
// seal or open is not affected.
QString sealedUnder(const QByteArray &key, const QString &plain)
{
    UserKey::inject(key);
    const QString sealed = MySecurity::SEncryptString(plain);
    UserKey::inject(TempDataFolder::testKey());
    return sealed;
}

} // namespace

class SecurityTest final : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral("hunter2-password");
        QTest::newRow("chinese") << QStringLiteral("密码：多账号博客发布");
        QTest::newRow("long") << QString(QString(100000, QLatin1Char('x')) + QStringLiteral("尾"));
        // The length is given because the text holds a NUL that would otherwise end it. The 12
        // bytes become 10 UTF-16 units: the four bytes from f0 to 91 are one character stored as a
        // surrogate pair.
        QTest::newRow("control and astral") << QString::fromUtf8("a\0b\x01\n\t\x7f\xf0\x9f\x94\x91z", 12);
    }

    void roundTrip()
    {
        QFETCH(QString, plain);
        TempDataFolder folder(false);
        const QString sealed = MySecurity::SEncryptString(plain);
        QVERIFY(sealed.startsWith(MySecurity::Marker()));
        // The empty string is contained in any string, and a very short one could turn up in the
        // sealed text by chance.
        if (plain.size() >= 4)
            QVERIFY(!sealed.contains(plain));
        QCOMPARE(MySecurity::SDecryptString(sealed), plain);
    }

    void bytesRoundTrip()
    {
        TempDataFolder folder(false);
        QByteArray all;
        // The counter is an int because a char could not reach 256 and the loop would not end. The
        // result includes NUL and bytes that are not valid UTF-8, which the string functions could
        // not carry.
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        QCOMPARE(MySecurity::OpenBytes(MySecurity::SealBytes(all)), all);
    }

    // Equal texts must not give equal seals, or a reader of the file could tell that two stored
    // secrets are the same.
    void eachSealDiffers()
    {
        TempDataFolder folder(false);
        const QString plain = QStringLiteral("same text");
        const QString first = MySecurity::SEncryptString(plain);
        const QString second = MySecurity::SEncryptString(plain);
        QVERIFY(first != second);
        QCOMPARE(MySecurity::SDecryptString(first), plain);
        QCOMPARE(MySecurity::SDecryptString(second), plain);
    }

    void refused_data()
    {
        // The rows are sealed here but opened later in refused() under a folder of its own. Both
        // have to hold the same key, or the damaged rows would be refused for the wrong key and
        // not for the damage.
        TempDataFolder folder(false);
        const QString good = MySecurity::SEncryptString(QStringLiteral("a secret password"));
        const QString marker = MySecurity::Marker();

        QTest::addColumn<QString>("sealed");
        QTest::addColumn<QString>("reason"); // a word the message must contain
        // Damage and a wrong key share one message: a failed authentication check does not tell
        // which of the two it was.
        QTest::newRow("nonce byte flipped") << flipByte(good, 0) << QStringLiteral("another key");
        QTest::newRow("cipher byte flipped") << flipByte(good, 30) << QStringLiteral("another key");
        QTest::newRow("tag byte flipped") << flipByte(good, -1) << QStringLiteral("another key");
        // Four characters are one whole Base64 group, so the rest still decodes and the loss is
        // noticed by the cipher.
        QTest::newRow("last block cut") << good.left(good.size() - 4) << QStringLiteral("another key");
        // Eight Base64 characters decode to 6 bytes.
        QTest::newRow("too short") << QString(marker + QStringLiteral("AAAAAAAA")) << QStringLiteral("too short");
        QTest::newRow("marker only") << marker << QStringLiteral("too short");
        QTest::newRow("no marker") << good.mid(marker.size()) << QStringLiteral("marker");
        QTest::newRow("plain text") << QStringLiteral("hunter2") << QStringLiteral("marker");
        QTest::newRow("bad base64") << QString(marker + QStringLiteral("@@@@####")) << QStringLiteral("Base64");
        // One character less leaves a length that is not a multiple of four, so this fails before
        // the cipher is reached.
        QTest::newRow("base64 cut mid-quad") << good.left(good.size() - 1) << QStringLiteral("Base64");
        QTest::newRow("non-latin in base64")
            << QString(marker + QStringLiteral("密码AAAA")) << QStringLiteral("Base64");
        QTest::newRow("foreign key") << sealedUnder(TempDataFolder::otherKey(), QStringLiteral("a secret password"))
                                     << QStringLiteral("another key");
    }

    void refused()
    {
        QFETCH(QString, sealed);
        QFETCH(QString, reason);
        TempDataFolder folder(false);
        try {
            const QString opened = MySecurity::SDecryptString(sealed);
            QFAIL(qPrintable(QStringLiteral("opened as \"%1\"").arg(opened)));
        } catch (const SecurityError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
        }
    }

    void keyFileIsCreatedOnceAndPrivate()
    {
        QTemporaryDir dir;
        // The folder does not exist yet; loadOrCreateKeyFile has to create it, and its permissions
        // are checked below.
        const QString folder = dir.filePath(QStringLiteral("postloom"));
        const QString path = folder + QStringLiteral("/user.key");

        const QByteArray key = UserKey::loadOrCreateKeyFile(path);
        QCOMPARE(key.size(), UserKey::KeySize);
        QCOMPARE(QFileInfo(path).size(), qint64(UserKey::KeySize));
        const QFile::Permissions filePermissions = QFile::permissions(path);
        QVERIFY(filePermissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!(filePermissions & (GroupOrOther | QFile::ExeOwner)));
        QVERIFY(!(QFile::permissions(folder) & GroupOrOther));
        // Only the key itself is left behind, no temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("user.key") });

        // The second call must read the stored key. A fresh one would make whatever was sealed
        // before impossible to open.
        QCOMPARE(UserKey::loadOrCreateKeyFile(path), key);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), key);
    }

    void keyFileOfWrongSizeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one short") << QByteArray(UserKey::KeySize - 1, 'k');
        QTest::newRow("one over") << QByteArray(UserKey::KeySize + 1, 'k');
    }

    void keyFileOfWrongSizeIsRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("user.key"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        // A file of the wrong size is an error and not a reason to create a new key, because
        // overwriting it would destroy what may remain of the real one.
        QVERIFY_THROWS_EXCEPTION(SecurityError, UserKey::loadOrCreateKeyFile(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content); // left as it was
    }
};

POSTLOOM_TEST(SecurityTest)
#include "SecurityTest.moc"
