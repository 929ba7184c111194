// Account import files as they come in practice: empty, binary, 50 MB, every kind of line
// break, bytes that are no text in any encoding the reader knows, UTF-16 with and without a
// byte-order mark; and a database that fills up half-way through. Each either imports
// exactly the accounts the file holds or says clearly why it imports none; nothing is
// half-stored.

#include "AccountsTestSupport.h"

#include "accounts/import/AccountImport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "support/FaultSupport.h"
#include "support/ListReader.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QStringEncoder>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;

namespace {

using Records = QList<QPair<QString, QString>>;

QByteArray utf16(const QString &text, QStringConverter::Encoding order, bool mark)
{
    QStringEncoder encoder(order, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Everything stored, in identifier order, with the passwords opened.
Records stored()
{
    Records out;
    for (const auto &row : SqlHelper::getUsers(QString(), QString()).Rows)
        out.append({ row.value(QStringLiteral("username")), row.value(QStringLiteral("userpass")) });
    return out;
}

// A page with its filters on one account group and Ghost, ready to import.
struct ImportPage
{
    Fixture f;
    QString group = addGroup(QStringLiteral("导入组"));
    UserControl_Users page;

    ImportPage()
    {
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("导入组"), group));
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("ghost")));
        Dialogs::clearShown();
    }
    void import(const QByteArray &bytes)
    {
        const QString path = f.folder.file(QStringLiteral("accounts.txt"));
        writeFile(path, bytes);
        Dialogs::setNextFileName(path);
        page.导入帐号ToolStripMenuItem1->trigger();
    }
    QStringList warnings() const
    {
        QStringList out;
        for (const Dialogs::Shown &shown : Dialogs::shown()) {
            if (shown.icon == Dialogs::Icon::Warning)
                out << shown.text;
        }
        return out;
    }
};

const QString &mixedText()
{
    static const QString text = QStringLiteral("zhang----密码1\r\nli----p w 2\n\rwang----3\r\r\n赵六----口令\n");
    return text;
}

const Records &mixedRecords()
{
    static const Records records = { { "zhang", "密码1" }, { "li", "p w 2" }, { "wang", "3" }, { "赵六", "口令" } };
    return records;
}

} // namespace

class ImportFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }

    void fileIsImportedAsItIs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Records>("records");
        QTest::newRow("empty") << QByteArray() << Records {};
        QTest::newRow("every kind of line break") << mixedText().toUtf8() << mixedRecords();
        QTest::newRow("UTF-16 LE with a mark") << utf16(mixedText(), QStringConverter::Utf16LE, true) << mixedRecords();
        QTest::newRow("UTF-16 BE with a mark") << utf16(mixedText(), QStringConverter::Utf16BE, true) << mixedRecords();
        QTest::newRow("UTF-16 LE without a mark")
            << utf16(mixedText(), QStringConverter::Utf16LE, false) << mixedRecords();
        QTest::newRow("UTF-16 BE without a mark")
            << utf16(mixedText(), QStringConverter::Utf16BE, false) << mixedRecords();
    }
    void fileIsImportedAsItIs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Records, records);
        ImportPage p;
        p.import(bytes);
        // A file without any account says so; any other is imported without a warning.
        QCOMPARE(p.warnings().size(), records.isEmpty() ? 1 : 0);
        QCOMPARE(stored(), records);
        QCOMPARE(ListReader::rows(p.page.listView1->model()), records.size());
    }

    void fileThatIsNoTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary(4096, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 197 + 13) & 0xff); // NULs on both sides of the pairs, no encoding fits
        QTest::newRow("binary") << binary;
        // 0xFF begins no sequence of UTF-8 or of GB18030.
        QTest::newRow("invalid UTF-8") << QByteArray("zhang----p\xff\xfe ss\nli----ok\n");
        QTest::newRow("UTF-16 with a mark, cut in half a character") << QByteArray("\xff\xfez\0h\0-\0-\0-\0-\0p", 15);
    }
    void fileThatIsNoTextIsRefused()
    {
        QFETCH(QByteArray, bytes);
        ImportPage p;
        addUser(QStringLiteral("already"), QStringLiteral("x"), QStringLiteral("ghost"), p.group);
        p.import(bytes);
        const QStringList warnings = p.warnings();
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.front().contains(QStringLiteral("没有导入任何账号")), qPrintable(warnings.front()));
        QVERIFY2(warnings.front().contains(QStringLiteral("不是有效的")), qPrintable(warnings.front()));
        QCOMPARE(stored(), (Records { { "already", "x" } }));
    }

    // 50 MB of which nearly all is one kind of junk or another, with the accounts scattered in.
    void fiftyMegabytesAreReadWhole()
    {
        ImportPage p;
        QByteArray bytes;
        bytes.reserve(50 * 1024 * 1024 + 4096);
        const QByteArray junkLine = QByteArray(1000, 'j') + "---" + QByteArray(20, ' ') + "\r\n";
        Records records;
        int next = 0;
        while (bytes.size() < 50 * 1024 * 1024) {
            if (next % 5000 == 0) {
                const QString name = QStringLiteral("用户%1").arg(records.size());
                bytes += name.toUtf8() + "----口令" + QByteArray::number(records.size()) + "\n";
                records.append({ name, QStringLiteral("口令%1").arg(records.size()) });
            }
            bytes += junkLine;
            ++next;
        }
        p.import(bytes);
        // A file without any account says so; any other is imported without a warning.
        QCOMPARE(p.warnings().size(), records.isEmpty() ? 1 : 0);
        QCOMPARE(stored(), records);
    }

    // The disk fills up during an import: each record is stored whole or not at all, and the
    // log says how many of the file's records got in.
    void databaseFullHalfWayStoresOnlyWholeRecords()
    {
        ImportPage p;
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("user%1----").arg(i) + QString(300, QLatin1Char('p')) + QString::number(i) + "\n";
        LogRecorder log;
        {
            const FaultSupport::DatabaseFull full(40);
            p.import(text.toUtf8());
        }
        const Records got = stored();
        QVERIFY2(!got.isEmpty() && got.size() < 3000, qPrintable(QString::number(got.size())));
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].first, QStringLiteral("user%1").arg(i));
            QCOMPARE(got[i].second, QString(300, QLatin1Char('p')) + QString::number(i));
        }
        QVERIFY(log.anyContains(QStringLiteral("文件共 3000 行、3000 条记录；导入了 %1 个账号").arg(got.size())));
        QVERIFY(log.anyContains(QStringLiteral("%1 个账号未能写入数据库").arg(3000 - got.size())));
        // The window says so too: how many were stored, and why it stopped.
        const QStringList warned = p.warnings();
        QVERIFY2(!warned.isEmpty() && warned.last().contains(QStringLiteral("已存入 %1 个账号").arg(got.size()))
                && warned.last().contains(QStringLiteral("无法继续写入")),
            qPrintable(warned.join(QLatin1Char('\n'))));
    }

    // Another program holds the database's lock beyond the busy timeout: the import ends
    // at the first failed batch with one clear message, instead of every record waiting
    // out the timeout again.
    void lockedDatabaseEndsTheImportOnce()
    {
        ImportPage p;
        QString text;
        for (int i = 0; i < 1500; ++i)
            text += QStringLiteral("user%1----pw%1\n").arg(i);
        FaultSupport::shortenBusyTimeout(100);
        {
            const FaultSupport::DatabaseLock lock;
            p.import(text.toUtf8());
        }
        QCOMPARE(stored().size(), 0);
        const QStringList warned = p.warnings();
        QCOMPARE(warned.size(), 1);
        QVERIFY2(
            warned.last().contains(QStringLiteral("已存入 0 个账号")) && warned.last().contains(QStringLiteral("1500")),
            qPrintable(warned.last()));
    }

    // A lock (and a cancel) ends StoreAll after whole batches; what was committed stays.
    void storeAllEndsAfterWholeBatches()
    {
        Fixture f;
        const QString group = addGroup(QStringLiteral("组"));
        QList<ImportedAccount> records;
        for (int i = 0; i < AccountImport::BatchSize * 3; ++i)
            records.append({ QStringLiteral("u%1").arg(i), QStringLiteral("p%1").arg(i) });
        int batches = 0;
        const AccountImport::Outcome cancelled = AccountImport::StoreAll(
            records, group, QStringLiteral("ghost"), [&batches](int) { return ++batches < 2; });
        QVERIFY(cancelled.cancelled);
        QVERIFY(cancelled.failure.isEmpty());
        QCOMPARE(cancelled.stored, 2 * AccountImport::BatchSize);
        QCOMPARE(stored().size(), 2 * AccountImport::BatchSize);

        FaultSupport::shortenBusyTimeout(100);
        int told = 0;
        AccountImport::Outcome locked;
        {
            const FaultSupport::DatabaseLock lock;
            locked = AccountImport::StoreAll(records, group, QStringLiteral("ghost"), [&told](int) {
                ++told;
                return true;
            });
        }
        QVERIFY(!locked.failure.isEmpty());
        QCOMPARE(locked.stored, 0);
        QCOMPARE(told, 0); // ended at the first batch
    }
};

POSTLOOM_TEST(ImportFaultTest)
#include "ImportFaultTest.moc"
