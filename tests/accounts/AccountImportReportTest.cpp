// What the account import reports besides the accounts it stores: the lines it skipped and
// why, the duplicates of stored accounts, and the records whose insert failed.

#include "AccountsTestSupport.h"

#include "accounts/import/AccountImport.h"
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
