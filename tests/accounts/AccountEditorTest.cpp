#include "AccountsTestSupport.h"

#include "accounts/FormUserEdit.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;

class AccountEditorTest final : public QObject
{
    Q_OBJECT
private slots:
    // Message boxes must not wait for a click in an unattended run; the tests read them from
    // Dialogs::shown().
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Runs before each data row as well, so a count of one box refers to that row alone.
    void init() { Dialogs::clearShown(); }

    void confirmNeedsAllFourValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("type"); // -1 none, 0 the placeholder entry, n the n-th site type
        QTest::addColumn<int>("group"); // the same for the group choice
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("missing"); // the fields the message names, in order
        // QtTest stores plain literals in a QString column as UTF-8 text. The row also fixes the
        // order in which the missing fields are named.
        QTest::newRow("nothing at all") << ""
                                        << "" << -1 << -1 << false << "账号、密码、网站类型、账号分组";
        QTest::newRow("no site type") << "n"
                                      << "p" << -1 << 1 << false << "网站类型";
        // Entry 0 can be chosen in the combo but must count as no choice, just like -1.
        QTest::newRow("site-type placeholder") << "n"
                                               << "p" << 0 << 1 << false << "网站类型";
        QTest::newRow("group placeholder") << "n"
                                           << "p" << 2 << 0 << false << "账号分组";
        QTest::newRow("no group") << "n"
                                  << "p" << 2 << -1 << false << "账号分组";
        QTest::newRow("empty name") << ""
                                    << "p" << 2 << 1 << false << "账号";
        QTest::newRow("empty password") << "n"
                                        << "" << 2 << 1 << false << "密码";
        QTest::newRow("all four") << "n"
                                  << "p" << 2 << 1 << true << "";
        // Neither field is trimmed, so spaces count as filled in. Type 15 needs a table of at
        // least 15 site types, as it is looked up at index 14.
        QTest::newRow("spaces only, kept as typed") << "  "
                                                    << " " << 15 << 1 << true << "";
    }
    void confirmNeedsAllFourValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, type);
        QFETCH(int, group);
        QFETCH(bool, accepted);
        QFETCH(QString, missing);
        Fixture f;
        // Added before the form is built, so that the group combo holds it at index 1, between the
        // placeholder and the manage entry at 2.
        const QString g = addGroup(QStringLiteral("组"));
        FormUserEdit form;
        form.show();
        QCOMPARE(form.ComboBox_WebType->currentIndex(), -1);
        QCOMPARE(form.ComboBox_Group->currentIndex(), -1);
        form.textBox1->setText(name);
        form.textBox2->setText(password);
        form.ComboBox_WebType->setCurrentIndex(type);
        form.ComboBox_Group->setCurrentIndex(group);
        form.button1->click();
        // show() does not block, so whether the form closed tells whether the click was accepted.
        QCOMPARE(form.isVisible(), !accepted);
        if (!accepted) {
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
            // The bracket marks the end of the list. Without it a message naming 账号分组 would pass
            // where 账号 alone is expected.
            QVERIFY2(
                Dialogs::shown().first().text.startsWith(QStringLiteral("请填写") + missing + QStringLiteral("（")),
                qPrintable(Dialogs::shown().first().text));
            QCOMPARE(form.ComboBox_WebType->currentIndex(), type); // left as it was
            QCOMPARE(form.textBox2->text(), password);
            return;
        }
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(form.userName, name);
        QCOMPARE(form.userPass, password);
        // The placeholder shifts the combo by one: type 2 is entries().at(1), type 15 is
        // entries().at(14).
        QCOMPARE(form.webType, GlobalConfig::WebTypes.entries().at(type - 1).key);
        QCOMPARE(form.groupId, g);
    }

    // The form takes the site type and group as labels and must find the matching combo entries;
    // confirming without a change returns their keys. The space and the ö check that the password
    // comes back unaltered.
    void anExistingAccountOpensWithItsValuesChosen()
    {
        Fixture f;
        addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        FormUserEdit form(QStringLiteral("bob"), QStringLiteral("p@ss wörd"), webTypeLabel(QStringLiteral("hatena")),
            GlobalConfig::MakeLabel(QStringLiteral("二组"), g2));
        // Loaded at construction already, and again when shown.
        QCOMPARE(form.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("二组"), g2));
        form.show();
        QCOMPARE(form.textBox1->text(), QStringLiteral("bob"));
        QCOMPARE(form.textBox2->text(), QStringLiteral("p@ss wörd"));
        QCOMPARE(form.textBox2->echoMode(), QLineEdit::Password);
        QVERIFY(!form.textBox2->displayText().contains(QStringLiteral("p@ss")));
        QCOMPARE(form.ComboBox_WebType->currentText(), webTypeLabel(QStringLiteral("hatena")));
        QCOMPARE(form.ComboBox_Group->currentText(), GlobalConfig::MakeLabel(QStringLiteral("二组"), g2));
        QStringList types { FormUserEdit::WebTypePlaceholderText() };
        for (const SiteTypeTable::Entry &entry : GlobalConfig::WebTypes)
            types << GlobalConfig::MakeLabel(entry.name, entry.key);
        QCOMPARE(comboItems(form.ComboBox_WebType), types);
        QCOMPARE(form.ComboBox_Group->count(), 4);
        QCOMPARE(form.ComboBox_Group->itemText(0), FormUserEdit::GroupPlaceholderText());
        QCOMPARE(form.ComboBox_Group->itemText(3), FormUserEdit::ManageGroupsText());
        QVERIFY(FormUserEdit::ManageGroupsText().contains(FormUserEdit::ManageGroupsMarker()));

        form.button1->click();
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.webType, QStringLiteral("hatena"));
        QCOMPARE(form.groupId, g2);
        QCOMPARE(form.userPass, QStringLiteral("p@ss wörd"));
    }

    // The stale key is put in before the form loads, and the load must clear the map, not add to
    // it. The constructor loads too, so loadWebtype() here also shows that a repeated load leaves
    // the one group.
    void loadingRefillsTheGroupMap()
    {
        Fixture f;
        const QString g = addGroup(QStringLiteral("一组"));
        GlobalConfig::Group_Users.insert(QStringLiteral("stale"), QStringLiteral("stale"));
        FormUserEdit form(QStringLiteral("a"), QStringLiteral("b"), QString(), QString());
        form.loadWebtype();
        QCOMPARE(GlobalConfig::Group_Users.keys(), QStringList { g });
        QCOMPARE(GlobalConfig::Group_Users.value(g), GlobalConfig::MakeLabel(QStringLiteral("一组"), g));
    }

    // The group manager changes no choice the operator made; a single group added there is
    // chosen, several leave the group chosen before.
    void theManageGroupsEntryKeepsTheChoicesMade_data()
    {
        QTest::addColumn<int>("added");
        QTest::newRow("none added") << 0;
        QTest::newRow("one added, chosen") << 1;
        QTest::newRow("two added") << 2;
    }
    void theManageGroupsEntryKeepsTheChoicesMade()
    {
        QFETCH(int, added);
        Fixture f;
        const QString g1 = addGroup(QStringLiteral("一组"));
        const QString g2 = addGroup(QStringLiteral("二组"));
        FormUserEdit form(QStringLiteral("a"), QStringLiteral("b"), webTypeLabel(QStringLiteral("ghost")),
            GlobalConfig::MakeLabel(QStringLiteral("一组"), g1));
        form.show();
        // Changed from what the editor opened with, before the manager opens.
        form.ComboBox_WebType->setCurrentIndex(form.ComboBox_WebType->findText(webTypeLabel(QStringLiteral("devto"))));
        // Both choices now differ from the constructor's ghost and 一组, so a fall back to those
        // would show in the comparisons below.
        form.ComboBox_Group->setCurrentIndex(
            form.ComboBox_Group->findText(GlobalConfig::MakeLabel(QStringLiteral("二组"), g2)));
        bool managerOpened = false;
        // Registered first, because choosing the last entry below opens the manager, and that call
        // returns after d->close().
        whenModalShown<FormGroup>([&](FormGroup *d) {
            managerOpened = true;
            for (int i = 0; i < added; ++i) {
                d->textBox1->setText(QStringLiteral("新组%1").arg(i));
                d->button1->click();
            }
            d->close();
        });
        form.ComboBox_Group->setCurrentIndex(form.ComboBox_Group->count() - 1);
        QVERIFY(managerOpened);
        // Relies on group ids growing: the highest is 二组 when none was added, 新组0 after one and
        // 新组1 after two.
        const QString last = scalar(QStringLiteral("SELECT max(groupid) FROM groups")).toString();
        QCOMPARE(form.ComboBox_Group->count(), 2 + 2 + added); // placeholder, groups, manage entry
        QVERIFY(GlobalConfig::Group_Users.contains(last));
        QCOMPARE(form.ComboBox_WebType->currentText(), webTypeLabel(QStringLiteral("devto")));
        // One new group is taken as the choice; with none or two the combo must return from the
        // manage entry to 二组.
        QCOMPARE(form.ComboBox_Group->currentText(),
            added == 1 ? GlobalConfig::MakeLabel(QStringLiteral("新组0"), last)
                       : GlobalConfig::MakeLabel(QStringLiteral("二组"), g2));
        // Confirming stores the group now shown.
        form.button1->click();
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.groupId, added == 1 ? last : g2);
        QCOMPARE(form.webType, QStringLiteral("devto"));
    }

    // A group may carry the marker text in its name; it is an ordinary group, chosen and
    // stored like any other, and only the manage-groups entry itself opens the manager.
    void aGroupNamedWithTheMarkerIsAnOrdinaryChoice()
    {
        Fixture f;
        // The name contains the marker, so an editor that looked for the marker in the chosen text
        // would open the manager here.
        const QString name = QStringLiteral("旧") + FormUserEdit::ManageGroupsMarker() + QStringLiteral("…");
        const QString g = addGroup(name);
        FormUserEdit form;
        form.show();
        form.textBox1->setText(QStringLiteral("n"));
        form.textBox2->setText(QStringLiteral("p"));
        form.ComboBox_WebType->setCurrentIndex(1);
        // findText() looks up the whole label, name and id, so it lands on the group and not on
        // the manage entry.
        const bool opened = opensModal<FormGroup>([&] {
            form.ComboBox_Group->setCurrentIndex(form.ComboBox_Group->findText(GlobalConfig::MakeLabel(name, g)));
        });
        QVERIFY(!opened);
        form.button1->click();
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.groupId, g);
    }

    void closingOrCancellingIsNotYes_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("close box") << true;
        QTest::newRow("cancel button") << false;
    }
    // The two ways out have codes of their own: Cancel for the close box, No for the cancel
    // button. A caller that stores on Yes alone keeps the old account in both cases.
    void closingOrCancellingIsNotYes()
    {
        QFETCH(bool, closeBox);
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        FormUserEdit form(QStringLiteral("a"), QStringLiteral("b"), webTypeLabel(QStringLiteral("ghost")),
            GlobalConfig::MakeLabel(QStringLiteral("组"), g));
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            d->textBox1->setText(QStringLiteral("changed"));
            if (closeBox)
                d->close();
            else
                d->button2->click();
        });
        const int result = execWithTimeout(form);
        QVERIFY(result != int(Harbek::ConfigFrm::Yes));
        QCOMPARE(result, closeBox ? int(Harbek::ConfigFrm::Cancel) : int(Harbek::ConfigFrm::No));
        // The field still holds the label given to the constructor; a confirm would have replaced
        // it with the key, as the hatena test shows.
        QCOMPARE(form.webType, webTypeLabel(QStringLiteral("ghost"))); // never turned into a key
    }

    // What goes into the two fields follows the site type, from the routine table.
    void theFieldsSayWhatGoesInThemPerSiteType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("ghost") << "ghost"
                               << "example.ghost.io"
                               << "id:secret";
        QTest::newRow("wordpress_com") << "wordpress_com"
                                       << "用户名|站点地址"
                                       << "应用密码";
        QTest::newRow("devto") << "devto"
                               << "用户名"
                               << "API 密钥";
        QTest::newRow("writeas") << "writeas"
                                 << "用户名/博客名"
                                 << "账号密码";
        QTest::newRow("qiita") << "qiita"
                               << "用户 ID"
                               << "令牌";
    }
    // The data rows check the wording for five site types; the loop at the end goes through the
    // whole table, for empty hints alone.
    void theFieldsSayWhatGoesInThemPerSiteType()
    {
        QFETCH(QString, key);
        QFETCH(QString, login);
        QFETCH(QString, password);
        Fixture f;
        FormUserEdit form;
        form.show();
        QVERIFY(form.labelHint->text().contains(QStringLiteral("先选择网站类型")));
        form.ComboBox_WebType->setCurrentIndex(form.ComboBox_WebType->findText(webTypeLabel(key)));
        QVERIFY2(form.textBox1->placeholderText().contains(login), qPrintable(form.textBox1->placeholderText()));
        QVERIFY2(form.textBox2->placeholderText().contains(password), qPrintable(form.textBox2->placeholderText()));
        QVERIFY(form.labelHint->text().contains(password));
        // Every site type has both hints.
        for (const auto &routine : Harbek::WebSubmit::Routines::table())
            QVERIFY2(!routine.loginHint.isEmpty() && !routine.passwordHint.isEmpty(), qPrintable(routine.key));
    }

    // Enter confirms from a field, Esc cancels, Tab runs in the order of the screen and the
    // name field has the focus when the editor opens.
    void theKeyboardWorksTheEditor()
    {
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        FormUserEdit form(QStringLiteral("a"), QStringLiteral("b"), webTypeLabel(QStringLiteral("ghost")),
            GlobalConfig::MakeLabel(QStringLiteral("组"), g));
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            QCOMPARE(QApplication::focusWidget(), d->textBox1);
            const QList<QWidget *> order { d->textBox2, d->ComboBox_WebType, d->ComboBox_Group, d->textBoxProxy,
                d->textBoxProxyPass, d->button_TestProxy, d->button2, d->button1 };
            QWidget *at = d->textBox1;
            for (QWidget *next : order) {
                at = at->nextInFocusChain();
                while (!(at->focusPolicy() & Qt::TabFocus))
                    at = at->nextInFocusChain();
                QCOMPARE(at, next);
            }
            QTest::keyClick(d->textBox2, Qt::Key_Return);
        });
        QCOMPARE(execWithTimeout(form), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.groupId, g);

        FormUserEdit other(QStringLiteral("a"), QStringLiteral("b"), webTypeLabel(QStringLiteral("ghost")), QString());
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) { QTest::keyClick(d->textBox1, Qt::Key_Escape); });
        QCOMPARE(execWithTimeout(other), int(Harbek::ConfigFrm::Cancel));
    }
};

POSTLOOM_TEST(AccountEditorTest)
#include "AccountEditorTest.moc"
