#include "articles/FormArticleEdit.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/HtmlEditor.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;

class ArticleEditorTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void emptyBodyWarnsAndKeepsTheWindowOpen()
    {
        FormArticleEdit form;
        whenModalShown<FormArticleEdit>([](FormArticleEdit *d) {
            d->textBox1->setText(QStringLiteral("有标题"));
            d->textBox2->setText(QStringLiteral("有标签"));
            d->保存文章SToolStripMenuItem->trigger();
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
            QCOMPARE(d->title, QString()); // not taken over by a refused save
            QCOMPARE(d->tags, QString());
            d->textBox1->clear();
            d->textBox2->clear();
            d->htmlEditor1->setText(QStringLiteral("<p>正文</p>"));
            d->保存文章SToolStripMenuItem->trigger();
        });
        QCOMPARE(execWithTimeout(form), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.title, QString());
        QCOMPARE(form.tags, QString());
        QCOMPARE(form.html, QStringLiteral("<p>正文</p>"));
    }

    void storedArticleShowsAtOnceAndReachesTheEditorWhenShown()
    {
        const QString body = QStringLiteral("<p style=\"color:red\">红 &amp; <span>字</span></p>");
        FormArticleEdit form(body, QStringLiteral("  标题 "), QStringLiteral("a,b"));
        QCOMPARE(form.textBox1->text(), QStringLiteral("  标题 "));
        QCOMPARE(form.textBox2->text(), QStringLiteral("a,b"));
        QCOMPARE(form.htmlEditor1->Text(), QString());
        whenModalShown<FormArticleEdit>([&](FormArticleEdit *d) {
            QCOMPARE(d->htmlEditor1->Text(), body);
            d->保存文章SToolStripMenuItem->trigger();
        });
        QCOMPARE(execWithTimeout(form), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(form.title, QStringLiteral("  标题 ")); // exactly as typed, never trimmed
        QCOMPARE(form.tags, QStringLiteral("a,b"));
        QCOMPARE(form.html, body);
    }

    void theThreeWaysOut_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("save") << 0 << int(Harbek::ConfigFrm::Yes);
        QTest::newRow("exit") << 1 << int(Harbek::ConfigFrm::No);
        QTest::newRow("close box") << 2 << int(Harbek::ConfigFrm::Cancel);
        QTest::newRow("access key S") << 3 << int(Harbek::ConfigFrm::Yes);
        QTest::newRow("access key C") << 4 << int(Harbek::ConfigFrm::No);
    }
    void theThreeWaysOut()
    {
        QFETCH(int, way);
        QFETCH(int, result);
        FormArticleEdit form(QStringLiteral("<p>x</p>"), QString(), QString());
        whenModalShown<FormArticleEdit>([way](FormArticleEdit *d) {
            d->textBox1->setText(QStringLiteral("打过字"));
            switch (way) {
            case 0:
                d->保存文章SToolStripMenuItem->trigger();
                break;
            case 1:
                d->退出返回CToolStripMenuItem->trigger();
                break;
            case 2:
                d->close();
                break;
            case 3:
                QTest::keyClick(d->textBox1, Qt::Key_S, Qt::AltModifier);
                break;
            case 4:
                QTest::keyClick(d->textBox1, Qt::Key_C, Qt::AltModifier);
                break;
            }
        });
        QCOMPARE(execWithTimeout(form), result);
        QVERIFY(Dialogs::shown().isEmpty());
    }
};

POSTLOOM_TEST(ArticleEditorTest)
#include "ArticleEditorTest.moc"
