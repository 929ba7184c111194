/*
 * Drives the settings dialog and compares the places a setting can live: the dialog's widgets, the
 * shared record GlobalConfig::config and the settings file on disk. A typical test fills the
 * record, opens the dialog through withDialog, acts on the widgets while the modal loop runs, then
 * looks at the record and at a fresh copy read from the file. Keeping record and file apart
 * matters because accepted texts enter the record at once, while the file changes only on a save.
 * Message boxes are collected in Dialogs::shown() and checked there.
 */
#include "settings/dialog/FormConfig.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/ConfigFrm/FrmSynonyms.h"
#include "sdk/Helper/SynonymTable.h"
#include "settings/SettingsFile.h"
#include "state/GlobalConfig.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using Harbek::ConfigFrm::DialogResult;
using Harbek::ConfigFrm::Dialogs;
using Harbek::ConfigFrm::FrmInputStr_More;

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does, so a before/after
// comparison cannot tell the two apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// What the next start would read from the settings file.
std::unique_ptr<configParam> readBack()
{
    // Reads into a record of its own, so the shared record keeps its values and the two can be
    // compared separately.
    auto record = std::make_unique<configParam>();
    record->setA3(-99); // shows whether the file carried the schedule
    QString error;
    // A failed read only warns. The record is returned anyway and the caller's comparisons have to
    // catch it: an a3 still at -99 matches neither 0 nor 1.
    if (!SettingsFile::read(GlobalConfig::settingsFilePath(), *record, &error))
        qWarning("settings file unreadable: %s", qPrintable(error));
    return record;
}

// Opens the dialog, runs `steps` on it once it is shown and returns its result. `steps`
// ends it (save, close box); the driver closes it if a check in `steps` fails.
int withDialog(const std::function<void(FormConfig *)> &steps)
{
    FormConfig dlg;
    // Must be registered before the dialog runs, because execWithTimeout returns only once the
    // dialog has ended. Capturing `steps` by reference is fine for the same reason: it outlives
    // the call.
    whenModalShown<FormConfig>([&steps](FormConfig *d) { steps(d); });
    return execWithTimeout(dlg);
}

QPushButton *textButton(FormConfig *d, bool head)
{
    return head ? d->button_blogHeadStr : d->button_blogEndStr;
}

QString recordText(bool head)
{
    return head ? GlobalConfig::config.blogHeadStr() : GlobalConfig::config.blogEndStr();
}

} // namespace

// The tests share process-wide state: the record, the data folder and the list of shown boxes.
// Each test therefore creates its TempDataFolder before it touches the record or builds a dialog,
// and as the first local it is also destroyed last.
class FormConfigTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Qt Test calls this before each test function and each data row, so the counts taken from
    // Dialogs::shown() start at zero.
    void init() { Dialogs::clearShown(); }

    void theDefaultRecordIsShown()
    {
        TempDataFolder folder(false);
        // Constructed but never shown: the constructor alone has to fill the widgets from the
        // record.
        FormConfig d;
        QCOMPARE(d.a1->value(), 60);
        QCOMPARE(d.a2->value(), 3);
        QCOMPARE(d.b3_1->value(), 3);
        QCOMPARE(d.b4_1->value(), 3);
        QVERIFY(d.A3_0->isChecked());
        QVERIFY(!d.A3_1->isChecked());
        for (QCheckBox *option : { d.b1, d.b2, d.b3, d.b4 })
            QVERIFY(!option->isChecked());
        // These limits decide what happens to a record value out of range, as in the test with
        // 20000 and -3 below.
        for (QSpinBox *spinner : { d.a1, d.a2, d.b3_1, d.b4_1 }) {
            QCOMPARE(spinner->minimum(), 0);
            QCOMPARE(spinner->maximum(), 10000);
            QCOMPARE(spinner->singleStep(), 1);
        }
        // Nothing enables or disables anything else.
        for (QWidget *w : std::initializer_list<QWidget *> { d.a1, d.a2, d.b3_1, d.b4_1, d.button1 })
            QVERIFY(w->isEnabled());
    }

    // `a3` is what the record holds, `full` which radio button it opens with, and `saved` what a
    // save writes. Only 1 selects the full schedule; 2 and -1 open as rotating, so saving without
    // touching the buttons turns them into 0.
    void theRecordIsShownAndSavedBack_data()
    {
        QTest::addColumn<int>("a3");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("saved");
        QTest::newRow("rotating") << 0 << false << 0;
        QTest::newRow("full") << 1 << true << 1;
        QTest::newRow("unknown 2 opens rotating") << 2 << false << 0;
        QTest::newRow("unknown -1 opens rotating") << -1 << false << 0;
    }
    void theRecordIsShownAndSavedBack()
    {
        QFETCH(int, a3);
        QFETCH(bool, full);
        QFETCH(int, saved);
        TempDataFolder folder(false);
        configParam &c = GlobalConfig::config;
        // The numbers differ from the defaults 60, 3, 3 and 3, so a widget that was never filled
        // from the record fails the comparison. 10000 is the spinners' upper end and must come
        // through unclipped.
        c.setA1(7);
        c.setA2(8);
        c.setA3(a3);
        c.setB1(true);
        c.setB2(false);
        c.setB3(true);
        c.setB3_1(9);
        c.setB4(true);
        c.setB4_1(10000);
        // A failing QCOMPARE returns from this lambda only, not from the test. The click on Save
        // is then skipped, and the check of the result below fails as well.
        const int result = withDialog([&](FormConfig *d) {
            QCOMPARE(d->a1->value(), 7);
            QCOMPARE(d->a2->value(), 8);
            QCOMPARE(d->A3_1->isChecked(), full);
            QCOMPARE(d->A3_0->isChecked(), !full);
            QCOMPARE(d->b1->isChecked(), true);
            QCOMPARE(d->b2->isChecked(), false);
            QCOMPARE(d->b3->isChecked(), true);
            QCOMPARE(d->b3_1->value(), 9);
            QCOMPARE(d->b4->isChecked(), true);
            QCOMPARE(d->b4_1->value(), 10000);
            d->button_Save->click();
        });
        QCOMPARE(result, int(DialogResult::Yes));
        QCOMPARE(c.a3(), saved);
        // The file is checked besides the record: for the row with 2, both must have gone to 0.
        QCOMPARE(readBack()->a3(), saved);
    }

    // The spinners' range of 0 to 10000 clips what the record holds: 20000 is shown as 10000 and
    // -3 as 0. Nothing is saved here, so only the display is checked.
    void valuesOutsideTheSpinnersAreShownAtTheNearestEnd()
    {
        TempDataFolder folder(false);
        GlobalConfig::config.setA1(20000);
        GlobalConfig::config.setB4_1(-3);
        FormConfig d;
        QCOMPARE(d.a1->value(), 10000);
        QCOMPARE(d.b4_1->value(), 0);
    }

    void anAcceptedTextStaysInTheRecordWhenClosedWithoutSaving_data()
    {
        QTest::addColumn<bool>("head");
        QTest::newRow("head text") << true;
        QTest::newRow("tail text") << false;
    }
    void anAcceptedTextStaysInTheRecordWhenClosedWithoutSaving()
    {
        QFETCH(bool, head);
        TempDataFolder folder(false);
        GlobalConfig::config.setBlogHeadStr(QStringLiteral("旧开头"));
        GlobalConfig::config.setBlogEndStr(QStringLiteral("旧结尾"));
        QString error;
        // Saves first, so that there is a file whose bytes can be compared after the dialog has
        // closed.
        QVERIFY2(GlobalConfig::saveConfig(&error), qPrintable(error));
        const QByteArray fileBefore = fileBytes(GlobalConfig::settingsFilePath());
        const QString typed = QStringLiteral("<p>新的文字</p>\n第二行");

        const int result = withDialog([&](FormConfig *d) {
            d->a1->setValue(999); // a spinner change is lost with the close box
            // Registered before the click, since the click opens the text input as a modal dialog
            // and comes back only when that has closed. This is why the record can be checked on
            // the line after the click.
            whenModalShown<FrmInputStr_More>([&](FrmInputStr_More *input) {
                QCOMPARE(input->textBox1->toPlainText(), head ? QStringLiteral("旧开头") : QStringLiteral("旧结尾"));
                input->textBox1->setPlainText(typed);
                input->button_Ok->click();
            });
            textButton(d, head)->click();
            QCOMPARE(recordText(head), typed); // in the record at once
            d->close();
        });
        QVERIFY(result != DialogResult::Yes);
        QCOMPARE(recordText(head), typed);
        // The other text must be untouched, which would show up a head button wired to the tail
        // text or the reverse.
        QCOMPARE(recordText(!head), head ? QStringLiteral("旧结尾") : QStringLiteral("旧开头"));
        // 60 is the default, although earlier tests put 7 and 20000 into the shared record. The
        // test relies on starting from a default record and shows that 999 never reached it.
        QCOMPARE(GlobalConfig::config.a1(), 60);
        QCOMPARE(fileBytes(GlobalConfig::settingsFilePath()), fileBefore);
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void cancellingTheTextInputKeepsTheText_data()
    {
        QTest::addColumn<bool>("head");
        QTest::newRow("head text") << true;
        QTest::newRow("tail text") << false;
    }
    void cancellingTheTextInputKeepsTheText()
    {
        QFETCH(bool, head);
        TempDataFolder folder(false);
        // The \r\n is deliberate: a plain-text box gives back \n only, so a cancel that still
        // wrote the box's text to the record would be noticed by its line end too.
        GlobalConfig::config.setBlogHeadStr(QStringLiteral("开头\r\n"));
        GlobalConfig::config.setBlogEndStr(QStringLiteral("结尾\r\n"));
        withDialog([&](FormConfig *d) {
            whenModalShown<FrmInputStr_More>([](FrmInputStr_More *input) {
                input->textBox1->setPlainText(QStringLiteral("不要"));
                input->button_Cancel->click();
            });
            textButton(d, head)->click();
            d->close();
        });
        QCOMPARE(GlobalConfig::config.blogHeadStr(), QStringLiteral("开头\r\n"));
        QCOMPARE(GlobalConfig::config.blogEndStr(), QStringLiteral("结尾\r\n"));
    }

    // Zero is a value of its own and must not be taken for "not set" and replaced by the defaults
    // 60, 3 and 3, neither in the record nor in the file.
    void aPauseOfZeroIsStored()
    {
        TempDataFolder folder(false);
        const int result = withDialog([](FormConfig *d) {
            d->a1->setValue(0);
            d->a2->setValue(0);
            d->b3_1->setValue(0);
            d->button_Save->click();
        });
        QCOMPARE(result, int(DialogResult::Yes));
        QCOMPARE(GlobalConfig::config.a1(), 0);
        QCOMPARE(GlobalConfig::config.a2(), 0);
        QCOMPARE(GlobalConfig::config.b3_1(), 0);
        const auto stored = readBack();
        QCOMPARE(stored->a1(), 0);
        QCOMPARE(stored->a2(), 0);
        QCOMPARE(stored->b3_1(), 0);
    }

    void savingRewritesTheFileAndClosesWithYes()
    {
        TempDataFolder folder(false);
        // Saved before the dialog opens, to give the rewritten file something to differ from. b2
        // starts as true so that the save also has to carry an option being switched off.
        GlobalConfig::config.setA1(11);
        GlobalConfig::config.setB2(true);
        QString error;
        QVERIFY2(GlobalConfig::saveConfig(&error), qPrintable(error));
        const QByteArray fileBefore = fileBytes(GlobalConfig::settingsFilePath());

        // Goes in with \r\n and is expected back from the file with \n, because it passes through
        // the text box on its way to the record.
        const QString head = QStringLiteral("<p>开头</p>\r\n");
        const int result = withDialog([&](FormConfig *d) {
            whenModalShown<FrmInputStr_More>([&](FrmInputStr_More *input) {
                input->textBox1->setPlainText(head);
                input->button_Ok->click();
            });
            d->button_blogHeadStr->click();
            d->a1->setValue(120);
            d->a2->setValue(5);
            d->A3_1->setChecked(true);
            d->b1->setChecked(true);
            d->b2->setChecked(false);
            d->b3->setChecked(true);
            d->b3_1->setValue(2);
            d->b4->setChecked(false);
            d->b4_1->setValue(4);
            QVERIFY(!d->allowRepeat->isChecked()); // off unless the operator asks
            d->allowRepeat->setChecked(true);
            QVERIFY(!d->lanes->isChecked()); // one sequence unless the operator asks
            QCOMPARE(d->lanes->text(), QStringLiteral("按网站并行发送"));
            d->lanes->setChecked(true);
            d->button_Save->click();
        });
        QCOMPARE(result, int(DialogResult::Yes));
        // Exactly one box, the confirmation; a second message or a warning would fail here or on
        // the next line.
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        QCOMPARE(int(Dialogs::shown().first().buttons), int(QMessageBox::Ok));
        QVERIFY(fileBytes(GlobalConfig::settingsFilePath()) != fileBefore);

        const auto stored = readBack();
        QCOMPARE(stored->a1(), 120);
        QCOMPARE(stored->a2(), 5);
        QCOMPARE(stored->a3(), 1);
        QCOMPARE(stored->b1(), true);
        QCOMPARE(stored->b2(), false);
        QCOMPARE(stored->b3(), true);
        QCOMPARE(stored->b3_1(), 2);
        QCOMPARE(stored->b4(), false);
        QCOMPARE(stored->b4_1(), 4);
        QCOMPARE(stored->allowRepeat(), true);
        QCOMPARE(stored->lanes(), true);
        QCOMPARE(stored->blogHeadStr(), QStringLiteral("<p>开头</p>\n")); // typed, so one line end
        // The tail text was never opened, so it must still be empty after the save.
        QCOMPARE(stored->blogEndStr(), QString());

        // Opened again, the dialog shows what was saved.
        FormConfig again;
        // A new dialog is filled from the shared record, so these lines check the record, while
        // the block above checked the file.
        QCOMPARE(again.a1->value(), 120);
        QCOMPARE(again.a2->value(), 5);
        QVERIFY(again.A3_1->isChecked());
        QVERIFY(again.b1->isChecked() && !again.b2->isChecked() && again.b3->isChecked() && !again.b4->isChecked());
        QCOMPARE(again.b3_1->value(), 2);
        QCOMPARE(again.b4_1->value(), 4);
        QVERIFY(again.allowRepeat->isChecked());
        QVERIFY(again.lanes->isChecked());
    }

    void aFailedWriteIsReportedAndNotCalledSaved()
    {
        TempDataFolder folder(false);
        // A folder where the settings file should be: the rename over it fails.
        QVERIFY(QDir().mkpath(GlobalConfig::settingsFilePath()));
        // The result is not looked at: the failed save leaves the dialog open, so the steps have
        // to end it with close().
        withDialog([](FormConfig *d) {
            d->a1->setValue(77);
            d->button_Save->click();
            QVERIFY(d->isVisible()); // still open, so the operator can try again
            QCOMPARE(Dialogs::shown().size(), 1);
            const Dialogs::Shown box = Dialogs::shown().first();
            QCOMPARE(box.icon, Dialogs::Icon::Warning);
            QVERIFY(box.text.contains(QLatin1Char('\n')));
            // section(…, 1) is everything after the first line break: "x\ny" gives "y", while
            // "x\n" gives an empty string and fails. The message must therefore carry a reason
            // below its first line.
            QVERIFY(box.text.section(QLatin1Char('\n'), 1).size() > 0); // the writer's reason
            d->close();
        });
        QCOMPARE(GlobalConfig::config.a1(), 77); // in effect for this run
    }

    void theSynonymsButtonEditsTheTable()
    {
        TempDataFolder folder(false);
        const QString path = Harbek::Helper::SynonymTable::filePath(folder.path());
        // The table must not exist yet, or the check inside the dialog could not show that opening
        // it creates the file.
        QVERIFY(!QFile::exists(path));
        const QString edited = QStringLiteral("迅速,快速,飞快\nbig,large,huge\n");
        withDialog([&](FormConfig *d) {
            whenModalShown<Harbek::ConfigFrm::FrmSynonyms>([&](Harbek::ConfigFrm::FrmSynonyms *s) {
                // The built-in table, written on first use.
                QVERIFY(QFile::exists(path));
                // The text box holds \n line ends whatever the file uses, so \r\n is reduced to \n
                // before the two are compared.
                QCOMPARE(s->textBox1->toPlainText(),
                    QString::fromUtf8(fileBytes(path)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
                QVERIFY(!s->textBox1->toPlainText().isEmpty());
                // Replaces the whole text through the cursor, as an operator's typing would,
                // rather than resetting the document.
                s->textBox1->selectAll();
                s->textBox1->insertPlainText(edited);
                s->button_Save->click();
            });
            d->button1->click();
            // The settings dialog is closed without saving, yet the edited table must be in its
            // file: the synonyms are stored by their own Save button.
            d->close();
        });
        QCOMPARE(Harbek::Helper::SynonymTable::readOrCreate(folder.path()), edited);
        QCOMPARE(Dialogs::shown().size(), 1);
        // Two lines were entered, and the one message shown must contain the digit 2.
        QVERIFY(Dialogs::shown().first().text.contains(QLatin1Char('2')));
    }
};

POSTLOOM_TEST(FormConfigTest)
#include "FormConfigTest.moc"
