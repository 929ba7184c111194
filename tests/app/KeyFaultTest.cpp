// The per-user key when no keyring answers: the key file takes over, says so once, and
// keeps the key from one start to the next; a key file that others may read is refused with
// a message that says what to do, before anything is sealed with it or a new key made.

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/Log/ReLog.h"
#include "state/Startup.h"
#include "support/FaultSupport.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using Harbek::Helper::MySecurity;
using Harbek::Helper::SecurityError;
using Harbek::Helper::UserKey;

namespace {

// For its lifetime: a home folder of its own (where the key file goes) and a session bus
// address that leads nowhere, so no keyring can answer; the injected test key is set aside.
class NoKeyring final
{
public:
    NoKeyring()
        : m_home(qgetenv("HOME"))
        , m_bus(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
        , m_hadBus(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
    {
        qputenv("HOME", m_folder.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.filePath(QStringLiteral("no-bus")).toUtf8());
        UserKey::inject(QByteArray());
    }
    ~NoKeyring()
    {
        qputenv("HOME", m_home);
        if (m_hadBus)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        UserKey::inject(TempDataFolder::testKey());
    }
    QString keyFile() const { return UserKey::defaultKeyFilePath(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_home;
    QByteArray m_bus;
    bool m_hadBus;
};

void writeKey(const QString &path, QFile::Permissions permissions)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(UserKey::KeySize, '\x33'));
    file.close();
    QVERIFY(QFile::setPermissions(path, permissions));
}

QStringList lines(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &signal : spy)
        out << signal.at(2).toString();
    return out;
}

} // namespace

class KeyFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void keyFileStandsInForTheKeyring()
    {
        TempDataFolder folder(false);
        const NoKeyring noKeyring;
        QSignalSpy log(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);

        const QByteArray key = UserKey::get();
        QCOMPARE(key.size(), UserKey::KeySize);
        QCOMPARE(UserKey::source(), UserKey::Source::KeyFile);
        QVERIFY(QFileInfo::exists(noKeyring.keyFile()));
        const QString sealed = MySecurity::SEncryptString(QStringLiteral("口令"));
        QCOMPARE(UserKey::get(), key);
        const QStringList said = lines(log);
        QCOMPARE(said.size(), 1); // once, however often the key is used
        QVERIFY2(said.front().contains(QStringLiteral("钥匙串不可用")), qPrintable(said.front()));
        QVERIFY2(!said.front().contains(QString::fromLatin1(key.toHex())), "the key itself was logged");

        // The next start finds the same key in the file, and what was sealed still opens.
        UserKey::inject(QByteArray());
        QCOMPARE(UserKey::get(), key);
        QCOMPARE(MySecurity::SDecryptString(sealed), QStringLiteral("口令"));
    }

    // The line about where the key is comes once per data folder: not again at the next
    // start (a timer's command every few minutes), but again in another data folder and when
    // the key is found elsewhere.
    void keySourceIsSaidOncePerDataFolder_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("said");
        QTest::newRow("the next start") << QStringLiteral("none") << 0;
        QTest::newRow("another data folder") << QStringLiteral("folder") << 1;
        QTest::newRow("the key file elsewhere") << QStringLiteral("key file") << 1;
    }
    void keySourceIsSaidOncePerDataFolder()
    {
        QFETCH(QString, change);
        QFETCH(int, said);
        TempDataFolder folder(false);
        const NoKeyring noKeyring;
        QSignalSpy first(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);
        (void)UserKey::get();
        QCOMPARE(lines(first).size(), 1);
        QVERIFY(QFileInfo::exists(folder.file(UserKey::SourceNoteName())));

        std::optional<TempDataFolder> other;
        std::optional<NoKeyring> otherHome;
        if (change == QLatin1String("folder"))
            other.emplace(false);
        else if (change == QLatin1String("key file"))
            otherHome.emplace();
        UserKey::inject(QByteArray()); // the next start: the key is looked for again
        QSignalSpy next(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);
        (void)UserKey::get();
        QCOMPARE(UserKey::source(), UserKey::Source::KeyFile);
        const QStringList again = lines(next);
        QCOMPARE(again.size(), said);
        if (said > 0)
            QVERIFY2(again.front().contains(QDir::toNativeSeparators(UserKey::defaultKeyFilePath())),
                qPrintable(again.front()));
    }

    void keyFileThatOthersMayReadIsRefused_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::newRow("readable by all") << int(
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QTest::newRow("writable by the group") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
    }
    void keyFileThatOthersMayReadIsRefused()
    {
        QFETCH(int, permissions);
        TempDataFolder folder(false);
        const NoKeyring noKeyring;
        writeKey(noKeyring.keyFile(), QFile::Permissions(permissions));
        const QByteArray before = FaultSupport::fileBytes(noKeyring.keyFile());

        try {
            UserKey::loadOrCreateKeyFile(noKeyring.keyFile());
            QFAIL("a key file that others may read was used");
        } catch (const SecurityError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(QStringLiteral("权限过宽")) && message.contains(QStringLiteral("chmod 600")),
                e.what());
        }

        // Start-up stops with the reason in its box, and has neither used nor replaced the key.
        QString message;
        QVERIFY(!Startup::prepare(folder.path(), &message));
        QVERIFY2(message.contains(QStringLiteral("chmod 600")), qPrintable(message));
        QCOMPARE(UserKey::source(), UserKey::Source::None);
        QCOMPARE(FaultSupport::fileBytes(noKeyring.keyFile()), before);
        const QFile::Permissions forUser = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        QCOMPARE(int(QFile::permissions(noKeyring.keyFile()) & ~forUser), permissions);
    }
};

POSTLOOM_TEST(KeyFaultTest)
#include "KeyFaultTest.moc"
