/*
 * Drives the keyword page through its widgets and menu actions, then checks the rows the list
 * shows, the messages recorded by Dialogs and, where storage matters, the words table read back
 * with SQL. Every test opens its own temporary data folder before it touches the database, seeds
 * groups and words, builds the page and calls GetRun to fill it. An action that opens a modal form
 * does not return until the form closes, so the handler that plays the user is registered with
 * whenModalShown before the action is triggered. The recorded messages are static and shared by
 * all tests, so init empties them each time.
 */
#include "groups/FormGroup.h"
#include "keywords/FormWordEdit.h"
#include "keywords/UserControl_Words.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

// Returns the scalar of the insert statement, the new group's id, as text, because the tests build
// labels from it and compare it with role data as strings.
QString addGroup(const QString &name, GlobalConfig::gtype kind = GlobalConfig::gtype::words)
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(kind) }).toString();
}

// Takes the group id as text, as addGroup returns it, and binds it as an integer. Nothing here
// checks that the group exists, which lets a test store a word under a missing one.
QString addWord(const QString &word, const QString &url, const QString &group)
{
    return SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertKeyword, { word, url, group.toLongLong() })
        .toString();
}

// In this list column 1 is the word, 2 the address and 3 the label of its group.
QStringList column(const UserControl_Words &page, int col)
{
    return ListReader::column(page.listView1->model(), col);
}

QStringList comboItems(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Picks an entry by its exact wording, so a test does not depend on positions. QVERIFY2 returns
// from this helper alone: with the entry missing, the test is marked as failed but the caller's
// next lines still run.
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

} // namespace

class KeywordsPageTest final : public QObject
{
    Q_OBJECT
private slots:
    // Nobody is there to close a message box, so the tests read the messages from Dialogs::shown()
    // instead.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Qt Test calls this before each test and each data row, so a count of shown messages refers
    // to that run alone.
    void init() { Dialogs::clearShown(); }

    void emptyTableStillOffersTheFilterEntries()
    {
        // Declared ahead of the page so that it is destroyed after it: locals go in reverse order,
        // and the page must not outlive the folder that holds its data.
        TempDataFolder folder;
        UserControl_Words page;
        page.GetRun();
        QCOMPARE(ListReader::rows(page.listView1->model()), 0);
        QCOMPARE(comboItems(page.ComboBox_Group),
            (QStringList { UserControl_Words::AllGroupsText(), UserControl_Words::ManageGroupsText() }));
        // Filling the box must not choose an entry: the last one opens the group manager, and the
        // first would count as a choice of all groups.
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
    }

    void allGroupsAndNoChoiceListEverything()
    {
        TempDataFolder folder;
        const QString g1 = addGroup(QStringLiteral("科技"));
        const QString g2 = addGroup(QStringLiteral("生活"));
        addGroup(QStringLiteral("账号组"), GlobalConfig::gtype::Users); // another kind: not offered
        addWord(QStringLiteral("手机"), QStringLiteral("https://a.example/"), g1);
        addWord(QStringLiteral("美食"), QStringLiteral("https://b.example/"), g2);
        // No group has the id 999, so this word can be listed only with the fallback label.
        addWord(QStringLiteral("孤儿"), QStringLiteral("https://c.example/"), QStringLiteral("999"));

        UserControl_Words page;
        // Attached before GetRun, so the first filling of the model is checked for consistent
        // signals and indexes as well as the later filter changes.
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        // Two keyword groups plus the two fixed entries make 4; the account group would make it 5.
        QCOMPARE(page.ComboBox_Group->count(), 4);
        QCOMPARE(column(page, 1), (QStringList { "手机", "美食", "孤儿" }));
        QCOMPARE(column(page, 3),
            (QStringList { GlobalConfig::MakeLabel("科技", g1), GlobalConfig::MakeLabel("生活", g2),
                UserControl_Words::NoGroupText() }));
        QCOMPARE(ListReader::cell(page.listView1->model(), 2, 3, Qt::UserRole).toString(),
            QString()); // fallback carries empty text

        // The filter leaves out both the word of the other group and the orphan; choosing all
        // groups afterwards brings back all three rows.
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("生活"), g2));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("美食") });
        choose(page.ComboBox_Group, UserControl_Words::AllGroupsText());
        QCOMPARE(ListReader::rows(page.listView1->model()), 3);
    }

    // A word added from the page shows up at once even if the filter would hide it, so the user
    // sees the result of the action. The filter is applied to it only when the list is read again.
    void addUnderAnotherGroupsFilterAppendsUntilTheNextReload()
    {
        TempDataFolder folder;
        const QString g1 = addGroup(QStringLiteral("科技"));
        const QString g2 = addGroup(QStringLiteral("生活"));
        addWord(QStringLiteral("手机"), QStringLiteral("https://a.example/"), g1);
        UserControl_Words page;
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("科技"), g1));

        whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
            QCOMPARE(d->textBox2->text(), FormWordEdit::LinkPreset());
            // The group the page's filter shows is chosen to begin with.
            QCOMPARE(d->comboBox1->currentText(), GlobalConfig::MakeLabel(QStringLiteral("科技"), g1));
            // Quotes, a percent sign and, in the address, an apostrophe and an ampersand have to
            // arrive in the table unchanged.
            d->textBox1->setText(QStringLiteral("咖啡 \"特调\" 100%"));
            d->textBox2->setText(QStringLiteral("https://b.example/?q='x'&y=1"));
            // Index 1 is the second group, 生活, while the page is filtered to 科技 at index 0.
            d->comboBox1->setCurrentIndex(1);
            d->button1->click();
        });
        page.添加关键词ToolStripMenuItem->trigger();
        QCOMPARE(column(page, 1), (QStringList { "手机", "咖啡 \"特调\" 100%" }));
        // The display text is a label; the user role carries the bare group id, here g2.
        QCOMPARE(ListReader::cell(page.listView1->model(), 1, 3, Qt::UserRole).toString(), g2);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
        QCOMPARE(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
                     QStringLiteral("SELECT url FROM words WHERE word = ?"), { QStringLiteral("咖啡 \"特调\" 100%") })
                     .toString(),
            QStringLiteral("https://b.example/?q='x'&y=1"));

        // The filter still stands on g1, so the word stored under g2 drops out and only 手机 is
        // left.
        page.loadData();
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("手机") });
    }

    // The editor's group choice offers the group manager, as the account editor's does: a
    // single group added there is chosen, and the page's filter learns of it at once.
    void theEditorsGroupChoiceOpensTheGroupManager()
    {
        TempDataFolder folder;
        const QString g1 = addGroup(QStringLiteral("科技"));
        UserControl_Words page;
        page.GetRun();
        // Filled inside the handler and read after the trigger returns, so it has to outlive the
        // lambda that captures it by reference.
        QString added;
        whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
            QCOMPARE(d->comboBox1->currentIndex(), -1); // the filter shows no group
            QCOMPARE(d->comboBox1->itemText(d->comboBox1->count() - 1), UserControl_Words::ManageGroupsText());
            d->textBox1->setText(QStringLiteral("词"));
            d->textBox2->setText(QStringLiteral("https://a.example/"));
            // This inner handler must be in place before the manager entry is chosen below, since
            // that choice opens the manager and comes back only after it has closed.
            whenModalShown<FormGroup>([&](FormGroup *g) {
                g->textBox1->setText(QStringLiteral("新组"));
                g->button1->click();
                g->close();
            });
            d->comboBox1->setCurrentIndex(d->comboBox1->count() - 1);
            // The manager hands no id to the test, so the highest groupid is taken as the one just
            // added.
            added = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT max(groupid) FROM groups"))
                        .toString();
            QCOMPARE(d->comboBox1->currentText(), GlobalConfig::MakeLabel(QStringLiteral("新组"), added));
            // The two groups and the manager entry; the editor has no entry for all groups, unlike
            // the page's filter.
            QCOMPARE(d->comboBox1->count(), 3);
            d->button1->click();
        });
        page.添加关键词ToolStripMenuItem->trigger();
        // Shows that the highest id belongs to a new group, without which the checks below could
        // pass with the word filed under 科技.
        QVERIFY(added != g1);
        QCOMPARE(ListReader::cell(page.listView1->model(), 0, 3, Qt::UserRole).toString(), added);
        QVERIFY(comboItems(page.ComboBox_Group).contains(GlobalConfig::MakeLabel(QStringLiteral("新组"), added)));
    }

    void deleteRemovesTheSelectionAndListsWhatIsLeft()
    {
        TempDataFolder folder;
        const QString g = addGroup(QStringLiteral("科技"));
        addWord(QStringLiteral("一"), QString(), g);
        // The id is kept so that this one record can be removed while the page still lists it.
        const QString stale = addWord(QStringLiteral("二"), QString(), g);
        addWord(QStringLiteral("三"), QString(), g);
        UserControl_Words page;
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        // Gone from the database behind the page's back: its delete changes nothing.
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::DeleteKeyword, { stale.toLongLong() });
        // The page has not been reloaded, so it still has three rows, and the middle one no longer
        // has a record.
        page.listView1->selectRows({ 0, 1, 2 });
        page.删除选中ToolStripMenuItem->trigger();
        // One statement over the selection, then the list as stored: nothing is left.
        QCOMPARE(column(page, 1), QStringList());
        QVERIFY(Dialogs::shown().isEmpty()); // no question asked
        QCOMPARE(
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM words")).toInt(), 0);

        // With nothing selected the same action deletes nothing and gives one information message.
        page.listView1->clearSelection();
        page.删除选中ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
    }

    void editChangesOnlyTheFirstSelectedRow()
    {
        TempDataFolder folder;
        const QString g1 = addGroup(QStringLiteral("科技"));
        const QString g2 = addGroup(QStringLiteral("生活"));
        addWord(QStringLiteral("一"), QStringLiteral("https://u1.example/"), g1);
        addWord(QStringLiteral("二"), QStringLiteral("https://u2.example/"), g1);
        addWord(QStringLiteral("三"), QStringLiteral("https://u3.example/"), g1);
        UserControl_Words page;
        page.GetRun();
        // The rows are given in the order 2, 1, yet the editor must open on 二 in row 1: the first
        // row is the topmost one, not the one named first.
        page.listView1->selectRows({ 2, 1 });
        whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
            QCOMPARE(d->textBox1->text(), QStringLiteral("二"));
            QCOMPARE(d->comboBox1->currentText(), GlobalConfig::MakeLabel(QStringLiteral("科技"), g1));
            d->textBox1->setText(QStringLiteral("二改"));
            d->comboBox1->setCurrentIndex(1);
            d->button1->click();
        });
        page.编辑选中ToolStripMenuItem->trigger();
        QCOMPARE(column(page, 1), (QStringList { "一", "二改", "三" }));
        QCOMPARE(column(page, 3).at(1), GlobalConfig::MakeLabel(QStringLiteral("生活"), g2));
        // The check above could be met by a row changed only in the list; filling the page again
        // shows that the new word was stored and kept its place.
        page.GetRun();
        QCOMPARE(column(page, 1), (QStringList { "一", "二改", "三" }));
        // The addresses of all three records are as before, so the edit neither lost its own nor
        // touched the other selected row.
        QCOMPARE(
            column(page, 2), (QStringList { "https://u1.example/", "https://u2.example/", "https://u3.example/" }));
    }

    // The group is required, the word is not. The first click has a word but no group and is
    // refused; the second has a group but no word and is accepted.
    void editorWithoutAGroupStaysOpenAndEmptyAnchorIsStored()
    {
        TempDataFolder folder;
        const QString g = addGroup(QStringLiteral("科技"));
        UserControl_Words page;
        page.GetRun();
        whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
            d->textBox1->setText(QStringLiteral("无分组"));
            d->button1->click();
            // The refusal leaves the form open, so the same form can be corrected and confirmed
            // again.
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("分组")));
            d->textBox1->clear();
            d->comboBox1->setCurrentIndex(0);
            d->button1->click();
        });
        page.添加关键词ToolStripMenuItem->trigger();
        QCOMPARE(column(page, 1), QStringList { QString() });
        // In SQL a NULL does not equal '', so a count of 1 shows that the cleared word was stored
        // as an empty text.
        QCOMPARE(SQLiteHelper::ExecuteScalar(
                     GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM words WHERE word = ''"))
                     .toInt(),
            1);
        QCOMPARE(column(page, 3), QStringList { GlobalConfig::MakeLabel(QStringLiteral("科技"), g) });
    }

    // The link goes into every post: the editor keeps only a web address (or none).
    void editorAcceptsOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("stored"); // empty with refused: the editor stays open
        QTest::addColumn<bool>("refused");
        // Spaces at both ends are trimmed before the address is stored.
        QTest::newRow("https") << QStringLiteral(" https://a.example/x?y=1 ")
                               << QStringLiteral("https://a.example/x?y=1") << false;
        QTest::newRow("http") << QStringLiteral("http://a.example/") << QStringLiteral("http://a.example/") << false;
        QTest::newRow("empty") << QString() << QString() << false;
        // The bare preset counts as no address: it is accepted and stored as empty, although it
        // has no host either.
        QTest::newRow("the preset left alone") << QStringLiteral("https://") << QString() << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString() << true;
        QTest::newRow("JavaScript with a line break") << QStringLiteral("java\nscript:alert(1)") << QString() << true;
        QTest::newRow("data") << QStringLiteral("data:text/html,<script>alert(1)</script>") << QString() << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString() << true;
        QTest::newRow("relative") << QStringLiteral("/path") << QString() << true;
        // Three slashes leave the host empty, so the right scheme alone is not enough.
        QTest::newRow("no host") << QStringLiteral("https:///x") << QString() << true;
        // Trimming reaches only the ends; a space within the address is refused.
        QTest::newRow("space inside") << QStringLiteral("https://a.example/ x") << QString() << true;
    }
    void editorAcceptsOnlyWebAddresses()
    {
        QFETCH(QString, link);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        TempDataFolder folder;
        addGroup(QStringLiteral("科技"));
        UserControl_Words page;
        page.GetRun();
        // Carried out of the handler and compared after the trigger, because a failed check inside
        // the lambda would leave only the lambda.
        bool stayedOpen = false;
        whenModalShown<FormWordEdit>([&](FormWordEdit *d) {
            d->textBox1->setText(QStringLiteral("词"));
            d->textBox2->setText(link);
            d->comboBox1->setCurrentIndex(0);
            d->button1->click();
            stayedOpen = d->isVisible();
            // A refused form has to be dismissed here, or the trigger below would not return.
            if (stayedOpen)
                d->reject();
        });
        page.添加关键词ToolStripMenuItem->trigger();
        QCOMPARE(stayedOpen, refused);
        const int rows
            = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM words")).toInt();
        QCOMPARE(rows, refused ? 0 : 1);
        if (refused) {
            QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral("http")));
            // A refusal stored no row, so there is no address to compare.
            return;
        }
        QCOMPARE(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT url FROM words")).toString(),
            stored);
    }

    void closingTheEditorAddsNothing()
    {
        TempDataFolder folder;
        addGroup(QStringLiteral("科技"));
        UserControl_Words page;
        page.GetRun();
        whenModalShown<FormWordEdit>([](FormWordEdit *d) {
            d->textBox1->setText(QStringLiteral("x"));
            d->comboBox1->setCurrentIndex(0);
            // The form is filled in well enough to be accepted, so only the way it is closed
            // decides that nothing is added.
            d->close();
        });
        page.添加关键词ToolStripMenuItem->trigger();
        QCOMPARE(ListReader::rows(page.listView1->model()), 0);
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void afterTheGroupManagerClosesTheFilterIsRefilledAndTheListKept()
    {
        TempDataFolder folder;
        const QString g = addGroup(QStringLiteral("科技"));
        addWord(QStringLiteral("一"), QString(), g);
        UserControl_Words page;
        page.GetRun();
        whenModalShown<FormGroup>([](FormGroup *d) {
            // Written straight to the database while the manager is open, so the page can learn of
            // it only by reading the groups again after the form closes.
            addGroup(QStringLiteral("新组"));
            d->close();
        });
        choose(page.ComboBox_Group, UserControl_Words::ManageGroupsText());
        // All groups, 科技, 新组 and the manager entry make 4. The check polls, as the box may be
        // refilled only after the choice has returned.
        QTRY_COMPARE(page.ComboBox_Group->count(), 4);
        // The manager entry does not stay chosen, so it can be picked again and is not taken for a
        // filter.
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("一") });
        // GroupDt has one row per group and leaves out the two fixed entries of the box.
        QCOMPARE(page.GroupDt.size(), 2);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated .moc has to be included after it.
POSTLOOM_TEST(KeywordsPageTest)
#include "KeywordsPageTest.moc"
