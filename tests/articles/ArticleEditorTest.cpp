/*
 * Runs the article editor as a modal dialog, drives it as an operator would, and checks its result
 * code and the title, tags and html it hands back. A test first registers a callback with
 * whenModalShown and then enters execWithTimeout, so the callback acts on the open form while the
 * test function waits for it to close. Messages are read back from the Dialogs record, which is
 * emptied before each test. Where a question is expected, its answer is set before the action that
 * raises it. The data-driven tests take their cases from the _data slot of the same name.
 */
#include "articles/FormArticleEdit.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/HtmlEditor.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

using Harbek::ConfigFrm::Dialogs;

class ArticleEditorTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // Qt Test calls this before every test function and every data row, so the exact message
    // counts checked below start from zero.
    void init() { Dialogs::clearShown(); }

    // Two saves in one run: without a body the save is refused with one warning, and with only a
    // body it is accepted. Title and tags may therefore be empty, but the body may not.
    void emptyBodyWarnsAndKeepsTheWindowOpen()
    {
        FormArticleEdit form;
        whenModalShown<FormArticleEdit>([](FormArticleEdit *d) {
            d->textBox1->setText(QStringLiteral("有标题"));
            d->textBox2->setText(QStringLiteral("有标签"));
            d->保存文章SToolStripMenuItem->trigger();
            // A failing check returns from the callback only, not from the test function, so the
            // form is then left without the save that should close it.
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

    // The constructor fills title and tags at once, but the body reaches the HTML editor only by
    // the time the form is shown. Code that reads the editor earlier gets an empty string.
    void storedArticleShowsAtOnceAndReachesTheEditorWhenShown()
    {
        // Inline style, an entity and a nested span are there to reveal any rewriting of the
        // markup between loading and saving.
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

    // Typed changes: the ways out that do not save ask first; answered 不保存 they close as
    // they always did.
    void theWaysOut_data()
    {
        // The number selects a case in the switch of theWaysOut, so the rows and the cases must be
        // renumbered together.
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("asks");
        QTest::newRow("save") << 0 << int(Harbek::ConfigFrm::Yes) << false;
        QTest::newRow("exit") << 1 << int(Harbek::ConfigFrm::No) << true;
        QTest::newRow("close box") << 2 << int(Harbek::ConfigFrm::Cancel) << true;
        QTest::newRow("access key S") << 3 << int(Harbek::ConfigFrm::Yes) << false;
        QTest::newRow("access key C") << 4 << int(Harbek::ConfigFrm::No) << true;
        QTest::newRow("Esc") << 5 << int(Harbek::ConfigFrm::Cancel) << true;
        QTest::newRow("access key S in the body") << 6 << int(Harbek::ConfigFrm::Yes) << false;
    }
    void theWaysOut()
    {
        QFETCH(int, way);
        QFETCH(int, result);
        QFETCH(bool, asks);
        FormArticleEdit form(QStringLiteral("<p>x</p>"), QString(), QString());
        // Set before the form runs, because the question comes up inside the callback, while the
        // form is closing.
        if (asks)
            Dialogs::setNextAnswer(QMessageBox::Discard);
        whenModalShown<FormArticleEdit>([way](FormArticleEdit *d) {
            // The form starts with an empty title, so this makes it changed; without a change,
            // closing would raise no question.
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
            case 5:
                QTest::keyClick(d->textBox2, Qt::Key_Escape);
                break;
            case 6:
                // With the focus in the body, Alt+S has to reach the save command instead of being
                // taken as input; the html check at the end covers the second half.
                d->htmlEditor1->designView->setFocus();
                QTest::keyClick(d->htmlEditor1->designView, Qt::Key_S, Qt::AltModifier);
                break;
            }
        });
        QCOMPARE(execWithTimeout(form), result);
        QCOMPARE(Dialogs::shown().size(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Question);
            QCOMPARE(Dialogs::shown().first().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        }
        if (way == 6)
            QCOMPARE(form.html, QStringLiteral("<p>x</p>")); // Alt+S typed nothing into the body
    }

    // What changed, and what the operator answers when leaving by the close box.
    void unsavedChangesAreAskedAbout_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<int>("answer");
        // A result of -1 is no dialog code: it marks the row where the first attempt to close must
        // leave the form open.
        QTest::addColumn<int>("result");
        QTest::newRow("nothing: no question") << "" << int(QMessageBox::NoButton) << int(Harbek::ConfigFrm::Cancel);
        QTest::newRow("title, save") << "title" << int(QMessageBox::Save) << int(Harbek::ConfigFrm::Yes);
        QTest::newRow("tags, save") << "tags" << int(QMessageBox::Save) << int(Harbek::ConfigFrm::Yes);
        QTest::newRow("body, save") << "body" << int(QMessageBox::Save) << int(Harbek::ConfigFrm::Yes);
        QTest::newRow("body, discard") << "body" << int(QMessageBox::Discard) << int(Harbek::ConfigFrm::Cancel);
        QTest::newRow("title, cancel keeps editing") << "title" << int(QMessageBox::Cancel) << -1;
    }
    void unsavedChangesAreAskedAbout()
    {
        QFETCH(QString, changed);
        QFETCH(int, answer);
        QFETCH(int, result);
        FormArticleEdit form(QStringLiteral("<p>旧正文</p>"), QStringLiteral("旧标题"), QStringLiteral("旧标签"));
        if (answer != QMessageBox::NoButton)
            Dialogs::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
        whenModalShown<FormArticleEdit>([&](FormArticleEdit *d) {
            // The body has been loaded by now, so this also shows that loading it does not count
            // as a change.
            QVERIFY(!d->hasChanges());
            if (changed == QLatin1String("title"))
                d->textBox1->setText(QStringLiteral("新标题"));
            else if (changed == QLatin1String("tags"))
                d->textBox2->setText(QStringLiteral("新标签"));
            else if (changed == QLatin1String("body"))
                d->htmlEditor1->setText(QStringLiteral("<p>新正文</p>"));
            QCOMPARE(d->hasChanges(), !changed.isEmpty());
            d->close();
            // For the cancel row the first close is refused, so a second one, answered with
            // Discard, is needed to end the modal run. That makes two questions and a final result
            // of Cancel.
            if (result < 0) {
                // 取消: still open, with what was typed.
                QVERIFY(d->isVisible());
                QCOMPARE(d->textBox1->text(), QStringLiteral("新标题"));
                Dialogs::setNextAnswer(QMessageBox::Discard);
                d->close();
            }
        });
        const int closed = execWithTimeout(form);
        QCOMPARE(closed, result < 0 ? int(Harbek::ConfigFrm::Cancel) : result);
        QCOMPARE(Dialogs::shown().size(), changed.isEmpty() ? 0 : (result < 0 ? 2 : 1));
        // After a save the changed field holds the new text and the other two must still hold what
        // was loaded.
        if (result == int(Harbek::ConfigFrm::Yes)) {
            QCOMPARE(
                form.title, changed == QLatin1String("title") ? QStringLiteral("新标题") : QStringLiteral("旧标题"));
            QCOMPARE(form.tags, changed == QLatin1String("tags") ? QStringLiteral("新标签") : QStringLiteral("旧标签"));
            QCOMPARE(form.html,
                changed == QLatin1String("body") ? QStringLiteral("<p>新正文</p>") : QStringLiteral("<p>旧正文</p>"));
        }
    }
};

POSTLOOM_TEST(ArticleEditorTest)
#include "ArticleEditorTest.moc"
