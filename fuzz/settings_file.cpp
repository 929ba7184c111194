// The settings file reader, plain and scrambled.
//
// The first byte picks what the rest is:
//   0  a plain settings text: every field is read; what was read writes out and reads back
//      the same, whatever the head and tail texts hold (the file's own tags included);
//   1  the bytes of a settings file as found on disk: read or refused, and a refused file
//      leaves the record exactly as it was;
//   2  a plain text, sealed and written as the writer does: it reads back as the plain
//      text reads;
//   3  as 2, then one byte of the file changed: refused with the record untouched, or (when
//      the change did not alter what the seal holds) read as before. Never anything else.

#include "FuzzSupport.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString &settingsPath()
{
    static QString path;
    return path;
}

// A record far from the defaults, so that a field the reader forgot to set shows.
void setSentinel(configParam &c)
{
    c.setA1(-7);
    c.setA2(123456);
    c.setA3(5);
    c.setB1(true);
    c.setB2(true);
    c.setB3(true);
    c.setB3_1(-1);
    c.setB4(true);
    c.setB4_1(99);
    c.setBlogHeadStr(QStringLiteral("<p>head</p>"));
    c.setBlogEndStr(QStringLiteral("<p>tail</p>"));
}

void writeFile(const QByteArray &bytes)
{
    QFile file(settingsPath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// The plain text the writer makes of what the reader takes from `plain`.
QString readAndWritten(const QString &plain)
{
    configParam c;
    setSentinel(c);
    SettingsFile::parsePlainText(plain, c);
    return SettingsFile::plainText(c);
}

void checkPlain(const QString &plain)
{
    const QString written = readAndWritten(plain);
    FUZZ_CHECK_WHY(readAndWritten(written) == written, FuzzSupport::excerpt(written));
}

void checkFileAsFound(const QByteArray &bytes)
{
    writeFile(bytes);
    configParam c;
    setSentinel(c);
    const QString before = SettingsFile::plainText(c);
    QString error;
    if (!SettingsFile::read(settingsPath(), c, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(SettingsFile::plainText(c) == before);
    }
}

void checkSealed(const QString &plain, bool damage, size_t where, uint8_t flip)
{
    QByteArray file = Harbek::Helper::MySecurity::SEncryptString(plain).toUtf8();
    if (damage && flip != 0)
        file[qsizetype(where % size_t(file.size()))] ^= char(flip);
    writeFile(file);
    configParam c;
    setSentinel(c);
    const QString before = SettingsFile::plainText(c);
    QString error;
    const bool read = SettingsFile::read(settingsPath(), c, &error);
    if (!damage || flip == 0) {
        FUZZ_CHECK_WHY(read, error);
    }
    if (read) {
        FUZZ_CHECK(SettingsFile::plainText(c) == readAndWritten(plain));
    } else {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(SettingsFile::plainText(c) == before);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    settingsPath() = folder.filePath(QStringLiteral("postloom.cfg"));
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 4;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    switch (mode) {
    case 0:
        checkPlain(QString::fromUtf8(rest));
        break;
    case 1:
        checkFileAsFound(rest);
        break;
    case 2:
        checkSealed(QString::fromUtf8(rest), false, 0, 0);
        break;
    default: {
        // The last three bytes say where to damage the file and how.
        if (rest.size() < 3)
            return 0;
        const auto at = [&](qsizetype i) { return uint8_t(rest[rest.size() - i]); };
        checkSealed(QString::fromUtf8(rest.chopped(3)), true, size_t(at(3)) << 8 | at(2), at(1));
        break;
    }
    }
    return 0;
}
