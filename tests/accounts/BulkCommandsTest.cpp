#include "AccountsTestSupport.h"

#include "accounts/import/AccountImport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;
using Harbek::ConfigFrm::FrmSelectComBox;
using Harbek::WebSubmit::CacheWebUser;

using Records = QList<QPair<QString, QString>>;
// Test columns carry their values in a QVariant, which needs the type declared here at global
// scope. The alias also keeps the comma of QPair<QString, QString> out of the macro's argument
// list.
Q_DECLARE_METATYPE(Records)

namespace {

// Reduces parsed records to name and password, so that they can be compared with the literal lists
// in the test rows.
Records pairs(const QList<ImportedAccount> &records)
{
    Records out;
    for (const ImportedAccount &r : records)
        out.append({ r.userName, r.userPass });
    return out;
}

// Every stored account in userid order, its password opened.
Records storedAccounts()
{
    Records out;
    const auto table = SqlHelper::getUsers(QString(), QString());
    for (const auto &row : table.Rows)
        out.append({ row[QStringLiteral("username")], row[QStringLiteral("userpass")] });
    return out;
}

// A page with groups 一组 and 二组, filters chosen for 一组 and Ghost.
struct ImportPage
{
    // Members are built in this order: the folder and configuration first, since the group
    // initialisers already write to the database, and the page last. Destruction runs the other
    // way, so the page is gone before its data folder.
    Fixture f;
    QString g1 = addGroup(QStringLiteral("一组"));
    QString g2 = addGroup(QStringLiteral("二组"));
    UserControl_Users page;

    // The groups are already stored when GetRun is called, so their labels can be looked up
    // afterwards. A label that is not found records a failure inside choose, but only choose
    // returns early; the constructor goes on.
    ImportPage()
    {
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("ghost")));
    }
    // The name is the same for each call, so a second call on one page overwrites the earlier
    // file.
    QString file(const QByteArray &bytes)
    {
        const QString path = f.folder.file(QStringLiteral("accounts.txt"));
        writeFile(path, bytes);
        return path;
    }
    // Queues the answer to the file dialog, then runs the whole command. When this returns, the
    // messages and stored rows are ready to be checked.
    void import(const QString &path)
    {
        Dialogs::setNextFileName(path);
        page.导入帐号ToolStripMenuItem1->trigger();
    }
};

} // namespace

class BulkCommandsTest final : public QObject
{
    Q_OBJECT
private slots:
    // Messages are recorded in Dialogs::shown() instead of waiting for an operator. This is set
    // once for the class, whereas init() runs before each test function and each data row, so the
    // message counts start from zero.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void parseSplitsRecordsAndFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Records>("records");
        QTest::newRow("one without separator skipped")
            << "a----1\nnoseparator\nb----2" << Records { { "a", "1" }, { "b", "2" } };
        QTest::newRow("third field ignored") << "a----1----extra----more" << Records { { "a", "1" } };
        // An account needs both fields: such lines are skipped like those without a separator.
        QTest::newRow("empty password is skipped") << "a----\n" << Records {};
        QTest::newRow("empty name is skipped") << "----pw" << Records {};
        QTest::newRow("separator alone") << "----" << Records {};
        QTest::newRow("two separators alone") << "--------" << Records {};
        // The eight dashes are two separators in a row, so the fields are "a", an empty password
        // and "x". The third field must not move up into the password's place.
        QTest::newRow("empty password before a third field") << "a--------x" << Records {};
        QTest::newRow("blank lines and separators at both ends") << "\n\n\na----1\n\n\nb----2\n\n"
                                                                 << Records { { "a", "1" }, { "b", "2" } };
        QTest::newRow("CRLF leaves no carriage return") << "a----1\r\nb----2\r\n"
                                                        << Records { { "a", "1" }, { "b", "2" } };
        // The pair \n\r is not one break but two, with an empty line between them. Only \r\n
        // counts as a single break, and the empty lines yield no record.
        QTest::newRow("lone CR and mixed breaks") << "a----1\rb----2\n\rc----3\r\n\r\nd----4"
                                                  << Records { { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" } };
        QTest::newRow("nothing trimmed") << " a b ---- p w \t" << Records { { " a b ", " p w \t" } };
        QTest::newRow("a longer dash run splits at the first four") << "a-----b" << Records { { "a", "-b" } };
        QTest::newRow("three dashes are no separator") << "a---b" << Records {};
        QTest::newRow("spaces-only line is not empty but has no separator")
            << "   \na----1" << Records { { "a", "1" } };
        QTest::newRow("empty text") << "" << Records {};
    }
    void parseSplitsRecordsAndFields()
    {
        QFETCH(QString, text);
        QFETCH(Records, records);
        QCOMPARE(pairs(AccountImport::Parse(text)), records);
    }

    // The lines that gave no account are counted by their number, every break one line.
    void parseCountsSkippedLines()
    {
        QList<SkippedLine> skipped;
        const QList<ImportedAccount> records = AccountImport::Parse(
            QStringLiteral("a----1\r\n----\n\nb----2\r--------\nnone\r\nc----\n----p"), &skipped);
        QCOMPARE(pairs(records), (Records { { "a", "1" }, { "b", "2" } }));
        QList<int> lines;
        QStringList reasons;
        for (const SkippedLine &line : std::as_const(skipped)) {
            lines << line.line;
            reasons << line.reason;
        }
        // The text has eight lines: 1 and 4 are accounts, and 3 is empty, so it is counted but not
        // reported. That leaves 2 (no name), 5 (two separators), 6 (no separator), 7 (no password)
        // and 8 (no name). Counting \r\n as two breaks would shift each number after the first
        // line.
        QCOMPARE(lines, (QList<int> { 2, 5, 6, 7, 8 }));
        QCOMPARE(reasons.at(0), QStringLiteral("账号为空"));
        QCOMPARE(reasons.at(3), QStringLiteral("密码为空"));
        QVERIFY(reasons.at(2).contains(QStringLiteral("分隔符")));
    }

    void importNeedsAGroupAndASiteTypeChosen_data()
    {
        QTest::addColumn<int>("group"); // -1 no choice, 0 the all-groups entry, 1 a group
        QTest::addColumn<int>("type"); // -1 no choice, 0 the all-types entry, 1 a site type
        QTest::newRow("neither") << -1 << -1;
        QTest::newRow("group only") << 1 << -1;
        QTest::newRow("type only") << -1 << 1;
        // The entries for all groups and all types are real choices for filtering the list, but
        // they name no single group or type to store into, so they must be refused like no choice.
        QTest::newRow("all groups entry") << 0 << 1;
        QTest::newRow("all types entry") << 1 << 0;
    }
    void importNeedsAGroupAndASiteTypeChosen()
    {
        QFETCH(int, group);
        QFETCH(int, type);
        Fixture f;
        addGroup(QStringLiteral("一组"));
        UserControl_Users page;
        page.GetRun();
        page.ComboBox_Group->setCurrentIndex(group);
        page.ComboBox_WebType->setCurrentIndex(type);
        const QString path = f.folder.file(QStringLiteral("a.txt"));
        writeFile(path, "a----1\n");
        Dialogs::setNextFileName(path); // would be taken if the file dialog opened
        page.导入帐号ToolStripMenuItem1->trigger();
        // Exactly one message means the command stopped at its refusal. Had it gone on to take the
        // queued file, a result message would have followed.
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        QCOMPARE(countUsers(), 0);
    }

    void importStoresIntoTheChosenGroupAndSiteTypeAndReloads()
    {
        ImportPage p;
        addUser(QStringLiteral("already"), QStringLiteral("x"), QStringLiteral("ghost"), p.g1);
        p.import(p.file("alice----pw1\r\nnoseparator\r\nbob@example.org----p w2----ignored\r\ncarol----\r\n"));
        // The format message, then the result: what was stored, the lines skipped and why
        // (no separator; an empty password stores no account).
        QCOMPARE(Dialogs::shown().size(), 2);
        QVERIFY(Dialogs::shown().first().text.contains(AccountImport::FieldSeparator()));
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
        QVERIFY2(Dialogs::shown().last().text.startsWith(QStringLiteral("导入了 2 个账号。")),
            qPrintable(Dialogs::shown().last().text));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("跳过 2 行")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("第 2 行：")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("第 4 行：密码为空")));
        // The two new names appear only if the list was reloaded after storing; "already" was
        // there before the import.
        QCOMPARE(column(p.page, 1), (QStringList { "already", "alice", "bob@example.org" }));
        QCOMPARE(countUsers(QStringLiteral("groupid = ? AND webtype = 'ghost'"), { p.g1.toLongLong() }), 3);
        QCOMPARE(storedPassword(cell(p.page, 2, 0).toString()), QStringLiteral("p w2"));
        QCOMPARE(countUsers(QStringLiteral("userpass LIKE '%pw1%'")), 0); // sealed on disk
        QCOMPARE(p.page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), p.g1));
    }

    // The same file again: its accounts are duplicates of stored ones (same name and site
    // type), skipped unless the operator ticks 允许重复 under the format message.
    void importSkipsDuplicatesUnlessAllowed()
    {
        ImportPage p;
        const QByteArray file = "alice----pw1\nbob----pw2\nalice----again\n";
        p.import(p.file(file));
        QCOMPARE(Dialogs::shown().first().option, QStringLiteral("允许重复（同一网站类型下已有同名账号时也导入）"));
        QCOMPARE(countUsers(), 2); // the repeated line is a duplicate too
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("跳过 1 个重复的账号")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("第 3 行")));

        Dialogs::clearShown();
        p.import(p.file(file)); // not ticked: every line a duplicate now
        QCOMPARE(Dialogs::shown().size(), 2);
        QVERIFY(Dialogs::shown().last().text.startsWith(QStringLiteral("导入了 0 个账号。")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("跳过 3 个重复的账号")));
        QCOMPARE(countUsers(), 2);

        Dialogs::clearShown();
        // Queued before the import because the tick belongs to the format message, which comes
        // before the file is chosen.
        Dialogs::setNextOption(true); // 允许重复 ticked
        p.import(p.file(file));
        QCOMPARE(countUsers(QStringLiteral("username = 'alice'")), 3);
        QCOMPARE(countUsers(), 5);
        QVERIFY(Dialogs::shown().last().text.startsWith(QStringLiteral("导入了 3 个账号。")));
        QVERIFY(!Dialogs::shown().last().text.contains(QStringLiteral("重复")));
    }

    // The log line of an import counts as the result dialog does: the file's lines (empty
    // ones too) and records, the accounts stored, the lines and the duplicates skipped.
    void importLogLineCountsAsTheResultDialog()
    {
        ImportPage p;
        addUser(QStringLiteral("stored"), QStringLiteral("x"), QStringLiteral("ghost"), p.g1);
        LogRecorder log;
        p.import(p.file("alice----1\n\nno separator\nbob----2\n----x\nalice----again\ncarol----3\nstored----4\n"));
        const QString result = Dialogs::shown().last().text;
        for (const QString &said :
            { QStringLiteral("导入了 3 个账号"), QStringLiteral("跳过 2 行"), QStringLiteral("跳过 2 个重复的账号") })
            QVERIFY2(result.contains(said), qPrintable(result));
        QString line;
        for (const auto &[label, text] : log.lines())
            if (text.contains(QStringLiteral("导入账号：")))
                line = text;
        QVERIFY2(line.contains(QStringLiteral("文件共 8 行、5 条记录；导入了 3 个账号，跳过 2 行")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("跳过 2 个重复的账号")), qPrintable(line));
        QCOMPARE(countUsers(), 4);
    }

    // A file in which no line holds an account says so, with the expected format.
    void aFileWithoutAnyAccountShowsTheFormat()
    {
        ImportPage p;
        p.import(p.file("just text\nno separator here\n"));
        // The format message comes first as in other imports, then a warning takes the place of
        // the result with its count.
        QCOMPARE(Dialogs::shown().size(), 2);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("没有一行是账号")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("zhangsan----mima123")));
        QCOMPARE(countUsers(), 0);
    }

    void importDecodesTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("张三----密码一\n李四----密码二\n");
        // GB18030 extends GBK and gives these characters the same bytes. Neither this row nor the
        // plain UTF-8 one has a mark, so the reader has to tell the two apart by their content.
        QStringEncoder gbk("GB18030");
        QTest::newRow("GBK without a mark") << QByteArray(gbk.encode(text));
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        // The encoder writes no byte order mark unless asked to, so the mark is put in front by
        // hand.
        QTest::newRow("UTF-16 LE with a mark") << QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text));
    }
    void importDecodesTheFile()
    {
        QFETCH(QByteArray, bytes);
        ImportPage p;
        p.import(p.file(bytes));
        QCOMPARE(storedAccounts(), (Records { { "张三", "密码一" }, { "李四", "密码二" } }));
    }

    void aFileThatCannotBeReadStoresNothing()
    {
        ImportPage p;
        // The recorder sees only lines logged after it is built. Creating it after the page leaves
        // out whatever the page logged while starting.
        LogRecorder log;
        // This path was never written, so opening it fails. The second message must name the file,
        // and the log must not claim that loading began.
        p.import(p.f.folder.file(QStringLiteral("missing.txt")));
        QCOMPARE(Dialogs::shown().size(), 2);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("missing.txt")));
        QCOMPARE(countUsers(), 0);
        QVERIFY(!log.anyContains(QStringLiteral("开始加载")));
    }

    void aCancelledFileDialogStoresNothingAndKeepsTheList()
    {
        ImportPage p;
        LogRecorder log;
        p.page.导入帐号ToolStripMenuItem1->trigger(); // no file name queued: cancelled
        // The single message is the format message; a cancelled choice adds no result and no
        // warning.
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(countUsers(), 0);
        QVERIFY(!log.anyContains(QStringLiteral("开始加载")));
    }

    void aFailingRecordIsSkippedAndTheOthersKept()
    {
        Fixture f;
        // The trigger makes the database itself refuse one name. ABORT undoes only the failing
        // statement and leaves the transaction open, so what happens to the rest of the batch is
        // up to Store.
        Harbek::Helper::SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON users WHEN NEW.username = 'bad'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QList<ImportedAccount> records;
        // Index 1500 lies in the middle of the second thousand, so there are good records before
        // and after the refused one in the same batch.
        for (int i = 0; i < 2500; ++i)
            records.append({ i == 1500 ? QStringLiteral("bad") : QStringLiteral("u%1").arg(i), QStringLiteral("p") });
        QList<int> progress;
        const int stored = AccountImport::Store(
            records, QStringLiteral("3"), QStringLiteral("ghost"), [&](int done) { progress << done; });
        QCOMPARE(stored, 2499);
        // Progress comes once per thousand records and once for the remaining 500. It counts
        // records handled, not stored, so it ends at 2500 although 2499 were kept.
        QCOMPARE(progress, (QList<int> { 1000, 2000, 2500 }));
        // File order is kept across the redone batch.
        Records expected;
        for (const ImportedAccount &r : std::as_const(records))
            if (r.userName != QLatin1String("bad"))
                expected.append({ r.userName, r.userPass });
        QCOMPARE(storedAccounts(), expected);
        QCOMPARE(countUsers(QStringLiteral("groupid = 3 AND webtype = 'ghost'")), 2499);
    }

    void aLargeImportShowsItsProgress()
    {
        ImportPage p;
        QByteArray bytes;
        const int total = AccountImport::ProgressThreshold + 1;
        for (int i = 0; i < total; ++i)
            bytes += "user" + QByteArray::number(i) + "----pw" + QByteArray::number(i) + "\n";
        const QString path = p.file(bytes);
        int maximum = -1;
        // Queued before the import, which does not return until it is done. The timer fires when
        // events are processed during the import, while the progress dialog is the active modal
        // window. If none is open, maximum stays -1 and the comparison below fails.
        QTimer::singleShot(0, qApp, [&] {
            if (auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget()))
                maximum = dialog->maximum();
        });
        p.import(path);
        QCOMPARE(maximum, total);
        QCOMPARE(countUsers(), total);
        QCOMPARE(ListReader::rows(p.page.listView1->model()), total);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void moveUnderTheOldGroupsFilter()
    {
        Fixture f;
        QStringList groups;
        for (int i = 1; i <= 11; ++i) // ids past 9, so text order would differ from list order
            groups << addGroup(QStringLiteral("组%1").arg(i));
        for (const char *name : { "a", "b", "c", "d" })
            addUser(QString::fromLatin1(name), QStringLiteral("p"), QStringLiteral("ghost"), groups.at(0));
        UserControl_Users page;
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("组1"), groups.at(0)));
        // Rows 0, 2 and 3 are a, c and d. Leaving out b makes the selection non-contiguous and
        // keeps one account behind to show that unselected rows stay put.
        page.listView1->selectRows({ 0, 2, 3 });
        const QString target = GlobalConfig::MakeLabel(QStringLiteral("组10"), groups.at(9));
        // Registered before the trigger because the command blocks inside the picker until it is
        // answered. The handler also checks that the groups are offered in the order they were
        // created, with 组10 after 组9 and not after 组1.
        whenModalShown<FrmSelectComBox>([&](FrmSelectComBox *d) {
            QStringList expected;
            for (int i = 0; i < groups.size(); ++i)
                expected << GlobalConfig::MakeLabel(QStringLiteral("组%1").arg(i + 1), groups.at(i));
            QCOMPARE(comboItems(d->comBox), expected);
            d->comBox->setCurrentIndex(d->comBox->findText(target));
            d->button_Ok->click();
        });
        page.转移选中帐号分组ToolStripMenuItem->trigger();
        // The filter still stands on the old group, so the three moved accounts must leave the
        // list. Switching to all groups then shows them again under the new label, in unchanged
        // order.
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("b") });
        choose(page.ComboBox_Group, UserControl_Users::AllGroupsText());
        QCOMPARE(column(page, 3),
            (QStringList { target, GlobalConfig::MakeLabel(QStringLiteral("组1"), groups.at(0)), target, target }));
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void moveThatChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("nothing selected") << "none";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("yes without a group") << "nogroup";
    }
    void moveThatChangesNothing()
    {
        QFETCH(QString, how);
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        addGroup(QStringLiteral("二组"));
        addUser(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        UserControl_Users page;
        page.GetRun();
        // With nothing selected a message is expected instead of the picker, so no answer is
        // queued for it.
        if (how != QLatin1String("none")) {
            page.listView1->selectRows({ 0 });
            whenModalShown<FrmSelectComBox>([&](FrmSelectComBox *d) {
                if (how == QLatin1String("cancel")) {
                    d->button_Cancel->click();
                    return;
                }
                // This entry lacks the label form that ties a name to a group's id. Confirming it
                // is a valid click that yields no target group, and the account must stay where it
                // was.
                d->comBox->addItem(QStringLiteral("没有编号的选项"));
                d->comBox->setCurrentIndex(d->comBox->count() - 1);
                d->button_Ok->click();
            });
        }
        page.转移选中帐号分组ToolStripMenuItem->trigger();
        QCOMPARE(countUsers(QStringLiteral("groupid = ?"), { g1.toLongLong() }), 1);
        // Cancelling is the operator's own decision and passes silently, while the other two cases
        // have to explain why nothing moved.
        QCOMPARE(Dialogs::shown().size(), how == QLatin1String("cancel") ? 0 : 1);
        if (!Dialogs::shown().isEmpty())
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
    }

    void clearingLoginsPassesOverUnknownSiteTypes()
    {
        Fixture f;
        addUser(QStringLiteral("alice"), QStringLiteral("p"), QStringLiteral("ghost"), QStringLiteral("1"));
        // This row stands between two known site types in the selection below, so bob's login is
        // cleared only if the loop carries on past it.
        addUser(QStringLiteral("ghosted"), QStringLiteral("p"), QStringLiteral("retired_site"), QStringLiteral("1"));
        addUser(QStringLiteral("bob"), QStringLiteral("p"), QStringLiteral("devto"), QStringLiteral("1"));
        addUser(QStringLiteral("carol"), QStringLiteral("p"), QStringLiteral("devto"), QStringLiteral("1"));
        CacheWebUser::SaveCache(QStringLiteral("ghost"), QStringLiteral("alice"), QStringLiteral("cookie-a"));
        CacheWebUser::SaveCache(QStringLiteral("devto"), QStringLiteral("bob"), QStringLiteral("token-b"));
        CacheWebUser::SaveCache(QStringLiteral("devto"), QStringLiteral("carol"), QStringLiteral("token-c"));
        UserControl_Users page;
        page.GetRun();
        // Selects alice, ghosted and bob. Carol is left out and shares bob's site type, which
        // shows that clearing goes by account and not by whole type.
        page.listView1->selectRows({ 0, 1, 2 });
        page.button_DelCookie->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        CacheWebUser::Reload(); // read back from the file
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("ghost"), QStringLiteral("alice")), QString());
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("bob")), QString());
        QCOMPARE(CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("carol")), QStringLiteral("token-c"));
        // Only the cached logins go; the four accounts themselves remain stored.
        QCOMPARE(countUsers(), 4);

        Dialogs::clearShown();
        page.listView1->clearSelection();
        page.button_DelCookie->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included after it,
// as the last line does.
POSTLOOM_TEST(BulkCommandsTest)
#include "BulkCommandsTest.moc"
