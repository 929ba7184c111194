#include "sdk/Api/VerCodeStore.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmImportFolder.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/FrmVerCode.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Harbek::ConfigFrm;
using Harbek::Api::VerCodeParam;
using Harbek::Api::VerCodeStore;

class StockDialogsTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // GlobalConfig::VerCode outlives a single test: the last two leave an id of 96001 or 5 in it.
    // Clearing it keeps the tests independent of their order.
    void init()
    {
        Dialogs::clearShown();
        Harbek::GlobalConfig::VerCode.setSoftId(0);
        Harbek::GlobalConfig::VerCode.setSoftKey(QString());
    }

    // ---- FrmInputStr_More ---------------------------------------------------------------

    void inputAcceptedUnchangedGivesTheTextBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        // A text box reads these line ends back as a single line feed. The row passes only if the
        // dialog returns the string it was given when nothing was edited.
        QTest::newRow("windows line ends") << QStringLiteral("<p>开头</p>\r\n<p>第二段</p>\r\n");
        // Read back through a text box, the no-break space would arrive as an ordinary one.
        QTest::newRow("no-break space and tab") << QStringLiteral("a\u00a0b\tc");
        QTest::newRow("lone carriage return") << QStringLiteral("x\ry");
    }
    void inputAcceptedUnchangedGivesTheTextBackExactly()
    {
        QFETCH(QString, text);
        FrmInputStr_More dlg(QStringLiteral("标题"), QStringLiteral("说明"), text);
        whenModalShown<FrmInputStr_More>([](FrmInputStr_More *d) { d->button_Ok->click(); });
        QCOMPARE(execWithTimeout(dlg), int(DialogResult::Yes));
        QCOMPARE(dlg.resultText, text);
    }

    void inputEditedGivesTheTypedText()
    {
        FrmInputStr_More dlg(QStringLiteral("标题"), QStringLiteral("说明"), QStringLiteral("旧"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("标题"));
        QCOMPARE(dlg.label1->text(), QStringLiteral("说明"));
        QCOMPARE(dlg.textBox1->toPlainText(), QStringLiteral("旧"));
        whenModalShown<FrmInputStr_More>([](FrmInputStr_More *d) {
            d->textBox1->selectAll();
            d->textBox1->insertPlainText(QStringLiteral("新的"));
            // Return adds a line feed, and that is what the edited result holds. The no-break
            // space must survive on this path as well, although the text now does come from the
            // box.
            QTest::keyClick(d->textBox1, Qt::Key_Return);
            d->textBox1->insertPlainText(QStringLiteral("第二行\u00a0"));
            QTest::keyClicks(d->textBox1, QStringLiteral("!"));
            d->button_Ok->click();
        });
        QCOMPARE(execWithTimeout(dlg), int(DialogResult::Yes));
        QCOMPARE(dlg.resultText, QStringLiteral("新的\n第二行\u00a0!"));
    }

    void inputCancelledIsNotYes()
    {
        FrmInputStr_More dlg(QStringLiteral("标题"), QStringLiteral("说明"), QStringLiteral("旧"));
        whenModalShown<FrmInputStr_More>([](FrmInputStr_More *d) {
            d->textBox1->setPlainText(QStringLiteral("丢弃"));
            d->button_Cancel->click();
        });
        // Only the result code tells the caller to ignore the edit; what resultText holds after a
        // cancel is not checked.
        QVERIFY(execWithTimeout(dlg) != DialogResult::Yes);
    }

    // ---- FrmSelectComBox ----------------------------------------------------------------

    void selectGivesTheChosenEntry_data()
    {
        // The entry to select when the dialog opens.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pick"); // -1: leave the first choice
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty value picks the first") << QString() << -1 << QStringLiteral("默认分组 ⟦1⟧");
        QTest::newRow("value picks its entry") << QStringLiteral("第三组 ⟦7⟧") << -1 << QStringLiteral("第三组 ⟦7⟧");
        QTest::newRow("unknown value picks the first")
            << QStringLiteral("没有") << -1 << QStringLiteral("默认分组 ⟦1⟧");
        QTest::newRow("operator picks another") << QString() << 1 << QStringLiteral("第二组 ⟦4⟧");
    }
    void selectGivesTheChosenEntry()
    {
        QFETCH(QString, value);
        QFETCH(int, pick);
        QFETCH(QString, expected);
        FrmSelectComBox dlg(QStringLiteral("移动到分组"), QStringLiteral("目标分组："), value);
        // The constructor received the value while the list was still empty, so the dialog has to
        // look up the matching entry later, after the caller has filled the list.
        dlg.comBox->addItems(
            { QStringLiteral("默认分组 ⟦1⟧"), QStringLiteral("第二组 ⟦4⟧"), QStringLiteral("第三组 ⟦7⟧") });
        whenModalShown<FrmSelectComBox>([pick](FrmSelectComBox *d) {
            // With -1 the dialog's own preselection is what gets accepted, which is how the first
            // three rows test it.
            if (pick >= 0)
                d->comBox->setCurrentIndex(pick);
            d->button_Ok->click();
        });
        QCOMPARE(execWithTimeout(dlg), int(DialogResult::Yes));
        QCOMPARE(dlg.resultData, expected);
    }

    void selectFromAnEmptyListWarnsAndStaysOpen()
    {
        FrmSelectComBox dlg(QStringLiteral("移动到分组"), QStringLiteral("目标分组："), QString());
        whenModalShown<FrmSelectComBox>([](FrmSelectComBox *d) {
            // With no entry to return, OK must not close the dialog. Cancel then ends the modal
            // run, and the result stays empty.
            d->button_Ok->click();
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
            d->button_Cancel->click();
        });
        QVERIFY(execWithTimeout(dlg) != DialogResult::Yes);
        QVERIFY(dlg.resultData.isEmpty());
    }

    // ---- FrmVerCode ---------------------------------------------------------------------

    // ---- FrmImportFolder ----------------------------------------------------------------

    // 导入 only for a folder that is there; the folder comes back clean and absolute, the text
    // trimmed; 选择… fills the folder from the folder dialog.
    void importFolderNeedsAFolderThatIsThere_data()
    {
        QTest::addColumn<QString>("folder"); // "<dir>" stands for an existing folder
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not there") << QStringLiteral("<dir>/没有这个") << false;
        QTest::newRow("a file") << QStringLiteral("<dir>/a.txt") << false;
        QTest::newRow("there") << QStringLiteral("<dir>") << true;
        QTest::newRow("there, untidy") << QStringLiteral("  <dir>/sub/../  ") << true;
    }
    void importFolderNeedsAFolderThatIsThere()
    {
        QFETCH(QString, folder);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FrmImportFolder form(QStringLiteral("导入TXT文档"), QStringLiteral("标签："), QStringLiteral("逗号分隔"));
        QVERIFY(!form.button_Ok->isEnabled());
        QCOMPARE(form.textBox_Text->placeholderText(), QStringLiteral("逗号分隔"));
        form.textBox_Folder->setText(QString(folder).replace(QStringLiteral("<dir>"), dir.path()));
        form.textBox_Text->setText(QStringLiteral("  Python, Qt "));
        QCOMPARE(form.button_Ok->isEnabled(), enabled);
        form.button_Ok->click();
        QCOMPARE(form.result(), enabled ? int(DialogResult::Yes) : 0);
        if (enabled) {
            QCOMPARE(form.folder(), QDir(dir.path()).absolutePath());
            QCOMPARE(form.text(), QStringLiteral("Python, Qt"));
        }
    }

    void importFolderBrowsePicksTheFolder()
    {
        QTemporaryDir dir;
        FrmImportFolder form(QStringLiteral("导入"), QStringLiteral("标签："), QString());
        Dialogs::setNextFolder(dir.path());
        form.button_Browse->click();
        QCOMPARE(form.folder(), QDir(dir.path()).absolutePath());
        QVERIFY(form.button_Ok->isEnabled());
        // Cancelled in the folder dialog: what was there stays.
        form.button_Browse->click();
        QCOMPARE(form.folder(), QDir(dir.path()).absolutePath());
    }

    void verCodeSavesSealedAndIsReadBackAtTheNextStart()
    {
        // Has to exist before the dialog saves: the dialog is given no path, and its file is
        // looked for in this folder below.
        TempDataFolder folder(false);
        // Holds characters that have a meaning in an ini file, such as the equals sign, semicolon,
        // comma and quote, plus some outside ASCII. All must survive saving and loading.
        const QString key = QStringLiteral("k3y=with/+signs,;\"中文");
        FrmVerCode dlg;
        QCOMPARE(dlg.softKey->echoMode(), QLineEdit::Password);
        whenModalShown<FrmVerCode>([&key](FrmVerCode *d) {
            d->softId->setValue(96001);
            d->softKey->setText(key);
            d->button_Save->click();
        });
        QCOMPARE(execWithTimeout(dlg), int(DialogResult::Yes));

        // In effect at once.
        QCOMPARE(Harbek::GlobalConfig::VerCode.softId(), 96001);
        QCOMPARE(Harbek::GlobalConfig::VerCode.softKey(), key);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);

        // On disk the key is sealed, never in the clear.
        QFile file(VerCodeStore::filePath(folder.path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains(key.toUtf8()));
        // The search for the whole key could miss merely because some characters were escaped, so
        // its plain ASCII start is looked for separately. The marker checked next shows that the
        // sealed form was written.
        QVERIFY(!bytes.contains("k3y"));
        QVERIFY(bytes.contains(Harbek::Helper::MySecurity::Marker().toUtf8()));

        // The next start reads them back, and the dialog shows them.
        VerCodeParam next;
        QString error;
        QVERIFY2(VerCodeStore::load(folder.path(), next, &error), qPrintable(error));
        QCOMPARE(next.softId(), 96001);
        QCOMPARE(next.softKey(), key);
        FrmVerCode again;
        QCOMPARE(again.softId->value(), 96001);
        QCOMPARE(again.softKey->text(), key);
    }

    void verCodeWriteFailureIsReportedAndTheDialogStaysOpen()
    {
        TempDataFolder folder(false);
        // A folder where the file should be: it cannot be written.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("captcha.ini")));
        FrmVerCode dlg;
        whenModalShown<FrmVerCode>([](FrmVerCode *d) {
            d->softId->setValue(5);
            d->softKey->setText(QStringLiteral("secret"));
            d->button_Save->click();
            // The failed save leaves the dialog open with one warning, so the operator can try
            // again. Here Cancel ends the run.
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
            d->button_Cancel->click();
        });
        // Cancelling after the failed write is not a Yes, yet the id entered before it is not
        // taken back.
        QVERIFY(execWithTimeout(dlg) != DialogResult::Yes);
        QCOMPARE(Harbek::GlobalConfig::VerCode.softId(), 5); // still in effect for this run
    }
};

POSTLOOM_TEST(StockDialogsTest)
#include "StockDialogsTest.moc"
