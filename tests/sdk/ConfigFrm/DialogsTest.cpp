#include "sdk/ConfigFrm/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;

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
    void init() { Dialogs::clearShown(); }

    void eachKindRecordsIconCaptionTextAndButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Dialogs::Icon>("icon");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("unanswered");
        const int ok = QMessageBox::Ok;
        const int yesNo = QMessageBox::Yes | QMessageBox::No;
        const QString caption = QStringLiteral("测试标题");
        QTest::newRow("information") << 0 << Dialogs::Icon::Information << caption << ok << ok;
        QTest::newRow("warning") << 1 << Dialogs::Icon::Warning << caption << ok << ok;
        QTest::newRow("error") << 2 << Dialogs::Icon::Error << caption << ok << ok;
        QTest::newRow("question defaults to No")
            << 3 << Dialogs::Icon::Question << caption << yesNo << int(QMessageBox::No);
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
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QStringLiteral("选择"), QStringLiteral("*.txt")),
            QStringLiteral("/tmp/账号.txt"));
        QCOMPARE(Dialogs::getExistingDirectory(nullptr, QStringLiteral("选择")), QStringLiteral("/tmp/文章"));
        // Nothing queued: the operator cancelled.
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QStringLiteral("选择"), QString()), QString());
        QCOMPARE(Dialogs::getExistingDirectory(nullptr, QStringLiteral("选择")), QString());
    }

    void clearShownDropsUnusedAnswers()
    {
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Dialogs::setNextFileName(QStringLiteral("/x"));
        Dialogs::clearShown();
        QVERIFY(!Dialogs::question(nullptr, QStringLiteral("?")));
        QCOMPARE(Dialogs::getOpenFileName(nullptr, QString(), QString()), QString());
    }
};

POSTLOOM_TEST(DialogsTest)
#include "DialogsTest.moc"
