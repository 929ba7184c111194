#include "sdk/ConfigFrm/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs the enum declared as a
// metatype. The macro has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(Dialogs::Icon)

class DialogsTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Dialogs::setNonInteractive(true);
        Dialogs::setCaption(QStringLiteral("测试标题"));
    }
    // Runs before each data row too. Without it the second row would find two entries and the size
    // check of 1 would fail.
    void init() { Dialogs::clearShown(); }

    void eachKindRecordsIconCaptionTextAndButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Dialogs::Icon>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("buttons");
        // The button expected when no answer has been queued.
        QTest::addColumn<int>("unanswered");
        const int ok = QMessageBox::Ok;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        const QString caption = QStringLiteral("测试标题");
        QTest::newRow("information") << 0 << Dialogs::Icon::Information << caption << ok << ok;
        QTest::newRow("warning") << 1 << Dialogs::Icon::Warning << caption << ok << ok;
        QTest::newRow("error") << 2 << Dialogs::Icon::Error << caption << ok << ok;
        QTest::newRow("question defaults to No")
            << 3 << Dialogs::Icon::Question << caption << yesNo << int(QMessageBox::No);
        // The caption set in initTestCase must not show up here, hence the empty string instead of
        // the caption variable.
        QTest::newRow("plain has no caption, no icon") << 4 << Dialogs::Icon::None << QString() << ok << ok;
    }
    void eachKindRecordsIconCaptionTextAndButtons()
    {
        QFETCH(int, kind);
        QFETCH(Dialogs::Icon, icon);
        QFETCH(QString, caption);
        QFETCH(int, buttons);
        QFETCH(int, unanswered);
        const QString text = QStringLiteral("第一行\n第二行 <b>不是标记</b>");
        // Starts as true so that the question row passes only if question() really returned false.
        bool yes = true;
        switch (kind) {
        case 0:
            Dialogs::information(nullptr, text);
            break;
        case 1:
            Dialogs::warning(nullptr, text);
            break;
        case 2:
            Dialogs::error(nullptr, text);
            break;
        case 3:
            yes = Dialogs::question(nullptr, text);
            break;
        case 4:
            Dialogs::plain(nullptr, text);
            break;
        }
        QCOMPARE(Dialogs::shown().size(), 1);
        const Dialogs::Shown &box = Dialogs::shown().first();
        QCOMPARE(box.icon, icon);
        QCOMPARE(box.caption, caption);
        QCOMPARE(box.text, text);
        QCOMPARE(int(box.buttons), buttons);
        // question() returns a bool, so the expected button is turned into one: No gives false.
        // For the other kinds the default is read through show() with the same icon and buttons.
        if (kind == 3)
            QCOMPARE(yes, unanswered == QMessageBox::Yes);
        else
            QCOMPARE(int(Dialogs::show(nullptr, icon, text, QMessageBox::StandardButtons(buttons))), unanswered);
    }

    // A box may quote a service's error: the box on screen shows it as the text it is, never
    // as a headline with a picture.
    void boxShowsItsTextAsText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("warning") << 0;
        QTest::newRow("question") << 1;
        QTest::newRow("with an option") << 2;
        QTest::newRow("named answers") << 3;
    }
    void boxShowsItsTextAsText()
    {
        QFETCH(int, kind);
        const QString text
            = QStringLiteral("发布失败：<h1 style=\"color:red\">ACCOUNT BANNED</h1><img src=\"/x.png\">");
        Dialogs::setNonInteractive(false);
        QString shownText;
        int format = -1;
        whenModalShown<QMessageBox>([&](QMessageBox *box) {
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                shownText = label->text();
                format = int(label->textFormat());
            }
            box->buttons().first()->click();
        });
        switch (kind) {
        case 0:
            Dialogs::warning(nullptr, text);
            break;
        case 1:
            Dialogs::question(nullptr, text);
            break;
        case 2:
            Dialogs::informationWithOption(nullptr, text, QStringLiteral("不再提示"));
            break;
        case 3:
            Dialogs::choose(nullptr, text,
                { { QMessageBox::Yes, QStringLiteral("继续") }, { QMessageBox::No, QStringLiteral("放弃") } });
            break;
        }
        Dialogs::setNonInteractive(true);
        QCOMPARE(shownText, text);
        QCOMPARE(format, int(Qt::PlainText));
    }

    void queuedAnswersAreUsedInOrder()
    {
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Dialogs::setNextAnswer(QMessageBox::No);
        QVERIFY(Dialogs::question(nullptr, QStringLiteral("一")));
        QVERIFY(!Dialogs::question(nullptr, QStringLiteral("二")));
        QVERIFY(!Dialogs::question(nullptr, QStringLiteral("三"))); // queue used up: the default
        QCOMPARE(Dialogs::shown().size(), 3);
        QCOMPARE(Dialogs::shown().at(2).text, QStringLiteral("三"));
    }

    void fileAndFolderAnswersAndCancel()
    {
        Dialogs::setNextFileName(QStringLiteral("/tmp/账号.txt"));
        Dialogs::setNextFolder(QStringLiteral("/tmp/文章"));
        // The first call of each prompt uses up its queued path, so the second pair of calls gets
        // nothing.
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QStringLiteral("选择"), QStringLiteral("*.txt")),
            QStringLiteral("/tmp/账号.txt"));
        QCOMPARE(Dialogs::getExistingDirectory(nullptr, QStringLiteral("选择")), QStringLiteral("/tmp/文章"));
        // Nothing queued: the operator cancelled.
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QStringLiteral("选择"), QString()), QString());
        QCOMPARE(Dialogs::getExistingDirectory(nullptr, QStringLiteral("选择")), QString());
    }

    // The import's folder comes with its line of text (the tags); both are answered by the
    // hooks, the text only with a folder, and an unqueued text is empty.
    void folderWithTextAnswersAndCancel()
    {
        Dialogs::setNextFolder(QStringLiteral("/tmp/文章"));
        Dialogs::setNextText(QStringLiteral("Python, Qt"));
        Dialogs::setNextFolder(QStringLiteral("/tmp/别的"));
        QString text = QStringLiteral("上一次的");
        QCOMPARE(Dialogs::getExistingDirectoryWithText(nullptr, QString(), QString(), QString(), &text),
            QStringLiteral("/tmp/文章"));
        QCOMPARE(text, QStringLiteral("Python, Qt"));
        QCOMPARE(Dialogs::getExistingDirectoryWithText(nullptr, QString(), QString(), QString(), &text),
            QStringLiteral("/tmp/别的"));
        QCOMPARE(text, QString());
        // Cancelled: no folder, and the text is left alone.
        text = QStringLiteral("不动");
        QCOMPARE(Dialogs::getExistingDirectoryWithText(nullptr, QString(), QString(), QString(), &text), QString());
        QCOMPARE(text, QStringLiteral("不动"));
        // A text left over is dropped with the other answers.
        Dialogs::setNextText(QStringLiteral("旧"));
        Dialogs::clearShown();
        Dialogs::setNextFolder(QStringLiteral("/tmp/文章"));
        QCOMPARE(Dialogs::getExistingDirectoryWithText(nullptr, QString(), QString(), QString(), &text),
            QStringLiteral("/tmp/文章"));
        QCOMPARE(text, QString());
    }

    // A file or folder dialog opens in the home folder, then where the operator last picked
    // something; never in the working folder (for a program started from its build tree,
    // that tree). A bare suggested file name is put there too.
    void fileDialogsOpenWhereTheLastPickWas()
    {
        QTemporaryDir working;
        QTemporaryDir picked;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        Dialogs::setNonInteractive(false);
        QStringList openedIn;
        const auto answer = [&openedIn](const QString &choose) {
            whenModalShown<QFileDialog>([&openedIn, choose](QFileDialog *d) {
                openedIn << QDir(d->directory()).canonicalPath();
                if (choose.isEmpty()) {
                    d->reject();
                    return;
                }
                d->setDirectory(choose);
                static_cast<QDialog *>(d)->accept(); // QFileDialog keeps its own accept protected
            });
        };
        answer(picked.path());
        const QString folder = Dialogs::getExistingDirectory(nullptr, QStringLiteral("选择"));
        answer(QString());
        Dialogs::getOpenFileName(nullptr, QStringLiteral("选择"), QStringLiteral("*.txt"));
        QString suggested;
        whenModalShown<QFileDialog>([&suggested, &openedIn](QFileDialog *d) {
            openedIn << QDir(d->directory()).canonicalPath();
            suggested = d->selectedFiles().value(0);
            d->reject();
        });
        Dialogs::getSaveFileName(nullptr, QStringLiteral("保存"), QStringLiteral("*.csv"), QStringLiteral("urls.csv"));
        Dialogs::setNonInteractive(true);
        QDir::setCurrent(before);

        QCOMPARE(QDir(folder).canonicalPath(), QDir(picked.path()).canonicalPath());
        const QString home = QDir(QDir::homePath()).canonicalPath();
        const QString there = QDir(picked.path()).canonicalPath();
        QCOMPARE(openedIn, QStringList({ home, there, there }));
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("urls.csv"));
        QCOMPARE(QFileInfo(suggested).absoluteDir().canonicalPath(), there);
    }

    void clearShownDropsUnusedAnswers()
    {
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Dialogs::setNextFileName(QStringLiteral("/x"));
        // Drops the queues along with the record. A Yes left behind would make the question below
        // return true.
        Dialogs::clearShown();
        QVERIFY(!Dialogs::question(nullptr, QStringLiteral("?")));
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QString(), QString()), QString());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
POSTLOOM_TEST(DialogsTest)
#include "DialogsTest.moc"
