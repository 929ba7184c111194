/*
 * Drives the group manager dialog as an operator would and compares its list with the groups
 * stored in the database. A test first makes a temporary data folder, then seeds it through the
 * shared connection, and only then opens the dialog, which reads its list on opening. The steps
 * run while the dialog is modal; what they leave in the database is mostly checked after it has
 * closed. Message boxes are recorded in one list shared by the whole process, so it is emptied
 * before each test row.
 */
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using Harbek::ConfigFrm::DialogResult;
using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;
using Kind = GlobalConfig::gtype;

namespace {

// Inserts past the dialog and returns the id of the new row, which the tests use to build the
// "id|name" lines they expect.
int addGroup(const QString &name, Kind kind)
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(kind) }).toInt();
}

// The rows of the dialog's list: "id|name".
QStringList listRows(const FormGroup *d)
{
    // Reads the view's model, so this is what the operator sees, which can differ from
    // storedGroups() after a rename.
    QStringList rows;
    const QAbstractItemModel *m = d->listView1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->index(r, 0).data().toString() + QLatin1Char('|') + m->index(r, 1).data().toString();
    return rows;
}

// The groups of one kind in the database: "id|name".
QStringList storedGroups(Kind kind)
{
    // Keeps the order of the query. Tests compare the result with the list row by row and take the
    // last entry for the newest group.
    QStringList rows;
    for (const auto &row : SqlHelper::getGroups(kind).Rows)
        rows << row[QStringLiteral("groupid")] + QLatin1Char('|') + row[QStringLiteral("gname")];
    return rows;
}

void selectRows(FormGroup *d, const QList<int> &rows)
{
    // The old selection is cleared first, then each row is added to it in the given order, so a
    // test can pick a lower row before a higher one.
    QItemSelectionModel *selection = d->listView1->selectionModel();
    selection->clearSelection();
    for (int r : rows)
        selection->select(d->listView1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Opens the manager for `kind`, runs `steps` on it once it is shown, then closes it with its
// close box.
void withManager(Kind kind, const std::function<void(FormGroup *)> &steps)
{
    // The steps are registered before the dialog runs, because the modal call doesn't return until
    // it is closed. A failed check inside the steps leaves only the lambda: the dialog is still
    // closed, and the rest of the test function goes on.
    FormGroup dlg(kind);
    whenModalShown<FormGroup>([&steps](FormGroup *d) {
        steps(d);
        d->close();
    });
    execWithTimeout(dlg);
}

} // namespace

class FormGroupTest final : public QObject
{
    Q_OBJECT
private slots:
    // Keeps message boxes from waiting for a click; the tests read them back through
    // Dialogs::shown() instead.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Runs before every data row too, so a check for exactly one box counts that row's boxes
    // alone.
    void init() { Dialogs::clearShown(); }

    void listShowsTheGroupsOfItsKindOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("accounts") << int(Kind::Users);
        QTest::newRow("articles") << int(Kind::Articles);
        QTest::newRow("keywords") << int(Kind::words);
    }
    void listShowsTheGroupsOfItsKindOnly()
    {
        QFETCH(int, kind);
        TempDataFolder folder;
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            // The kinds take turns, so the three groups of one kind are the first, fourth and
            // seventh inserted, or a later such series. A list that ignored the kind would show
            // nine rows instead of three.
            for (Kind k : { Kind::Users, Kind::Articles, Kind::words }) {
                const QString name = QStringLiteral("组%1-%2").arg(int(k)).arg(i);
                const int id = addGroup(name, k);
                if (int(k) == kind)
                    expected << QString::number(id) + QLatin1Char('|') + name;
            }
        }
        withManager(Kind(kind), [&](FormGroup *d) { QCOMPARE(listRows(d), expected); });
    }

    void selectingARowCopiesItsName()
    {
        TempDataFolder folder;
        addGroup(QStringLiteral("第一组"), Kind::Articles);
        addGroup(QStringLiteral("第二组"), Kind::Articles);
        withManager(Kind::Articles, [](FormGroup *d) {
            // A table view receives its mouse events on the viewport, so the click goes there, to
            // the middle of the name cell in the second row.
            QTest::mouseClick(d->listView1->viewport(), Qt::LeftButton, {},
                d->listView1->visualRect(d->listView1->model()->index(1, 1)).center());
            QCOMPARE(d->textBox1->text(), QStringLiteral("第二组"));
            d->listView1->clearSelection(); // an empty selection leaves the text
            QCOMPARE(d->textBox1->text(), QStringLiteral("第二组"));
        });
    }

    void addingShowsTheNewGroupAtTheEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("新分组");
        QTest::newRow("not trimmed") << QStringLiteral("  带空格  ");
        // Filling a message with chained arg() calls would replace the markers inside this name as
        // well. The name must reach both the table and the message unchanged.
        QTest::newRow("placeholders in the name") << QStringLiteral("组%1%2");
    }
    void addingShowsTheNewGroupAtTheEnd()
    {
        QFETCH(QString, name);
        TempDataFolder folder;
        // Gives the list a row before the new one, so "at the end" means something, and an id that
        // the new one must exceed.
        const int existing = addGroup(QStringLiteral("已有"), Kind::words);
        withManager(Kind::words, [&](FormGroup *d) {
            d->textBox1->setText(name);
            d->button1->click();
            const QStringList stored = storedGroups(Kind::words);
            QCOMPARE(stored.size(), 2);
            const QString newId = stored.last().section(QLatin1Char('|'), 0, 0);
            QVERIFY(newId.toInt() > existing);
            QCOMPARE(stored.last(), newId + QLatin1Char('|') + name);
            // Compares the open dialog with the table: adding has to refresh the list at once,
            // without reopening.
            QCOMPARE(listRows(d), stored);
            QCOMPARE(d->textBox1->text(), QString());
            QCOMPARE(Dialogs::shown().size(), 1);
            const Dialogs::Shown box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Information);
            QVERIFY2(box.text.contains(name) && box.text.contains(newId), qPrintable(box.text));
            // A leftover %2 would mean the message was not filled in completely, unless the name
            // itself contains that marker.
            QVERIFY(!box.text.contains(QStringLiteral("%2")) || name.contains(QStringLiteral("%2")));
            // Searches for the id from the end, since its digits may also occur in the name: with
            // an id of 2, the first "2" could be the one in 组%1%2.
            QVERIFY(box.text.indexOf(name) < box.text.lastIndexOf(newId));
        });
        // The group was stored under the dialog's own kind and no account group appeared.
        QVERIFY(storedGroups(Kind::Users).isEmpty());
    }

    // Covers both buttons: button1 adds, while button2 renames the selected group or adds one if
    // nothing is selected.
    void emptyNameWarnsAndStoresNothing_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("withSelection");
        QTest::newRow("add") << false << false;
        QTest::newRow("save, nothing selected") << true << false;
        QTest::newRow("save, a row selected") << true << true;
    }
    void emptyNameWarnsAndStoresNothing()
    {
        QFETCH(bool, save);
        QFETCH(bool, withSelection);
        TempDataFolder folder;
        addGroup(QStringLiteral("原名"), Kind::Users);
        const QStringList before = storedGroups(Kind::Users);
        withManager(Kind::Users, [&](FormGroup *d) {
            if (withSelection)
                selectRows(d, { 0 });
            // Must follow the selection, because selecting a row copies its name into the box and
            // the name would no longer be empty.
            d->textBox1->clear();
            (save ? d->button2 : d->button1)->click();
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
            QCOMPARE(Dialogs::shown().first().caption, Dialogs::caption());
            QCOMPARE(listRows(d), before);
        });
        // Checked again after closing, so the empty name wasn't written on the way out either.
        QCOMPARE(storedGroups(Kind::Users), before);
    }

    void savingWithNoSelectionAdds()
    {
        TempDataFolder folder;
        addGroup(QStringLiteral("甲"), Kind::Articles);
        withManager(Kind::Articles, [](FormGroup *d) {
            d->textBox1->setText(QStringLiteral("乙"));
            d->button2->click();
            QCOMPARE(storedGroups(Kind::Articles).size(), 2);
            QCOMPARE(listRows(d), storedGroups(Kind::Articles));
            // The existing group keeps its name and place, which shows that the save inserted a
            // row and didn't rename the only one there.
            QCOMPARE(storedGroups(Kind::Articles).first().section(QLatin1Char('|'), 1), QStringLiteral("甲"));
            QCOMPARE(d->textBox1->text(), QString());
        });
    }

    void savingRenamesTheFirstSelectedGroupOnly_data()
    {
        QTest::addColumn<QList<int>>("selected"); // in the order the operator picks them
        QTest::newRow("one row") << QList<int> { 1 };
        // Row 2 is picked first and row 1 second, yet 二 in row 1 is the one renamed. "First" goes
        // by position in the list, not by the order of picking.
        QTest::newRow("several, topmost picked last") << QList<int> { 2, 1 };
    }
    void savingRenamesTheFirstSelectedGroupOnly()
    {
        QFETCH(QList<int>, selected);
        TempDataFolder folder;
        const int a = addGroup(QStringLiteral("一"), Kind::Users);
        const int b = addGroup(QStringLiteral("二"), Kind::Users);
        const int c = addGroup(QStringLiteral("三"), Kind::Users);
        withManager(Kind::Users, [&](FormGroup *d) {
            selectRows(d, selected);
            // Set after selecting, which would otherwise overwrite it with the old name. The %1
            // has to survive in both the message and the table.
            d->textBox1->setText(QStringLiteral("改名 %1"));
            d->button2->click();
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
            QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral("改名 %1")));
            // The list keeps the old name until the dialog is opened again.
            QCOMPARE(listRows(d).at(1), QString::number(b) + QStringLiteral("|二"));
        });
        const QStringList expected { QString::number(a) + QStringLiteral("|一"),
            QString::number(b) + QStringLiteral("|改名 %1"), QString::number(c) + QStringLiteral("|三") };
        QCOMPARE(storedGroups(Kind::Users), expected);
        // A newly opened dialog reads the table again and shows the new name.
        withManager(Kind::Users, [&](FormGroup *d) { QCOMPARE(listRows(d), expected); });
    }

    // Names need not be unique within a kind; only the id tells two such groups apart.
    void aSecondGroupWithAnExistingNameIsAdded()
    {
        TempDataFolder folder;
        addGroup(QStringLiteral("同名"), Kind::words);
        withManager(Kind::words, [](FormGroup *d) {
            d->textBox1->setText(QStringLiteral("同名"));
            d->button1->click();
            QCOMPARE(listRows(d).size(), 2);
        });
        const QStringList stored = storedGroups(Kind::words);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).section(QLatin1Char('|'), 1), stored.at(1).section(QLatin1Char('|'), 1));
    }

    void renamingAGroupThatIsGoneReportsNoChange()
    {
        TempDataFolder folder;
        const int id = addGroup(QStringLiteral("将被删除"), Kind::Articles);
        withManager(Kind::Articles, [id](FormGroup *d) {
            // Deletes the group behind the open dialog. Its row is still listed, so it can be
            // selected and renamed although nothing is left to update.
            SQLiteHelper::ExecuteNonQuery(
                GlobalConfig::dbConn, QStringLiteral("DELETE FROM groups WHERE groupid = ?1"), { id });
            selectRows(d, { 0 });
            d->textBox1->setText(QStringLiteral("新名"));
            d->button2->click();
            QCOMPARE(Dialogs::shown().size(), 1);
            const Dialogs::Shown box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Information);
            // An update that matches no row isn't an error: the box stays informational and
            // reports 0 next to the name.
            QVERIFY2(
                box.text.contains(QStringLiteral("新名")) && box.text.contains(QLatin1Char('0')), qPrintable(box.text));
        });
        // The rename must not bring the deleted group back as a new one.
        QVERIFY(storedGroups(Kind::Articles).isEmpty());
    }

    void aFailingStatementIsReportedAsAWarning_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("add") << false;
        QTest::newRow("rename") << true;
    }
    void aFailingStatementIsReportedAsAWarning()
    {
        QFETCH(bool, rename);
        TempDataFolder folder;
        addGroup(QStringLiteral("甲"), Kind::Users);
        withManager(Kind::Users, [rename](FormGroup *d) {
            // Dropped only after the dialog has loaded its list, so opening succeeds and the
            // insert or the update is the first statement to fail.
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, QStringLiteral("DROP TABLE groups"));
            if (rename)
                selectRows(d, { 0 });
            d->textBox1->setText(QStringLiteral("乙"));
            (rename ? d->button2 : d->button1)->click();
            QCOMPARE(Dialogs::shown().size(), 1);
            const Dialogs::Shown box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Warning);
            QVERIFY2(box.text.contains(QStringLiteral("groups")), qPrintable(box.text)); // SQLite's own message
            // After a failure the list keeps its one row and the typed name stays in the box,
            // unlike a successful add, which clears it.
            QCOMPARE(listRows(d).size(), 1);
            QCOMPARE(d->textBox1->text(), QStringLiteral("乙"));
        });
    }

    void aKindOfZeroOrLessShowsItsMessageAndClosesWithNo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
    }
    void aKindOfZeroOrLessShowsItsMessageAndClosesWithNo()
    {
        QFETCH(int, kind);
        TempDataFolder folder;
        addGroup(QStringLiteral("甲"), Kind::Users);
        // Opened without withManager(), as this dialog ends by itself and there are no steps to
        // run on it.
        FormGroup dlg { Kind(kind) };
        QCOMPARE(execWithTimeout(dlg), int(DialogResult::No));
        QCOMPARE(Dialogs::shown().size(), 1);
        const Dialogs::Shown box = Dialogs::shown().first();
        // This box differs from the others: it has no icon and an empty caption, just a text and
        // an OK button.
        QCOMPARE(box.icon, Dialogs::Icon::None);
        QCOMPARE(box.caption, QString());
        QCOMPARE(int(box.buttons), int(QMessageBox::Ok));
        QVERIFY(!box.text.isEmpty());
        // A group does exist in the table, so an empty list shows that none was loaded for the
        // invalid kind.
        QCOMPARE(dlg.listView1->model()->rowCount(), 0);
    }
};

POSTLOOM_TEST(FormGroupTest)
#include "FormGroupTest.moc"
