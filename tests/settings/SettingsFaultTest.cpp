// The settings file under faults: a file that cannot be read (empty, cut short, another
// program's, binary), a write that dies half-way (the process killed while the new file is
// being written) and a write the disk refuses. The old file stays readable with its values
// throughout, nothing half-written ever takes its place, and the next save recovers.

#include "sdk/Helper/MySecurity.h"
#include "sdk/Log/ReLog.h"
#include "settings/SettingsFile.h"
#include "state/GlobalConfig.h"
#include "support/FaultSupport.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QString defaultPlain()
{
    return SettingsFile::plainText(configParam());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Saves a record that differs from the defaults in every field kind.
void saveEdited(int a1, const QString &head)
{
    configParam &c = GlobalConfig::config;
    c.setA1(a1);
    c.setB3(true);
    c.setBlogHeadStr(head);
    QString error;
    QVERIFY2(GlobalConfig::saveConfig(&error), qPrintable(error));
}

// The record as the next start would read it from the file.
QString readAtStart()
{
    GlobalConfig::config.assignFrom(configParam());
    GlobalConfig::getConfig();
    return SettingsFile::plainText(GlobalConfig::config);
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("postloom.cfg.*") }, QDir::Files | QDir::Hidden);
}

} // namespace

class SettingsFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void unreadableFileIsKeptUntilTheNextSave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray sealed = Harbek::Helper::MySecurity::SEncryptString(defaultPlain()).toUtf8();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << sealed.left(sealed.size() / 2);
        QTest::newRow("another program's") << QByteArray("[General]\r\na1=120\r\nb3=true\r\n");
        QByteArray binary(700, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 151 + 7) & 0xff);
        QTest::newRow("binary") << binary;
    }
    void unreadableFileIsKeptUntilTheNextSave()
    {
        QFETCH(QByteArray, bytes);
        TempDataFolder folder(false);
        const QString path = GlobalConfig::settingsFilePath();
        writeFile(path, bytes);

        QSignalSpy log(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);
        QCOMPARE(readAtStart(), defaultPlain());
        QCOMPARE(log.count(), 1);
        QVERIFY(log.at(0).at(2).toString().contains(QStringLiteral("无法读取")));
        QCOMPARE(FaultSupport::fileBytes(path), bytes);

        saveEdited(120, QStringLiteral("<p>头部</p>"));
        configParam expected;
        expected.setA1(120);
        expected.setB3(true);
        expected.setBlogHeadStr(QStringLiteral("<p>头部</p>"));
        QCOMPARE(readAtStart(), SettingsFile::plainText(expected));
    }

    // The process dies while the new file is half written: the old one is still the file,
    // whole and readable, and a later save goes through as if nothing had happened.
    void writeCutOffByACrashLeavesTheOldFile()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs fork and a file-size limit");
#else
        TempDataFolder folder(false);
        saveEdited(77, QStringLiteral("旧的头部"));
        const QString path = GlobalConfig::settingsFilePath();
        const QByteArray before = FaultSupport::fileBytes(path);
        const QString beforePlain = readAtStart();

        GlobalConfig::config.setBlogHeadStr(QString(200000, QLatin1Char('h')));
        const pid_t child = ::fork();
        if (child == 0) {
            // The child writes and is killed by SIGXFSZ when the file passes 8 KiB.
            const rlimit noCore { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit small { 8192, 8192 };
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::signal(SIGXFSZ, SIG_DFL);
            GlobalConfig::saveConfig();
            ::_exit(0); // not reached when the limit holds
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the write was not cut off");

        QCOMPARE(FaultSupport::fileBytes(path), before);
        QCOMPARE(readAtStart(), beforePlain);

        // Where the platform has no unnamed temporary files, the half-written one stays behind
        // under a name of its own; one such is left here on purpose. It is never read, and it
        // is no obstacle to the next save.
        writeFile(path + QStringLiteral(".Xy12Ab"), QByteArray("PLSEAL1:half"));
        QCOMPARE(readAtStart(), beforePlain);
        saveEdited(78, QStringLiteral("新的头部"));
        QVERIFY(readAtStart().contains(QStringLiteral("新的头部")));
#endif
    }

    // The disk takes no more: the save says so, and neither the old file nor a temporary
    // file is the worse for it.
    void writeRefusedByAFullDiskLeavesTheOldFile()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a file-size limit");
#else
        TempDataFolder folder(false);
        saveEdited(77, QStringLiteral("旧的头部"));
        const QString path = GlobalConfig::settingsFilePath();
        const QByteArray before = FaultSupport::fileBytes(path);

        GlobalConfig::config.setBlogHeadStr(QString(200000, QLatin1Char('h')));
        rlimit was {};
        ::getrlimit(RLIMIT_FSIZE, &was);
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
        const rlimit small { 8192, was.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &small);
        QString error;
        const bool saved = GlobalConfig::saveConfig(&error);
        ::setrlimit(RLIMIT_FSIZE, &was);
        ::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved);
        QVERIFY2(error.contains(QStringLiteral("磁盘空间不足")), qPrintable(error));
        QCOMPARE(FaultSupport::fileBytes(path), before);
        QCOMPARE(leftovers(folder.path()), QStringList());
        QVERIFY(readAtStart().contains(QStringLiteral("旧的头部")));
#endif
    }
};

POSTLOOM_TEST(SettingsFaultTest)
#include "SettingsFaultTest.moc"
