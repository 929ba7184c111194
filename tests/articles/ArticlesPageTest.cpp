/*
 * Tests the article page together with its SQLite storage: groups and articles are inserted
 * directly, GetRun fills the filter and the list, and the menu commands are then triggered as an
 * operator would. Results are compared both in the list's columns and in the stored rows, because
 * the list holds no bodies and some commands reload it while others do not. A command that opens a
 * dialog blocks until that dialog closes, so the callback that operates it is registered before
 * the trigger. Messages are counted through the Dialogs record, which starts empty for each test.
 */
#include "ArticleTestSupport.h"

#include "articles/FormArticleEdit.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/HtmlEditor.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace ArticleTest;
using Harbek::ConfigFrm::Dialogs;

class ArticlesPageTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    // Covers what GetRun loads and how the filter narrows it, including rows whose group or text
    // is missing.
    void filterListsAllArticlesOrOneGroup()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addGroup(QStringLiteral("账号组"), GlobalConfig::gtype::Users); // another kind: not offered
        const QString b = addGroup(QStringLiteral("生活"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QStringLiteral("t1"), a);
        addArticle(QStringLiteral("二"), QStringLiteral("<p>2</p>"), QStringLiteral("t2"), b);
        // No group has id 999, so the article belongs to none that exists. It must still be listed
        // under all groups, with the no-group text in its group column.
        addArticle(QStringLiteral("孤儿"), QStringLiteral("<p>3</p>"), QString(), QStringLiteral("999"));
        // Inserted by plain SQL to get real NULLs into title and content; they have to read back
        // as empty strings.
        exec(QStringLiteral("INSERT INTO articles (title, content, groupid) VALUES (NULL, NULL, %1)").arg(a));

        UserControl_Article page;
        page.GetRun();
        const QString labelA = GlobalConfig::MakeLabel(QStringLiteral("科技"), a);
        const QString labelB = GlobalConfig::MakeLabel(QStringLiteral("生活"), b);
        // The real groups stand between two fixed entries. The order matters to callers that
        // select by index: all groups is index 0.
        QCOMPARE(comboItems(page.ComboBox_Group),
            (QStringList {
                UserControl_Article::AllGroupsText(), labelA, labelB, UserControl_Article::ManageGroupsText() }));
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        // The map from id to label holds the article groups only, without the two fixed entries.
        QCOMPARE(page.GroupDt, (UserControl_Article::GroupMap { { a, labelA }, { b, labelB } }));
        QCOMPARE(column(page, 1), (QStringList { "一", "二", "孤儿", "" }));
        QCOMPARE(bodies(page), (QStringList { "<p>1</p>", "<p>2</p>", "<p>3</p>", "" }));
        QCOMPARE(column(page, 2), (QStringList { "t1", "t2", "", "" }));
        QCOMPARE(column(page, 3), (QStringList { labelA, labelB, UserControl_Article::NoGroupText(), labelA }));

        choose(page.ComboBox_Group, labelB);
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("二") });
        choose(page.ComboBox_Group, UserControl_Article::AllGroupsText());
        QCOMPARE(ListReader::rows(page.listView1->model()), 4);

        // Selecting the tab again starts afresh: the filter shows nothing, the list everything.
        choose(page.ComboBox_Group, labelA);
        page.GetRun();
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        QCOMPARE(ListReader::rows(page.listView1->model()), 4);
    }

    // Both rows mean that no particular group is chosen, so a new article would have nowhere to
    // go: -1 is the state after GetRun, 0 the all-groups entry.
    void addWithoutAGroupWarnsAndOpensNoEditor_data()
    {
        QTest::addColumn<int>("filterIndex");
        QTest::newRow("nothing chosen") << -1;
        QTest::newRow("all-groups entry") << 0;
    }
    void addWithoutAGroupWarnsAndOpensNoEditor()
    {
        QFETCH(int, filterIndex);
        TempDataFolder folder;
        addGroup(QStringLiteral("科技"));
        UserControl_Article page;
        page.GetRun();
        page.ComboBox_Group->setCurrentIndex(filterIndex);
        // opensModal queues a zero timer that fires only if the command enters an event loop, as a
        // modal dialog does. If the trigger simply returns, the timer is dropped with its scope
        // object and the answer stays false.
        QVERIFY(!opensModal<FormArticleEdit>([&] { page.添加文章ToolStripMenuItem->trigger(); }));
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
        QCOMPARE(count(), 0);
    }

    // An article is added under a filter and must appear at the end of that filtered list, under
    // the id the database gave it. The ids 1 and 2 go to the two seeded articles, so the new one
    // is 3, while article 2 belongs to the other group and stays hidden.
    void addAppendsTheRowWithTheYieldedAidAndTheBodyUnchanged()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        const QString b = addGroup(QStringLiteral("生活"));
        addArticle(QStringLiteral("旧"), QStringLiteral("<p>old</p>"), QString(), a);
        addArticle(QStringLiteral("别组"), QStringLiteral("<p>b</p>"), QString(), b);
        UserControl_Article page;
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("科技"), a));

        // Entities, both kinds of quotes and a line break would expose any escaping or normalising
        // on the way through the editor and the SQL statement.
        const QString body = QStringLiteral("<p>价格 &amp; 'x' \"y\" &nbsp;<b>粗</b></p>\n<p>第二段</p>");
        whenModalShown<FormArticleEdit>([&](FormArticleEdit *d) {
            d->htmlEditor1->setText(body);
            d->保存文章SToolStripMenuItem->trigger(); // empty title and tags are accepted
        });
        page.添加文章ToolStripMenuItem->trigger();

        QCOMPARE(column(page, 0), (QStringList { "1", "3" })); // after aid 1, with the aid the insert yielded
        QCOMPARE(column(page, 1), (QStringList { "旧", "" }));
        // The helper fetches this body from the database by the listed id, so it checks the id in
        // the row as well as the stored text.
        QCOMPARE(bodies(page).last(), body);
        QCOMPARE(column(page, 3).last(), GlobalConfig::MakeLabel(QStringLiteral("科技"), a));
        QCOMPARE(stored(QStringLiteral("content"), QStringLiteral("3")), body);
        QCOMPARE(stored(QStringLiteral("groupid"), QStringLiteral("3")), a);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
    }

    // Makes the statement behind a save fail in two ways, for insert and for update, by means of
    // SQLite triggers. RAISE(IGNORE) skips the row without an error, so the page has to notice the
    // missing id or the zero row count itself, and reports with the Error icon. RAISE(ABORT)
    // raises an error, whose text must appear in a Warning.
    void failedStatementsLeaveTheListAsItWas_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("says");
        const QString ignoreInsert
            = QStringLiteral("CREATE TRIGGER fault BEFORE INSERT ON articles BEGIN SELECT RAISE(IGNORE); END");
        const QString abortInsert = QStringLiteral(
            "CREATE TRIGGER fault BEFORE INSERT ON articles BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        const QString abortUpdate = QStringLiteral(
            "CREATE TRIGGER fault BEFORE UPDATE ON articles BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        QTest::newRow("insert yields no aid") << false << ignoreInsert << int(Dialogs::Icon::Error) << QString();
        QTest::newRow("insert raises") << false << abortInsert << int(Dialogs::Icon::Warning)
                                       << QStringLiteral("refused by test");
        QTest::newRow("update changes no row")
            << true << QStringLiteral("CREATE TRIGGER fault BEFORE UPDATE ON articles BEGIN SELECT RAISE(IGNORE); END")
            << int(Dialogs::Icon::Error) << QString();
        QTest::newRow("update raises") << true << abortUpdate << int(Dialogs::Icon::Warning)
                                       << QStringLiteral("refused by test");
    }
    void failedStatementsLeaveTheListAsItWas()
    {
        QFETCH(bool, edit);
        QFETCH(QString, fault);
        QFETCH(int, icon);
        QFETCH(QString, says);
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addArticle(QStringLiteral("原题"), QStringLiteral("<p>原文</p>"), QStringLiteral("原标签"), a);
        UserControl_Article page;
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("科技"), a));
        const int before = ListReader::rows(page.listView1->model());
        // Installed after the article is stored, since an insert trigger created earlier would
        // have stopped the seeding too.
        exec(fault);

        // One callback serves both branches, because adding and editing open the same form.
        whenModalShown<FormArticleEdit>([](FormArticleEdit *d) {
            d->textBox1->setText(QStringLiteral("新题"));
            d->htmlEditor1->setText(QStringLiteral("<p>新文</p>"));
            d->保存文章SToolStripMenuItem->trigger();
        });
        if (edit) {
            page.listView1->selectRows({ 0 });
            page.编辑文章ToolStripMenuItem->trigger();
        } else {
            page.添加文章ToolStripMenuItem->trigger();
        }
        // Title, body and row count must all be as before; the body is read from the database, so
        // a partly stored change would show here.
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("原题") });
        QCOMPARE(bodies(page), QStringList { QStringLiteral("<p>原文</p>") });
        QCOMPARE(ListReader::rows(page.listView1->model()), before);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(int(Dialogs::shown().last().icon), icon);
        // The rows that pass QString() ask for no particular wording, since contains is true for
        // an empty string.
        QVERIFY(Dialogs::shown().last().text.contains(says));
    }

    // With several rows selected, one article is edited: the one highest in the list, whatever
    // order the rows were selected in.
    void editChangesTheTopmostSelectedRowAndKeepsItsGroup()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QStringLiteral("t1"), a);
        addArticle(QStringLiteral("二"), QStringLiteral("<p>2</p>"), QStringLiteral("t2"), a);
        addArticle(QStringLiteral("三"), QStringLiteral("<p>3</p>"), QStringLiteral("t3"), a);
        UserControl_Article page;
        page.GetRun();
        // Row 0 comes last in this call and is still the one to be edited.
        page.listView1->selectRows({ 2, 1, 0 });
        // The list holds no copy: the editor opens with what is stored now.
        exec(QStringLiteral("UPDATE articles SET title = '库里的题' WHERE aid = 1"));
        const QString body = QStringLiteral("<h1>新</h1><p>a &lt; b &amp; c</p>");
        whenModalShown<FormArticleEdit>([&](FormArticleEdit *d) {
            QCOMPARE(d->textBox1->text(), QStringLiteral("库里的题"));
            QCOMPARE(d->textBox2->text(), QStringLiteral("t1"));
            QCOMPARE(d->htmlEditor1->Text(), QStringLiteral("<p>1</p>"));
            d->textBox1->setText(QStringLiteral("一改"));
            // Clearing a field has to be stored as a change; the former tag t1 must not survive.
            d->textBox2->setText(QString());
            d->htmlEditor1->setText(body);
            d->保存文章SToolStripMenuItem->trigger();
        });
        page.编辑文章ToolStripMenuItem->trigger();

        QCOMPARE(column(page, 1), (QStringList { "一改", "二", "三" }));
        QCOMPARE(column(page, 2), (QStringList { "", "t2", "t3" }));
        QCOMPARE(bodies(page), (QStringList { body, "<p>2</p>", "<p>3</p>" }));
        // The edit changes title, tags and body, and the group label must come out as it was.
        QCOMPARE(column(page, 3).first(), GlobalConfig::MakeLabel(QStringLiteral("科技"), a));
        QCOMPARE(stored(QStringLiteral("title"), QStringLiteral("1")), QStringLiteral("一改"));
        QCOMPARE(stored(QStringLiteral("content"), QStringLiteral("1")), body);
        QCOMPARE(stored(QStringLiteral("tags"), QStringLiteral("1")), QString());
        // This row was selected as well but is not the topmost, so it must be untouched.
        QCOMPARE(stored(QStringLiteral("title"), QStringLiteral("2")), QStringLiteral("二"));
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
    }

    void leavingTheEditorStoresNothing_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("exit command") << true;
        QTest::newRow("close box, opened by a double click") << false;
    }
    // Changes are typed and then discarded, with the editor opened once by the menu command and
    // once by a double click; neither the list nor the table may change.
    void leavingTheEditorStoresNothing()
    {
        QFETCH(bool, byExit);
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        UserControl_Article page;
        page.GetRun();
        page.listView1->selectRows({ 0 });
        page.show();
        // The simulated clicks need a laid-out, visible list, because the position to click comes
        // from visualRect.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        bool opened = false;
        // Asked whether to save the changes, the operator answers 不保存.
        Dialogs::setNextAnswer(QMessageBox::Discard);
        whenModalShown<FormArticleEdit>([byExit, &opened](FormArticleEdit *d) {
            opened = true;
            d->textBox1->setText(QStringLiteral("改了"));
            d->htmlEditor1->setText(QStringLiteral("<p>改了</p>"));
            if (byExit)
                d->退出返回CToolStripMenuItem->trigger();
            else
                d->close();
        });
        if (byExit) {
            page.编辑文章ToolStripMenuItem->trigger();
        } else {
            // Drops the selection made above, so that the row to edit comes from the clicks alone.
            page.listView1->clearSelection();
            const QRect cell = page.listView1->visualRect(page.listView1->model()->index(0, 1));
            // QTest's first double click after a show counts as a single press; click once first.
            QTest::mouseClick(page.listView1->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(page.listView1->viewport(), Qt::LeftButton, {}, cell.center());
        }
        // Without this check the unchanged title below would also hold if the editor had never
        // opened.
        QVERIFY(opened);
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("一") });
        QCOMPARE(stored(QStringLiteral("title"), QStringLiteral("1")), QStringLiteral("一"));
        // Only the question about the changes, no message of the page.
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Question);
    }

    // Rows 5, 0, 4, 2 and 1 are the articles 6, 1, 5, 3 and 2, so article 4 is the one that
    // remains. Article 3 is deleted from the table beforehand, which shows that a selected row
    // already gone neither stops the others nor raises a message.
    void deleteRemovesTheSelectionWithoutAQuestion()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        for (int i = 1; i <= 6; ++i)
            addArticle(QString::number(i), QStringLiteral("<p>x</p>"), QString(), a);
        exec(QStringLiteral("CREATE TABLE deleted_log (n INTEGER PRIMARY KEY, aid INTEGER)"));
        // The trigger runs once per row really deleted, so the log tells which articles the
        // command removed and not merely which it was asked to remove.
        exec(QStringLiteral("CREATE TRIGGER log_delete AFTER DELETE ON articles BEGIN INSERT INTO deleted_log (aid) "
                            "VALUES (OLD.aid); END"));
        UserControl_Article page;
        // Created before the page loads, so the tester follows the model through both the first
        // fill and the reload, and reports inconsistent model signals as test failures.
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        exec(QStringLiteral("DELETE FROM articles WHERE aid = 3")); // behind the page: its delete changes nothing
        // The direct delete just above was logged too; clearing the log leaves only what the
        // page's own command does.
        exec(QStringLiteral("DELETE FROM deleted_log"));
        page.listView1->selectRows({ 5, 0, 4, 2, 1 });
        page.删除文章ToolStripMenuItem->trigger();

        // One statement over the selection, then the list as stored.
        QCOMPARE(column(page, 0), (QStringList { "4" }));
        QVERIFY(Dialogs::shown().isEmpty());
        const Harbek::Helper::DataSet log = Harbek::Helper::SQLiteHelper::ExecuteDataSet(
            GlobalConfig::dbConn, QStringLiteral("SELECT aid FROM deleted_log ORDER BY n"));
        QStringList order;
        for (const auto &row : log.Tables.first().Rows)
            order << row[QStringLiteral("aid")];
        // One statement may visit its rows in any order, so the ids are sorted before they are
        // compared.
        order.sort();
        QCOMPARE(order, (QStringList { "1", "2", "5", "6" }));

        // With nothing selected the same command only informs, and that message is the first one
        // in this test.
        page.listView1->clearSelection();
        page.删除文章ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
    }

    void commandsOverNoSelectionOnlyInform_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("edit") << 0;
        QTest::newRow("move") << 1;
    }
    void commandsOverNoSelectionOnlyInform()
    {
        QFETCH(int, command);
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        UserControl_Article page;
        page.GetRun();
        QAction *action = command == 0 ? page.编辑文章ToolStripMenuItem : page.转移分组ToolStripMenuItem1;
        // With QDialog as the type, a dialog of any class derived from it counts as opened, so one
        // check serves both commands.
        QVERIFY(!opensModal<QDialog>([&] { action->trigger(); }));
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
    }

    // Articles 3 and 1 leave the filtered group, so the reloaded list shows only article 2. Had
    // the page reloaded without its filter, all three would be listed.
    void moveReloadsUnderTheCurrentFilter()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        const QString b = addGroup(QStringLiteral("生活"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        addArticle(QStringLiteral("二"), QStringLiteral("<p>2</p>"), QString(), a);
        addArticle(QStringLiteral("三"), QStringLiteral("<p>3</p>"), QString(), a);
        UserControl_Article page;
        page.GetRun();
        const QString labelA = GlobalConfig::MakeLabel(QStringLiteral("科技"), a);
        const QString labelB = GlobalConfig::MakeLabel(QStringLiteral("生活"), b);
        choose(page.ComboBox_Group, labelA);
        page.listView1->selectRows({ 2, 0 });
        whenModalShown<Harbek::ConfigFrm::FrmSelectComBox>([&](Harbek::ConfigFrm::FrmSelectComBox *d) {
            // The choice of target offers the real groups alone; the all-groups and manage entries
            // of the page's filter would be no place to move to.
            QCOMPARE(comboItems(d->comBox), (QStringList { labelA, labelB }));
            d->comBox->setCurrentIndex(1);
            d->button_Ok->click();
        });
        page.转移分组ToolStripMenuItem1->trigger();

        QCOMPARE(column(page, 1), QStringList { QStringLiteral("二") });
        QCOMPARE(count(QStringLiteral("groupid = %1").arg(b)), 2);
        QVERIFY(Dialogs::shown().isEmpty());
        choose(page.ComboBox_Group, UserControl_Article::AllGroupsText());
        // Under all groups the rows keep their id order, so the labels read moved, unmoved, moved.
        QCOMPARE(column(page, 3), (QStringList { labelB, labelA, labelB }));
    }

    // An accepted dialog without a group brings one message, a cancelled one brings none; in both
    // cases the article stays in its group.
    void moveWithoutATargetMovesNothing_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("messages");
        QTest::newRow("Yes without a group") << true << 1;
        QTest::newRow("cancelled") << false << 0;
    }
    void moveWithoutATargetMovesNothing()
    {
        QFETCH(bool, accept);
        QFETCH(int, messages);
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addGroup(QStringLiteral("生活"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        UserControl_Article page;
        page.GetRun();
        page.listView1->selectRows({ 0 });
        whenModalShown<Harbek::ConfigFrm::FrmSelectComBox>([accept](Harbek::ConfigFrm::FrmSelectComBox *d) {
            if (accept) {
                // Empties the result and ends the dialog with Yes directly instead of through its
                // OK button, so the page itself has to handle an accepted dialog that names no
                // group.
                d->resultData.clear();
                d->done(Harbek::ConfigFrm::Yes);
            } else {
                d->button_Cancel->click();
            }
        });
        page.转移分组ToolStripMenuItem1->trigger();
        QCOMPARE(count(QStringLiteral("groupid = %1").arg(a)), 1);
        QCOMPARE(Dialogs::shown().size(), messages);
        if (messages > 0)
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
        QCOMPARE(page.listView1->selectedRows(), QList<int> { 0 }); // no reload either
    }

    // Choosing the manage entry opens the group manager. Afterwards the filter has to show the
    // groups as now stored, while the rows already listed keep their labels.
    void groupManagerRefillsTheFilterAndKeepsTheRows()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        UserControl_Article page;
        page.GetRun();
        const QString oldLabel = GlobalConfig::MakeLabel(QStringLiteral("科技"), a);
        whenModalShown<FormGroup>([&](FormGroup *d) {
            d->textBox1->setText(QStringLiteral("新组"));
            d->button1->click();
            // Renames the first group behind the open manager, so the new name can reach the
            // filter only by reading the table again.
            exec(QStringLiteral("UPDATE groups SET gname = '改名' WHERE groupid = %1").arg(a));
            d->close();
        });
        choose(page.ComboBox_Group, UserControl_Article::ManageGroupsText());
        // The manager ran modally inside the choice; the filter is refilled once it closed.
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        // The added group received id 2, as the first one holds 1; the renamed group keeps its id
        // and changes only its label.
        QCOMPARE(page.GroupDt,
            (UserControl_Article::GroupMap { { a, GlobalConfig::MakeLabel(QStringLiteral("改名"), a) },
                { QStringLiteral("2"), GlobalConfig::MakeLabel(QStringLiteral("新组"), QStringLiteral("2")) } }));
        QCOMPARE(page.ComboBox_Group->count(), 4);
        QCOMPARE(column(page, 3), QStringList { oldLabel }); // not reloaded: the former name stays
    }

    // Records come back in list order and with the content stored at the moment of asking, so a
    // change made after the page was loaded is included.
    void selectDataFollowsListOrderAndReadsTheStoredArticles()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        for (int i = 1; i <= 6; ++i)
            addArticle(
                QStringLiteral("题%1").arg(i), QStringLiteral("<p>%1</p>").arg(i), QStringLiteral("签%1").arg(i), a);
        UserControl_Article page;
        page.GetRun();
        QVERIFY(page.GetSelectData().isEmpty());
        // The records are read as stored when they are asked for (the list holds no bodies).
        exec(QStringLiteral("UPDATE articles SET title = 'db', content = 'db' WHERE aid = 5"));
        // Rows 4 and 1 are the articles 5 and 2; the result starts with 2. Only article 5 was
        // altered in the table, so the two records also tell old text from new.
        page.listView1->selectRows({ 4, 1 });
        const QList<Harbek::WebSubmit::WebDataParam> records = page.GetSelectData();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).DataId, QStringLiteral("2"));
        QCOMPARE(records.at(0).DataTile, QStringLiteral("题2"));
        QCOMPARE(records.at(0).DataContent, QStringLiteral("<p>2</p>"));
        QCOMPARE(records.at(0).DataTags, QStringLiteral("签2"));
        QCOMPARE(records.at(1).DataId, QStringLiteral("5"));
        QCOMPARE(records.at(1).DataTile, QStringLiteral("db"));
        QCOMPARE(records.at(1).DataContent, QStringLiteral("db"));

        page.全部选中ToolStripMenuItem->trigger();
        QCOMPARE(page.GetSelectData().size(), 6);
        // Collecting the records only reads, so all six articles must still be stored.
        QCOMPARE(count(), 6);
    }

    // The import entry carries a submenu, and triggering the entry itself must start no import.
    void importMenuItselfRunsNothing()
    {
        TempDataFolder folder;
        UserControl_Article page;
        page.GetRun();
        QVERIFY(page.导入文章ToolStripMenuItem->menu<QMenu *>() != nullptr);
        // The text import has to sit inside that submenu, where the operator can reach it.
        QVERIFY(page.导入文章ToolStripMenuItem->menu<QMenu *>()->actions().contains(page.导入TXT文档ToolStripMenuItem));
        page.导入文章ToolStripMenuItem->trigger();
        QVERIFY(Dialogs::shown().isEmpty()); // the import itself would have warned: no group chosen
    }
};

POSTLOOM_TEST(ArticlesPageTest)
#include "ArticlesPageTest.moc"
