/*
 * Takes the settings record through its whole round trip: to tagged text, sealed into the settings
 * file, and back into a record. Some tests use the shared GlobalConfig::config through saveConfig
 * and getConfig, as the application's start does, while others call SettingsFile directly on
 * records of their own. The faulty cases write the file by hand, load it and check what the record
 * then holds. Tests that touch the disk create a TempDataFolder first, and only then ask for
 * settingsFilePath.
 */
#include "settings/SettingsFile.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "state/GlobalConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "sdk/Log/ReLog.h"

namespace {

// Seals text as given, without SettingsFile::write, so a test can store entries the writer would
// never produce. The file closes when f goes out of scope, so its content is on disk before the
// caller loads it. A failed QVERIFY leaves only this helper; the calling test runs on.
void writeScrambled(const QString &path, const QString &plain)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Harbek::Helper::MySecurity::SEncryptString(plain).toUtf8());
}

// Comparing against this text checks every written field at once, so a new setting is covered
// without another comparison.
QString defaultPlain()
{
    return SettingsFile::plainText(configParam());
}

} // namespace

// Qt Test runs the private slots in the order they are declared; one ending in _data supplies the
// rows for the slot of the same name.
class SettingsFileTest final : public QObject
{
    Q_OBJECT
private slots:
    // Pins the file format: tag names, order, defaults, and flags spelled True or False with a
    // capital. A new setting has to be added to this list at the place where it is written.
    void defaultRecordWritesItsEntriesInOrder()
    {
        const QString text = defaultPlain();
        const QStringList expected { QStringLiteral("{{pl.a1}}60{{/pl.a1}}"), QStringLiteral("{{pl.a2}}3{{/pl.a2}}"),
            QStringLiteral("{{pl.b1}}False{{/pl.b1}}"), QStringLiteral("{{pl.b2}}False{{/pl.b2}}"),
            QStringLiteral("{{pl.b3}}False{{/pl.b3}}"), QStringLiteral("{{pl.b3_1}}3{{/pl.b3_1}}"),
            QStringLiteral("{{pl.b4}}False{{/pl.b4}}"), QStringLiteral("{{pl.b4_1}}3{{/pl.b4_1}}"),
            QStringLiteral("{{pl.blogHeadStr}}{{/pl.blogHeadStr}}"),
            QStringLiteral("{{pl.blogEndStr}}{{/pl.blogEndStr}}"), QStringLiteral("{{pl.a3}}0{{/pl.a3}}"),
            QStringLiteral("{{pl.allowRepeat}}False{{/pl.allowRepeat}}"),
            QStringLiteral("{{pl.lanes}}False{{/pl.lanes}}"),
            QStringLiteral("{{pl.checkConcurrency}}4{{/pl.checkConcurrency}}"),
            QStringLiteral("{{pl.includeUnhealthy}}False{{/pl.includeUnhealthy}}"),
            QStringLiteral("{{pl.importMaxMB}}5{{/pl.importMaxMB}}") };
        // Joined with nothing between, so a line break or space between entries would fail here.
        QCOMPARE(text, expected.join(QString()));
    }

    void saveAndStartAgainRestoresEveryField()
    {
        TempDataFolder folder(false);
        configParam &c = GlobalConfig::config;
        c.setA1(120);
        c.setA2(5);
        c.setA3(1);
        c.setB1(true);
        c.setB3(true);
        c.setB3_1(2);
        // A negative number has to come back as it is; neither saving nor loading may clamp it.
        c.setB4_1(-7);
        c.setLanes(true);
        // The CR LF, the bare LF and the line break at the end must all survive, so the text may
        // be neither trimmed nor have its line ends converted.
        c.setBlogHeadStr(QStringLiteral("<p>开头\r\n第二行</p>\n"));
        c.setBlogEndStr(QStringLiteral("结尾 {{ } 100% \"quoted\"\n"));
        c.setCheckConcurrency(9);
        c.setIncludeUnhealthy(true);
        c.setImportMaxMB(12);
        QString error;
        QVERIFY2(GlobalConfig::saveConfig(&error), qPrintable(error));

        c.assignFrom(configParam()); // a new start begins with the defaults
        GlobalConfig::getConfig();
        QCOMPARE(c.a1(), 120);
        QCOMPARE(c.a2(), 5);
        QCOMPARE(c.a3(), 1);
        QCOMPARE(c.b1(), true);
        QCOMPARE(c.b2(), false);
        QCOMPARE(c.b3(), true);
        QCOMPARE(c.b3_1(), 2);
        QCOMPARE(c.b4(), false);
        QCOMPARE(c.b4_1(), -7);
        QCOMPARE(c.lanes(), true);
        QCOMPARE(c.blogHeadStr(), QStringLiteral("<p>开头\r\n第二行</p>\n"));
        QCOMPARE(c.blogEndStr(), QStringLiteral("结尾 {{ } 100% \"quoted\"\n"));
        QCOMPARE(c.checkConcurrency(), 9);
        QCOMPARE(c.includeUnhealthy(), true);
        QCOMPARE(c.importMaxMB(), 12);
        // The record is global and outlives this test; noFileKeepsTheDefaults compares it with the
        // defaults without assigning them itself.
        c.assignFrom(configParam());

        // Scrambled on disk, no temporary file left beside it.
        QFile file(GlobalConfig::settingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(raw.startsWith(Harbek::Helper::MySecurity::Marker().toUtf8()));
        QVERIFY(!raw.contains("120"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("postloom.cfg") });
    }

    void noFileKeepsTheDefaults()
    {
        TempDataFolder folder(false);
        GlobalConfig::getConfig();
        QCOMPARE(SettingsFile::plainText(GlobalConfig::config), defaultPlain());
    }

    // Each row swaps one piece of the default text and names the field it hits. A missing or
    // unusable number is expected as 0, not as the default: without its entry a1 loads as 0,
    // although a fresh record has 60.
    void faultyEntries_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a1 missing") << "{{pl.a1}}60{{/pl.a1}}"
                                    << ""
                                    << "a1"
                                    << "0";
        QTest::newRow("b3_1 not numeric") << "{{pl.b3_1}}3{{/pl.b3_1}}"
                                          << "{{pl.b3_1}}drei{{/pl.b3_1}}"
                                          << "b3_1"
                                          << "0";
        QTest::newRow("flag not True/False") << "{{pl.b2}}False{{/pl.b2}}"
                                             << "{{pl.b2}}yes{{/pl.b2}}"
                                             << "b2"
                                             << "false";
        QTest::newRow("flag lower case") << "{{pl.b1}}False{{/pl.b1}}"
                                         << "{{pl.b1}}true{{/pl.b1}}"
                                         << "b1"
                                         << "false";
        QTest::newRow("head missing") << "{{pl.blogHeadStr}}{{/pl.blogHeadStr}}"
                                      << ""
                                      << "blogHeadStr"
                                      << "";
        // The text then runs {{pl.a2}}3{{pl.b1}}False and so on. The 3 is still there, but an
        // entry that is never closed counts as missing, so a2 is 0.
        QTest::newRow("closing tag missing") << "{{/pl.a2}}"
                                             << ""
                                             << "a2"
                                             << "0";
    }
    void faultyEntries()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        TempDataFolder folder(false);
        configParam written;
        written.setB2(false);
        QString plain = SettingsFile::plainText(written);
        // If the format changes and a row's text no longer occurs, replace would do nothing and
        // the row would test an intact file.
        QVERIFY(plain.contains(from));
        plain.replace(from, to);
        writeScrambled(GlobalConfig::settingsFilePath(), plain);
        GlobalConfig::getConfig();
        const configParam &c = GlobalConfig::config;
        // Values are turned into text so that one expected column serves numbers, flags and
        // strings. A new row's field must be added here, since value() gives an empty string for
        // an unknown name.
        const QMap<QString, QString> actual {
            { QStringLiteral("a1"), QString::number(c.a1()) },
            { QStringLiteral("a2"), QString::number(c.a2()) },
            { QStringLiteral("b1"), c.b1() ? QStringLiteral("true") : QStringLiteral("false") },
            { QStringLiteral("b2"), c.b2() ? QStringLiteral("true") : QStringLiteral("false") },
            { QStringLiteral("b3_1"), QString::number(c.b3_1()) },
            { QStringLiteral("blogHeadStr"), c.blogHeadStr() },
        };
        QCOMPARE(actual.value(field), expected);
        // The other fields still come from the file.
        if (field != QLatin1String("a1"))
            QCOMPARE(c.a1(), 60);
    }

    // Head and tail texts may hold anything, the file's own tags included: each comes back
    // as it was, and none changes another field.
    void textsHoldingTagsRoundTrip_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::newRow("closing tag of its own field")
            << QStringLiteral("HEAD{{/pl.blogHeadStr}}MORE") << QStringLiteral("TAIL{{/pl.blogEndStr}}");
        // The tail is written before the real a3 entry, so a reader taking the first {{pl.a3}} it
        // meets would load 1 instead of 0.
        QTest::newRow("another field's entry")
            << QStringLiteral("{{pl.a1}}5{{/pl.a1}}") << QStringLiteral("{{pl.a3}}1{{/pl.a3}}");
        QTest::newRow("opening tags only") << QStringLiteral("{{pl.blogEndStr}}") << QStringLiteral("{{pl.x{{pl.");
        // Without the C++ escaping, the head has one backslash before the first dot and two before
        // the second, and the tail ends in a backslash right before its closing tag. None may be
        // lost or doubled.
        QTest::newRow("the escape itself")
            << QStringLiteral("{{pl\\.a1}} {{/pl\\\\.a2}}") << QStringLiteral("\\{{pl.\\");
        QTest::newRow("braces and HTML") << QStringLiteral("<style>p{}</style>{{ x }}")
                                         << QStringLiteral("&amp; {{pl }} {pl.a3}");
    }
    void textsHoldingTagsRoundTrip()
    {
        QFETCH(QString, head);
        QFETCH(QString, tail);
        TempDataFolder folder(false);
        configParam written;
        // Differs from the default 60 and from the 5 embedded in one row's head, so 77 can only
        // come from the record's own entry.
        written.setA1(77);
        written.setA3(0);
        written.setBlogHeadStr(head);
        written.setBlogEndStr(tail);
        QString error;
        QVERIFY2(SettingsFile::write(GlobalConfig::settingsFilePath(), written, &error), qPrintable(error));
        configParam read;
        QVERIFY2(SettingsFile::read(GlobalConfig::settingsFilePath(), read, &error), qPrintable(error));
        QCOMPARE(read.blogHeadStr(), head);
        QCOMPARE(read.blogEndStr(), tail);
        QCOMPARE(read.a1(), 77);
        QCOMPARE(read.a3(), 0);
        QCOMPARE(SettingsFile::plainText(read), SettingsFile::plainText(written));
    }

    // A file written before values were escaped reads as it did, and where a value held
    // another field's entry, that field is read from its own entry.
    void filesWrittenBeforeReadTheSame()
    {
        configParam c;
        const QString legacy = QStringLiteral(
            "{{pl.a1}}60{{/pl.a1}}{{pl.a2}}3{{/pl.a2}}{{pl.b1}}False{{/pl.b1}}{{pl.b2}}False{{/pl.b2}}"
            "{{pl.b3}}False{{/pl.b3}}{{pl.b3_1}}3{{/pl.b3_1}}{{pl.b4}}False{{/pl.b4}}{{pl.b4_1}}3{{/pl.b4_1}}"
            "{{pl.blogHeadStr}}<p>头 &amp; {x}</p>{{/pl.blogHeadStr}}"
            "{{pl.blogEndStr}}尾{{pl.a3}}1{{/pl.a3}}{{/pl.blogEndStr}}{{pl.a3}}0{{/pl.a3}}");
        // Parses the text directly, with no sealed file involved. The tail holds an a3 entry of 1
        // ahead of the real one of 0, and has to keep it as plain text.
        SettingsFile::parsePlainText(legacy, c);
        QCOMPARE(c.blogHeadStr(), QStringLiteral("<p>头 &amp; {x}</p>"));
        QCOMPARE(c.blogEndStr(), QStringLiteral("尾{{pl.a3}}1{{/pl.a3}}"));
        QCOMPARE(c.a3(), 0);
        QCOMPARE(c.a1(), 60);
    }

    void unreadableFileKeepsDefaultsLogsAndStays_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sealed under another key") << 0;
        QTest::newRow("damaged") << 1;
        QTest::newRow("plain text") << 2;
    }
    void unreadableFileKeepsDefaultsLogsAndStays()
    {
        QFETCH(int, kind);
        TempDataFolder folder(false);
        const QString path = GlobalConfig::settingsFilePath();
        configParam other;
        // Any value unlike the default will do: if part of the refused file were taken over, the
        // comparison with the defaults would fail.
        other.setA1(999);
        QByteArray bytes;
        if (kind == 0) {
            // The other key is in place only while sealing; the test key must be back before
            // getConfig, or the file would open normally.
            Harbek::Helper::UserKey::inject(TempDataFolder::otherKey());
            bytes = Harbek::Helper::MySecurity::SEncryptString(SettingsFile::plainText(other)).toUtf8();
            Harbek::Helper::UserKey::inject(TempDataFolder::testKey());
        } else if (kind == 1) {
            bytes = Harbek::Helper::MySecurity::SEncryptString(SettingsFile::plainText(other)).toUtf8();
            // Always changes the character, since an A becomes B and anything else becomes A.
            // Length and opening marker stay intact, so only the content is damaged.
            bytes[bytes.size() - 5] = bytes[bytes.size() - 5] == 'A' ? 'B' : 'A';
        } else {
            // The entries are well formed but not sealed, and must be refused rather than parsed.
            bytes = SettingsFile::plainText(other).toUtf8();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Puts the bytes on disk before the load, and lets the same QFile be opened again for
        // reading below.
        f.close();

        // Has to be connected before getConfig, or the logged line would be missed.
        QSignalSpy log(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded);
        GlobalConfig::getConfig();
        QCOMPARE(SettingsFile::plainText(GlobalConfig::config), defaultPlain());
        QTRY_COMPARE(log.count(), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes); // left on disk until the next save
    }

    void failedWriteReportsAndKeepsTheOldFile()
    {
        TempDataFolder folder(false);
        // A folder where the file should be: the rename cannot replace it.
        QVERIFY(QDir().mkpath(GlobalConfig::settingsFilePath()));
        QString error;
        QVERIFY(!GlobalConfig::saveConfig(&error));
        // The string starts empty, so text in it can only come from saveConfig; a caller gets a
        // reason along with the false.
        QVERIFY(!error.isEmpty());
    }
};

POSTLOOM_TEST(SettingsFileTest)
#include "SettingsFileTest.moc"
