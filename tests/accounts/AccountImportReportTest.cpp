// What the account import reports besides the accounts it stores: the lines it skipped and
// why, the duplicates of stored accounts, and the records whose insert failed.

#include "AccountsTestSupport.h"

#include "accounts/import/AccountImport.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace AccountTest;

class AccountImportReportTest final : public QObject
{
    Q_OBJECT
private slots:
    void skippedLinesKeepTheirNumbers()
    {
        QList<SkippedLine> skipped;
        const QList<ImportedAccount> records
            = AccountImport::Parse(QStringLiteral("a----1\r\nno separator\r\n\r\nb----2\rc---3\nd----4"), &skipped);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0).line, 1);
        QCOMPARE(records.at(1).line, 4); // the empty line counts as a line
        QCOMPARE(records.at(2).line, 6);
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(skipped.at(0).line, 2);
        QCOMPARE(skipped.at(1).line, 5);
        QVERIFY(skipped.at(0).reason.contains(AccountImport::FieldSeparator()));
    }

    void duplicatesOfStoredAccountsAndOfEarlierLines()
    {
        Fixture f;
        const QString group = addGroup(QStringLiteral("一组"));
        addUser(QStringLiteral("stored"), QStringLiteral("pw"), QStringLiteral("devto"), group);
        addUser(QStringLiteral("other-type"), QStringLiteral("pw"), QStringLiteral("qiita"), group);
        QList<ImportedAccount> records
            = AccountImport::Parse(QStringLiteral("new----1\nstored----2\nnew----3\nother-type----4\nStored----5"));
        const QList<ImportedAccount> duplicates = AccountImport::TakeDuplicates(records, QStringLiteral("devto"));
        QStringList kept;
        for (const ImportedAccount &record : records)
            kept << QStringLiteral("%1:%2").arg(record.userName).arg(record.line);
        // Login names compare exactly: another letter case is another account.
        QCOMPARE(
            kept, QStringList({ QStringLiteral("new:1"), QStringLiteral("other-type:4"), QStringLiteral("Stored:5") }));
        QCOMPARE(duplicates.size(), 2);
        QCOMPARE(duplicates.at(0).line, 2);
        QCOMPARE(duplicates.at(1).line, 3);
        QCOMPARE(AccountImport::Store(records, group, QStringLiteral("devto")), 3);
        // Two accounts from the start and the three just stored.
        QCOMPARE(countUsers(), 5);
    }

    // The duplicate check looks the file's names up among the stored accounts of the chosen
    // site type: which lines stay and which are reported, for names a lookup could get wrong.
    // Stored accounts are given as "name|site type".
    void duplicatesAgainstStoredNames_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QList<int>>("duplicateLines");

        QTest::newRow("nothing stored, a repeat in the file")
            << QStringList() << QStringLiteral("a----1\nb----2\na----3")
            << QStringList({ QStringLiteral("a:1"), QStringLiteral("b:2") }) << QList<int>({ 3 });
        QTest::newRow("stored under another type or letter case")
            << QStringList({ QStringLiteral("a|qiita"), QStringLiteral("B|devto") }) << QStringLiteral("a----1\nb----2")
            << QStringList({ QStringLiteral("a:1"), QStringLiteral("b:2") }) << QList<int>();
        QTest::newRow("spaces are part of the name")
            << QStringList({ QStringLiteral(" a|devto") }) << QStringLiteral("a----1\n a----2\na ----3")
            << QStringList({ QStringLiteral("a:1"), QStringLiteral("a :3") }) << QList<int>({ 2 });
        QTest::newRow("quotes, backslashes, brackets and other scripts")
            << QStringList({ QStringLiteral("q\"uo\\te|devto"), QStringLiteral("[\"x\"]|devto"),
                   QStringLiteral("用户😀|devto") })
            << QStringLiteral("q\"uo\\te----1\nx----2\n[\"x\"]----3\n用户😀----4\n用户----5")
            << QStringList({ QStringLiteral("x:2"), QStringLiteral("用户:5") }) << QList<int>({ 1, 3, 4 });
        QTest::newRow("stored twice, in the file twice")
            << QStringList({ QStringLiteral("s|devto"), QStringLiteral("s|devto") })
            << QStringLiteral("s----1\nn----2\ns----3") << QStringList({ QStringLiteral("n:2") })
            << QList<int>({ 1, 3 });
    }

    void duplicatesAgainstStoredNames()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, file);
        QFETCH(QStringList, kept);
        QFETCH(QList<int>, duplicateLines);
        Fixture f;
        const QString group = addGroup(QStringLiteral("一组"));
        const QString otherGroup = addGroup(QStringLiteral("二组"));
        for (const QString &account : std::as_const(stored)) {
            const QStringList parts = account.split(u'|');
            addUser(parts.at(0), QStringLiteral("pw"), parts.at(1), otherGroup); // any group counts
        }
        QList<ImportedAccount> records = AccountImport::Parse(file);
        const QList<ImportedAccount> duplicates = AccountImport::TakeDuplicates(records, QStringLiteral("devto"));
        QStringList keptNow;
        for (const ImportedAccount &record : std::as_const(records))
            keptNow << QStringLiteral("%1:%2").arg(record.userName).arg(record.line);
        QList<int> duplicateLinesNow;
        for (const ImportedAccount &record : duplicates)
            duplicateLinesNow << record.line;
        QCOMPARE(keptNow, kept);
        QCOMPARE(duplicateLinesNow, duplicateLines);
        // What is kept stores, and a second check then finds every one of them.
        QCOMPARE(AccountImport::Store(records, group, QStringLiteral("devto")), int(kept.size()));
        QList<ImportedAccount> again = records;
        QCOMPARE(AccountImport::TakeDuplicates(again, QStringLiteral("devto")).size(), records.size());
        QVERIFY(again.isEmpty());
    }

    // A long file is looked up in several statements: stored names anywhere in it are found,
    // and a name repeated across that boundary too.
    void duplicatesThroughoutALongFile()
    {
        Fixture f;
        const QString group = addGroup(QStringLiteral("一组"));
        const int count = 45000;
        const QList<int> storedAt = { 0, 19999, 20000, 44999 };
        Harbek::Helper::SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
            for (int i : storedAt)
                addUser(QStringLiteral("u%1").arg(i), QStringLiteral("pw"), QStringLiteral("devto"), group);
        });
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("u%1----p\n").arg(i);
        text += QStringLiteral("u30000----again\n");
        QList<ImportedAccount> records = AccountImport::Parse(text);
        const QList<ImportedAccount> duplicates = AccountImport::TakeDuplicates(records, QStringLiteral("devto"));
        QList<int> lines;
        for (const ImportedAccount &record : duplicates)
            lines << record.line;
        QCOMPARE(lines, QList<int>({ 1, 20000, 20001, 45000, count + 1 }));
        QCOMPARE(records.size(), count - storedAt.size());
    }

    // A record whose insert fails is reported; the others are stored.
    void failedInsertsAreReported()
    {
        Fixture f;
        const QString group = addGroup(QStringLiteral("一组"));
        // The trigger lets SQLite itself refuse one row, so the failure arises in the real insert.
        Harbek::Helper::SQLiteHelper::ExecuteScript(GlobalConfig::dbConn,
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON users WHEN NEW.username = 'bad'"
                           " BEGIN SELECT RAISE(ABORT, 'refused by test'); END;"),
            false);
        const QList<ImportedAccount> records = AccountImport::Parse(QStringLiteral("a----1\nbad----2\nc----3\n"));
        QList<ImportedAccount> notStored;
        // The result counts the stored records; the failure of the second neither stops the third
        // nor undoes the first.
        QCOMPARE(AccountImport::Store(records, group, QStringLiteral("devto"), {}, &notStored), 2);
        QCOMPARE(notStored.size(), 1);
        QCOMPARE(notStored.first().userName, QStringLiteral("bad"));
        // The line number from Parse() survives the failed insert, so a report can point at the
        // line in the imported text.
        QCOMPARE(notStored.first().line, 2);
    }
};

POSTLOOM_TEST(AccountImportReportTest)
#include "AccountImportReportTest.moc"
