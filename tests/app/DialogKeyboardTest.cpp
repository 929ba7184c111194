/*
 * Puts five dialogs through the same keyboard checks, one data row for each. A row carries a Case
 * that knows how to build the dialog and how to find its first field and confirming button. The
 * test registers a callback, runs the dialog modally and sends the keys from inside that callback,
 * because the modal call returns only once the dialog has closed.
 */
#include "accounts/FormUserEdit.h"
#include "groups/FormGroup.h"
#include "keywords/FormWordEdit.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/FrmVerCode.h"
#include "settings/dialog/FormConfig.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

// The dialogs answer the keyboard alike: the first field has the focus when one opens, Enter
// in it presses the dialog's confirming button, Esc cancels.
namespace {

// The functions first and confirm cast without a check to the class that make builds, so all three
// must name the same dialog class.
struct Case
{
    // Returns a new dialog that the caller owns; the test calls it twice for each row.
    std::function<QDialog *()> make;
    // The field that has the focus first, and the button Enter presses.
    std::function<QWidget *(QDialog *)> first;
    std::function<QPushButton *(QDialog *)> confirm;
};

} // namespace

// Test data columns need a type known to Qt's meta-type system. Sharing the pointer keeps row
// copies from copying the functions.
Q_DECLARE_METATYPE(std::shared_ptr<Case>)

class DialogKeyboardTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Harbek::ConfigFrm::Dialogs::setNonInteractive(true); }

    void dialogs_data()
    {
        QTest::addColumn<std::shared_ptr<Case>>("dialog");
        const auto add = [](const char *name, Case c) { QTest::newRow(name) << std::make_shared<Case>(std::move(c)); };
        add("account editor",
            { [] { return new FormUserEdit; },
                [](QDialog *d) -> QWidget * { return static_cast<FormUserEdit *>(d)->textBox1; },
                [](QDialog *d) { return static_cast<FormUserEdit *>(d)->button1; } });
        // An empty group map will do, as only the keyboard is tested.
        add("keyword editor",
            { [] { return new FormWordEdit(FormWordEdit::GroupMap {}); },
                [](QDialog *d) -> QWidget * { return static_cast<FormWordEdit *>(d)->textBox1; },
                [](QDialog *d) { return static_cast<FormWordEdit *>(d)->button1; } });
        // The confirming button here is button2, unlike button1 in the two editors above.
        add("group manager",
            { [] { return new FormGroup(GlobalConfig::gtype::Users); },
                [](QDialog *d) -> QWidget * { return static_cast<FormGroup *>(d)->textBox1; },
                [](QDialog *d) { return static_cast<FormGroup *>(d)->button2; } });
        add("send settings",
            { [] { return new FormConfig; }, [](QDialog *d) -> QWidget * { return static_cast<FormConfig *>(d)->a1; },
                [](QDialog *d) { return static_cast<FormConfig *>(d)->button_Save; } });
        add("captcha settings",
            { [] { return new Harbek::ConfigFrm::FrmVerCode; },
                [](QDialog *d) -> QWidget * { return static_cast<Harbek::ConfigFrm::FrmVerCode *>(d)->softId; },
                [](QDialog *d) { return static_cast<Harbek::ConfigFrm::FrmVerCode *>(d)->button_Save; } });
    }
    void dialogs()
    {
        QFETCH(std::shared_ptr<Case>, dialog);
        TempDataFolder folder;
        // Enter in the first field presses the confirming button.
        {
            std::unique_ptr<QDialog> d(dialog->make());
            QPushButton *confirm = dialog->confirm(d.get());
            // Counts clicks on the button itself, so the check does not depend on whether the
            // dialog accepts its empty fields.
            QSignalSpy pressed(confirm, &QPushButton::clicked);
            // A failed check inside the callback leaves only the callback; this flag proves that
            // it ran at all.
            bool ran = false;
            whenModalShown<QDialog>([&](QDialog *shown) {
                ran = true;
                QWidget *first = dialog->first(shown);
                // Focus arrives through the event loop after the dialog is shown, so it is waited
                // for.
                QTRY_COMPARE(QApplication::focusWidget(), first);
                QTest::keyClick(first, Qt::Key_Return);
                QCOMPARE(pressed.count(), 1);
                // A dialog may stay open after the press; closing it lets the modal call return.
                if (shown->isVisible())
                    shown->reject();
            });
            execWithTimeout(*d);
            QVERIFY(ran);
        }
        // Esc cancels.
        {
            // A fresh dialog, since the first one has already been closed.
            std::unique_ptr<QDialog> d(dialog->make());
            whenModalShown<QDialog>([&](QDialog *shown) { QTest::keyClick(dialog->first(shown), Qt::Key_Escape); });
            QCOMPARE(execWithTimeout(*d), int(Harbek::ConfigFrm::Cancel));
        }
    }
};

POSTLOOM_TEST(DialogKeyboardTest)
#include "DialogKeyboardTest.moc"
