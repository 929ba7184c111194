#include "AccountsTestSupport.h"

#include "accounts/FormUserEdit.h"
#include "articles/FormSelectArticle.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sending/ThreadRun.h"
#include "support/InstalledJobs.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <condition_variable>
#include <mutex>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;

namespace {

// A send job that only waits to be stopped.
SendJobResult idleJob(const std::stop_token &stop, const SendJobRequest &, SendJobController &)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
    SendJobResult result;
    result.stopped = true;
    return result;
}

} // namespace

class AccountsPageTest final : public QObject
{
    Q_OBJECT
    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init()
    {
        Dialogs::clearShown();
        m_jobs = std::make_unique<InstalledJobs>();
    }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
    }

    void getRunFillsBothFiltersAndListsEveryAccountWithItsCarriedValues()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("主力"));
        addGroup(QStringLiteral("文章组"), GlobalConfig::gtype::Articles); // another kind: not offered
        const QString g2 = addGroup(QStringLiteral("备用"));
        addUser(QStringLiteral("alice"), QStringLiteral("pa ss"), QStringLiteral("ghost"), g1);
        addUser(QStringLiteral("bob"), QString(), QStringLiteral("retired_site"), g2);
        addUserWithBrokenPassword(QStringLiteral("carol"), QStringLiteral("devto"), QStringLiteral("999"));

        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        QCOMPARE(comboItems(page.ComboBox_Group),
            (QStringList { UserControl_Users::AllGroupsText(), GlobalConfig::MakeLabel(QStringLiteral("主力"), g1),
                GlobalConfig::MakeLabel(QStringLiteral("备用"), g2), UserControl_Users::ManageGroupsText() }));
        QStringList types { UserControl_Users::AllWebTypesText() };
        for (const SiteTypeTable::Entry &entry : GlobalConfig::WebTypes)
            types << GlobalConfig::MakeLabel(entry.name, entry.key);
        QCOMPARE(comboItems(page.ComboBox_WebType), types);
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        QCOMPARE(page.ComboBox_WebType->currentIndex(), -1);
        QCOMPARE(GlobalConfig::Group_Users.size(), 2);

        QCOMPARE(column(page, 1), (QStringList { "alice", "bob", "carol" }));
        QCOMPARE(column(page, 2), (QStringList { "Ghost", UserControl_Users::NoWebTypeText(), "DEV Community" }));
        QCOMPARE(column(page, 3),
            (QStringList { GlobalConfig::MakeLabel(QStringLiteral("主力"), g1),
                GlobalConfig::MakeLabel(QStringLiteral("备用"), g2), UserControl_Users::NoGroupText() }));
        // The list carries no password at all, not even behind a cell.
        QCOMPARE(column(page, 1, Qt::UserRole), (QStringList { QString(), QString(), QString() }));
        QVERIFY(!cell(page, 0, 1, Qt::UserRole).isValid());
        QCOMPARE(cell(page, 0, 2, Qt::UserRole).toString(), QStringLiteral("ghost"));
        QVERIFY(!cell(page, 1, 2, Qt::UserRole).isValid());
        QCOMPARE(cell(page, 0, 3, Qt::UserRole).toString(), g1);
        QCOMPARE(cell(page, 2, 3, Qt::UserRole), QVariant(QString()));
        // No password appears in any shown text.
        for (int c = 0; c < 4; ++c)
            for (const QString &text : column(page, c))
                QVERIFY(!text.contains(QStringLiteral("pa ss")));
    }

    void filtersCombine_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("names");
        // Group names stand for their labels, "*" for the filter's fixed entry, "" for no choice.
        QTest::newRow("no choice") << ""
                                   << "" << QStringList { "a1", "a2", "a3", "a4" };
        QTest::newRow("a group, every type") << "一组"
                                             << "" << QStringList { "a1", "a2" };
        QTest::newRow("a group and a type") << "一组"
                                            << "ghost" << QStringList { "a1" };
        QTest::newRow("all groups, a type") << "*"
                                            << "ghost" << QStringList { "a1", "a3" };
        QTest::newRow("a group, all types") << "二组"
                                            << "*" << QStringList { "a3", "a4" };
        QTest::newRow("a type no account has") << "*"
                                               << "qiita" << QStringList {};
    }
    void filtersCombine()
    {
        QFETCH(QString, group);
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        addUser(QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        addUser(QStringLiteral("a2"), QStringLiteral("p"), QStringLiteral("devto"), g1);
        addUser(QStringLiteral("a3"), QStringLiteral("p"), QStringLiteral("ghost"), g2);
        addUser(QStringLiteral("a4"), QStringLiteral("p"), QStringLiteral("devto"), g2);
        UserControl_Users page;
        page.setJobController(&jobs());
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        // Start from the other filter's choice, so both orders of choosing are covered.
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("devto")));
        if (type.isEmpty())
            page.ComboBox_WebType->setCurrentIndex(0);
        if (group == QLatin1String("*"))
            choose(page.ComboBox_Group, UserControl_Users::AllGroupsText());
        else if (!group.isEmpty())
            choose(page.ComboBox_Group, GlobalConfig::MakeLabel(group, group == QStringLiteral("一组") ? g1 : g2));
        if (type == QLatin1String("*"))
            choose(page.ComboBox_WebType, UserControl_Users::AllWebTypesText());
        else if (!type.isEmpty())
            choose(page.ComboBox_WebType, webTypeLabel(type));
        QCOMPARE(column(page, 1), names);
    }

    // Back from the group manager the group filter holds the new groups; the choices stay as
    // the operator left them, matching the rows the list still shows.
    void manageGroupsRefillsTheGroupFilterAndKeepsChoicesAndRows()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        addUser(QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        addUser(QStringLiteral("a2"), QStringLiteral("p"), QStringLiteral("devto"), g1);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("ghost")));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("a1") });

        QString added;
        whenModalShown<FormGroup>([&](FormGroup *d) {
            added = addGroup(QStringLiteral("新组"));
            d->close();
        });
        choose(page.ComboBox_Group, UserControl_Users::ManageGroupsText());
        QTRY_COMPARE(page.ComboBox_Group->count(), 4);
        QVERIFY(comboItems(page.ComboBox_Group).contains(GlobalConfig::MakeLabel(QStringLiteral("新组"), added)));
        QCOMPARE(GlobalConfig::Group_Users.value(added), GlobalConfig::MakeLabel(QStringLiteral("新组"), added));
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        QCOMPARE(page.ComboBox_WebType->currentText(), webTypeLabel(QStringLiteral("ghost")));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("a1") }); // not reloaded

        // With a group chosen, the manager returns to it.
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        whenModalShown<FormGroup>([&](FormGroup *d) { d->close(); });
        choose(page.ComboBox_Group, UserControl_Users::ManageGroupsText());
        QTRY_COMPARE(page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("a1") });
    }

    // Groups added in a group manager opened elsewhere (the account editor) reach this
    // page's filter at once, and 刷新列表 refills it too; the chosen group stays chosen.
    void groupChangesElsewhereRefillTheFilter()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        FormGroup manager(GlobalConfig::gtype::Users);
        whenModalShown<FormGroup>([&](FormGroup *d) {
            d->textBox1->setText(QStringLiteral("二组"));
            d->button1->click();
            d->close();
        });
        execWithTimeout(manager);
        QCOMPARE(page.ComboBox_Group->count(), 4);
        QCOMPARE(page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));

        const QString g3 = addGroup(QStringLiteral("三组")); // behind the page's back
        page.button1->click();
        QVERIFY(comboItems(page.ComboBox_Group).contains(GlobalConfig::MakeLabel(QStringLiteral("三组"), g3)));
        QCOMPARE(page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
    }

    void aNewAccountGoesToTheEndWhateverTheFiltersShow()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        addUser(QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));

        // The group is created from inside the editor: offered there, not yet in the page's filter.
        QString created;
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            whenModalShown<FormGroup>([&](FormGroup *m) {
                created = addGroup(QStringLiteral("编辑器里建的组"));
                m->close();
            });
            d->ComboBox_Group->setCurrentIndex(d->ComboBox_Group->count() - 1);
            QTRY_VERIFY(!created.isEmpty());
            d->textBox1->setText(QStringLiteral("new@example.org"));
            d->textBox2->setText(QStringLiteral("s3cret ✓"));
            d->ComboBox_WebType->setCurrentIndex(d->ComboBox_WebType->findText(webTypeLabel(QStringLiteral("devto"))));
            d->ComboBox_Group->setCurrentIndex(
                d->ComboBox_Group->findText(GlobalConfig::MakeLabel(QStringLiteral("编辑器里建的组"), created)));
            d->button1->click();
        });
        page.button_Add->click();

        QCOMPARE(column(page, 1), (QStringList { "a1", "new@example.org" }));
        const QString id = cell(page, 1, 0).toString();
        QCOMPARE(id, scalar(QStringLiteral("SELECT max(userid) FROM users")).toString());
        QCOMPARE(cell(page, 1, 2).toString(), QStringLiteral("DEV Community"));
        QCOMPARE(cell(page, 1, 3).toString(), GlobalConfig::MakeLabel(QStringLiteral("编辑器里建的组"), created));
        QCOMPARE(cell(page, 1, 3, Qt::UserRole).toString(), created);
        QVERIFY(!comboItems(page.ComboBox_Group).contains(cell(page, 1, 3).toString()));
        QCOMPARE(page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        // Stored sealed, opened back unchanged.
        QVERIFY(scalar(QStringLiteral("SELECT userpass FROM users WHERE userid = ?"), { id.toLongLong() })
                    .toString()
                    .startsWith(Harbek::Helper::MySecurity::Marker()));
        QCOMPARE(storedPassword(id), QStringLiteral("s3cret ✓"));
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void editChangesTheTopmostSelectedRowAndClearsTheFilters()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        for (const char *name : { "a1", "a2", "a3", "a4" })
            addUser(QString::fromLatin1(name), QStringLiteral("pw-") + QString::fromLatin1(name),
                QStringLiteral("ghost"), g1);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("ghost")));
        page.listView1->selectRows({ 3, 1, 2 });
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            QCOMPARE(d->textBox1->text(), QStringLiteral("a2"));
            QCOMPARE(d->textBox2->text(), QStringLiteral("pw-a2"));
            QCOMPARE(d->ComboBox_WebType->currentText(), webTypeLabel(QStringLiteral("ghost")));
            QCOMPARE(d->ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
            d->textBox1->setText(QStringLiteral("a2-renamed"));
            d->textBox2->setText(QStringLiteral("new pw"));
            d->ComboBox_WebType->setCurrentIndex(d->ComboBox_WebType->findText(webTypeLabel(QStringLiteral("qiita"))));
            d->ComboBox_Group->setCurrentIndex(d->ComboBox_Group->findText(GlobalConfig::MakeLabel("二组", g2)));
            d->button1->click();
        });
        emit page.listView1->rowActivated(2);

        QCOMPARE(column(page, 1), (QStringList { "a1", "a2-renamed", "a3", "a4" }));
        QCOMPARE(column(page, 2).at(1), QStringLiteral("Qiita"));
        QCOMPARE(column(page, 3).at(1), GlobalConfig::MakeLabel(QStringLiteral("二组"), g2));
        const QString id = cell(page, 1, 0).toString();
        QCOMPARE(storedPassword(id), QStringLiteral("new pw"));
        QCOMPARE(
            scalar(QStringLiteral("SELECT webtype || '/' || groupid FROM users WHERE userid = ?"), { id.toLongLong() })
                .toString(),
            QStringLiteral("qiita/") + g2);
        QCOMPARE(storedPassword(cell(page, 2, 0).toString()), QStringLiteral("pw-a3"));
        QCOMPARE(page.ComboBox_Group->currentIndex(), -1);
        QCOMPARE(page.ComboBox_WebType->currentIndex(), -1);
    }

    void editOfAnAccountWithUnknownTypeAndGroupOpensWithNothingChosen()
    {
        Fixture f;
        addUserWithBrokenPassword(QStringLiteral("lost"), QStringLiteral("retired_site"), QStringLiteral("77"));
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        page.listView1->selectRows({ 0 });
        bool checked = false;
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            QCOMPARE(d->textBox1->text(), QStringLiteral("lost"));
            QCOMPARE(d->textBox2->text(), QString());
            QCOMPARE(d->ComboBox_WebType->currentIndex(), -1);
            QCOMPARE(d->ComboBox_Group->currentIndex(), -1);
            checked = true;
            d->close();
        });
        emit page.listView1->rowActivated(0);
        QVERIFY(checked);
        QCOMPARE(column(page, 2), QStringList { UserControl_Users::NoWebTypeText() });
    }

    void deleteAsksOnceAndGoesBottomUp_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("left");
        // Deleted in one go, then listed afresh: the record gone meanwhile is not shown either.
        QTest::newRow("yes") << true << QStringList { "c" };
        // Not reloaded: the record gone meanwhile shows as gone.
        QTest::newRow("no") << false << QStringList { "a", SqlListModel::GoneText(), "c", "d" };
    }
    void deleteAsksOnceAndGoesBottomUp()
    {
        QFETCH(bool, yes);
        QFETCH(QStringList, left);
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        addUser(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("ghost"), g);
        const QString stale = addUser(QStringLiteral("b"), QStringLiteral("p"), QStringLiteral("ghost"), g);
        addUser(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("ghost"), g);
        addUser(QStringLiteral("d"), QStringLiteral("p"), QStringLiteral("ghost"), g);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        // Gone behind the page's back: its delete changes nothing.
        Harbek::Helper::SQLiteHelper::ExecuteNonQuery(
            GlobalConfig::dbConn, Catalogue::DeleteAccount, { stale.toLongLong() });
        page.listView1->selectRows({ 0, 1, 3 });
        Dialogs::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        page.删除选中帐号ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Question);
        QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral(" 3 ")));
        QCOMPARE(column(page, 1), left);
        QCOMPARE(countUsers(), yes ? 1 : 3);

        Dialogs::clearShown();
        page.listView1->clearSelection();
        page.删除选中帐号ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
    }

    void selectAllMarksEveryRow()
    {
        Fixture f;
        for (int i = 0; i < 5; ++i)
            addUser(QStringLiteral("u%1").arg(i), QStringLiteral("p"), QStringLiteral("ghost"), QStringLiteral("1"));
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        page.全部选中ToolStripMenuItem->trigger();
        QCOMPARE(page.listView1->selectedRows(), (QList<int> { 0, 1, 2, 3, 4 }));
    }

    void getSelectDataFollowsTheListOrderAndSkipsUnusableRows()
    {
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        QStringList ids;
        for (int i = 1; i <= 6; ++i)
            ids << addUser(QStringLiteral("u%1").arg(i), QStringLiteral("pw%1").arg(i),
                i == 4 ? QStringLiteral("retired_site") : QStringLiteral("ghost"), g);
        addUserWithBrokenPassword(QStringLiteral("u7"), QStringLiteral("ghost"), g);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        LogRecorder log;
        // Rows 5, 2, 4 (unknown type) and 7 (unopenable password), picked in that order.
        auto *selection = page.listView1->selectionModel();
        for (int row : { 4, 1, 3, 6 })
            selection->select(
                page.listView1->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QList<Harbek::WebSubmit::WebUserParam> records = page.GetSelectData();
        // Ids, names and keys only: the job opens each password just before its post (and
        // skips u7's there, whose seal cannot be opened).
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0).UserId, ids.at(1));
        QCOMPARE(records.at(0).UserName, QStringLiteral("u2"));
        QCOMPARE(records.at(0).UserPass, QString());
        QCOMPARE(records.at(0).WebType, QStringLiteral("ghost"));
        QCOMPARE(records.at(1).UserName, QStringLiteral("u5"));
        QCOMPARE(records.at(2).UserName, QStringLiteral("u7"));
        const auto lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).first, QStringLiteral("u4"));
    }

    // Everything selected: the list's own filter and order, read in one pass.
    void selectAllHandsOverTheWholeListInItsOrder_data()
    {
        QTest::addColumn<bool>("everything");
        QTest::newRow("every row") << true;
        QTest::newRow("all but the last") << false;
    }
    void selectAllHandsOverTheWholeListInItsOrder()
    {
        QFETCH(bool, everything);
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        for (const char *name : { "b", "d", "a", "e", "c" })
            addUser(QString::fromLatin1(name), QStringLiteral("p"),
                name[0] == 'e' ? QStringLiteral("retired_site") : QStringLiteral("ghost"), g1);
        addUser(QStringLiteral("z-other-group"), QStringLiteral("p"), QStringLiteral("ghost"), g2);
        UserControl_Users page;
        page.setJobController(&jobs());
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        page.listView1->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(column(page, 1), (QStringList { "e", "d", "c", "b", "a" }));
        if (everything)
            page.全部选中ToolStripMenuItem->trigger();
        else
            page.listView1->selectRows({ 0, 1, 2, 3 });
        QStringList names;
        for (const Harbek::WebSubmit::WebUserParam &record : page.GetSelectData()) {
            names << record.UserName;
            QVERIFY(record.UserPass.isEmpty());
            QCOMPARE(record.WebType, QStringLiteral("ghost"));
        }
        // e is of an unknown site type and left out.
        QCOMPARE(names, everything ? (QStringList { "d", "c", "b", "a" }) : (QStringList { "d", "c", "b" }));
    }

    void refreshReloadsUnderTheFiltersAsTheyStand()
    {
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        addUser(QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        choose(page.ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        choose(page.ComboBox_WebType, webTypeLabel(QStringLiteral("ghost")));
        addUser(QStringLiteral("a2"), QStringLiteral("p"), QStringLiteral("ghost"), g1);
        addUser(QStringLiteral("other"), QStringLiteral("p"), QStringLiteral("ghost"), g2);
        addUser(QStringLiteral("other2"), QStringLiteral("p"), QStringLiteral("devto"), g1);
        page.button1->click();
        QCOMPARE(column(page, 1), (QStringList { "a1", "a2" }));
        QCOMPARE(page.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        QCOMPARE(page.ComboBox_WebType->currentText(), webTypeLabel(QStringLiteral("ghost")));
    }

    void sendWithOnlyUnusableRowsLogsEachAndShowsTheMessage()
    {
        Fixture f;
        addUser(QStringLiteral("x1"), QStringLiteral("p"), QStringLiteral("retired_site"), QStringLiteral("1"));
        addUser(QStringLiteral("x2"), QStringLiteral("p"), QString(), QStringLiteral("1"));
        UserControl_Users page;
        page.setJobController(&jobs());
        page.GetRun();
        page.全部选中ToolStripMenuItem->trigger();
        LogRecorder log;
        const bool pickerOpened = opensModal<FormSelectArticle>([&] { page.button_Send->click(); });
        QVERIFY(!pickerOpened);
        const auto lines = log.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).first, QStringLiteral("x1"));
        QCOMPARE(lines.at(1).first, QStringLiteral("x2"));
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        QCOMPARE(jobs().jobsStarted(), 0);
    }

    void sendWhileAJobRuns_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("yes, then the picker cancelled") << true;
        QTest::newRow("no") << false;
    }
    void sendWhileAJobRuns()
    {
        QFETCH(bool, stop);
        Fixture f;
        addUser(QStringLiteral("a1"), QStringLiteral("p"), QStringLiteral("ghost"), QStringLiteral("1"));
        UserControl_Users page;
        SendJobController idle(&idleJob);
        page.setJobController(&idle);
        page.GetRun();
        page.listView1->selectRows({ 0 });
        SendJobRequest running;
        running.dataFolder = GlobalConfig::dataFolder();
        QVERIFY(idle.start(running));
        QVERIFY(idle.isRunning());
        LogRecorder log;
        Dialogs::setNextAnswer(stop ? QMessageBox::Yes : QMessageBox::No);
        bool pickerOpened = false;
        if (stop) {
            whenModalShown<FormSelectArticle>([&](FormSelectArticle *d) {
                pickerOpened = true;
                // The old job has already ended when the picker opens.
                QVERIFY(!idle.isRunning());
                d->取消不发布了ToolStripMenuItem->trigger();
            });
            page.button_Send->click();
        } else {
            pickerOpened = opensModal<FormSelectArticle>([&] { page.button_Send->click(); });
        }
        QCOMPARE(pickerOpened, stop);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Question);
        QVERIFY(log.anyContains(QStringLiteral("正在运行")));
        QCOMPARE(idle.jobsStarted(), 1); // no new job
        QCOMPARE(idle.isRunning(), !stop);
    }

    // A first start: the empty list says where to begin, and its buttons begin there.
    void anEmptyListShowsWhereToBegin()
    {
        Fixture f;
        UserControl_Users page;
        page.setJobController(&jobs());
        page.resize(765, 330);
        page.show();
        page.GetRun();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *hint = page.findChild<QWidget *>(QStringLiteral("emptyHint"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY(hint->findChild<QLabel *>()->text().contains(QStringLiteral("先新建分组")));
        QPushButton *newGroup = nullptr;
        QPushButton *add = nullptr;
        for (QPushButton *button : hint->findChildren<QPushButton *>()) {
            if (button->text().startsWith(QStringLiteral("新建分组")))
                newGroup = button;
            if (button->text().startsWith(QStringLiteral("添加账号")))
                add = button;
        }
        QVERIFY(newGroup && add);

        whenModalShown<FormGroup>([](FormGroup *d) {
            d->textBox1->setText(QStringLiteral("第一组"));
            d->button1->click();
            d->close();
        });
        newGroup->click();
        QCOMPARE(page.ComboBox_Group->count(), 3); // all groups, the new one, manage groups
        QCOMPARE(page.ComboBox_Group->currentIndex(), 1); // chosen for the next step

        whenModalShown<FormUserEdit>([](FormUserEdit *d) {
            d->textBox1->setText(QStringLiteral("first"));
            d->textBox2->setText(QStringLiteral("pw"));
            d->ComboBox_WebType->setCurrentIndex(1);
            d->ComboBox_Group->setCurrentIndex(1);
            d->button1->click();
        });
        add->click();
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("first") });
        QVERIFY(!hint->isVisible());
    }

    void buttonsShowTheirColoursAndWholeCaptions()
    {
        Fixture f;
        UserControl_Users page;
        page.setJobController(&jobs());
        page.resize(765, 330);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.button_Send->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
        QCOMPARE(page.button_DelCookie->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        QCOMPARE(page.button1->palette().color(QPalette::ButtonText), QColor(0, 0, 192));
        QCOMPARE(page.button_Add->palette().color(QPalette::ButtonText),
            QApplication::palette(page.button_Add).color(QPalette::ButtonText));
        const QList<QPushButton *> order { page.button_Config, page.button_VerCode, page.button_Add, page.button_Send,
            page.button_DelCookie, page.button1 };
        for (int i = 0; i < order.size(); ++i) {
            QPushButton *button = order.at(i);
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            if (i > 0)
                QVERIFY(button->y() > order.at(i - 1)->y());
        }
        // Widening the page widens the list, not the button panel.
        const int panel = page.rightPanel->width();
        page.resize(1100, 330);
        QTRY_COMPARE(page.listView1->parentWidget()->width() > 621, true);
        QCOMPARE(page.rightPanel->width(), panel);
    }
};

// The class is declared in a source file, so its .moc file has to be included after the
// declaration.
POSTLOOM_TEST(AccountsPageTest)
#include "AccountsPageTest.moc"
