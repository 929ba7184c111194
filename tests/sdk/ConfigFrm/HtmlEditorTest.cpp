/*
 * Drives the HTML editor through its design view, source view, toolbar and address prompt, and
 * checks the string that Text() returns. Text that was set and not changed comes back exactly. A
 * change in the design view replaces it with a small fragment generated from the document, while a
 * change in the source view is returned as typed until the design view is edited. Each test builds
 * its own editor and calls setText() before acting on it. Tests that open the prompt register
 * their handler before triggering the action, because the trigger does not return until the prompt
 * is closed.
 */
#include "sdk/ConfigFrm/HtmlEditor.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmAddress.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

using namespace Harbek::ConfigFrm;

namespace {

// A whole document in the form Qt's rich text classes write, with header, style sheet and inline
// styles. It serves two tests: unedited it must come back as it is, and after one typed character
// it must shrink to a single paragraph.
const QString kQtDocument = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'Noto Sans'; font-size:10pt;\">\n"
    "<p style=\" margin-top:0px; -qt-block-indent:0; text-indent:0px;\">Hello <span style=\" "
    "font-weight:700;\">world</span></p>"
    "</body></html>");

// Types through real key events, so the editor sees the same change as from an operator. The new
// text takes the format of the character before it: after a bold word it is bold too.
void typeAtEnd(HtmlEditor &editor, const QString &text)
{
    // textCursor() returns a copy. Moving it has no effect on the view until it is handed back
    // with setTextCursor().
    QTextCursor cursor = editor.designView->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.designView->setTextCursor(cursor);
    QTest::keyClicks(editor.designView, text);
}

// Selects the characters [from, to) of the design view.
void select(HtmlEditor &editor, int from, int to)
{
    // The first call moves anchor and position together, the second moves only the position, and
    // the span between them is the selection. In "one two three", 4 and 7 select "two". The break
    // between two paragraphs counts as one position.
    QTextCursor cursor = editor.designView->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor.designView->setTextCursor(cursor);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row with init() before each run.
class HtmlEditorTest final : public QObject
{
    Q_OBJECT
private slots:
    // A warning raised by the address prompt is then recorded instead of opening a second box that
    // nobody would close.
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void unchangedReadsBackExactlyWhatWasSet_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("empty") << QString();
        QTest::newRow("document with header and style sheet") << kQtDocument;
        // Double spaces, a Windows line end, a script and a table would not survive being rebuilt
        // from the rich text document, so this row passes only if the string itself was kept.
        QTest::newRow("markup the editor cannot make") << QStringLiteral(
            "<div class=\"x\"  "
            "style=\"color:red\">a</div>\r\n\n<script>alert(1)</script><table><tr><td>c</td></tr></table>");
        QTest::newRow("plain text with entities") << QStringLiteral("a &amp; b&nbsp;c <不是标签");
    }
    void unchangedReadsBackExactlyWhatWasSet()
    {
        QFETCH(QString, html);
        HtmlEditor editor;
        editor.show();
        editor.setText(html);
        QCOMPARE(editor.Text(), html);
        // A plain text edit stores line ends as a single line feed, so the source view cannot show
        // the carriage returns. Text() still has to return them, as the line before checks.
        QCOMPARE(editor.sourceView->toPlainText(), QString(html).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        // Looking at both views and moving the cursor changes nothing.
        editor.showDesign(false);
        editor.showDesign(true);
        editor.designView->moveCursor(QTextCursor::End);
        QCOMPARE(editor.Text(), html);

        // Nor does a change that is undone again.
        typeAtEnd(editor, QStringLiteral("xy"));
        QVERIFY(editor.Text() != html || html.isEmpty());
        // One undo is enough for both characters, since letters typed in a row merge into one undo
        // step. The result must then be the original string again, not a fragment generated from
        // an equal document.
        editor.action_Undo->trigger();
        QCOMPARE(editor.Text(), html);
    }

    // Each row gives the HTML to set and the fragment expected after one "!" is typed at the end
    // of the design view.
    void designEditGivesACleanFragment_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // The header and styles go, and the span with weight 700 becomes a strong element. The
        // typed mark inherits the bold, so it stands inside that element.
        QTest::newRow("toolkit document") << kQtDocument << QStringLiteral("<p>Hello <strong>world!</strong></p>");
        // Bold inside a heading is not written out, while i becomes em in the paragraph. The link
        // keeps its address, with the ampersand escaped again, and loses its style attribute.
        QTest::newRow("heading and inline elements")
            << QStringLiteral("<h2>标题 <b>粗</b></h2><p>a <i>b</i> <u>c</u> <a href=\"https://e.x/?a=1&amp;b=2\" "
                              "style=\"color:red\">链接</a> 完</p>")
            << QStringLiteral(
                   "<h2>标题 粗</h2><p>a <em>b</em> <u>c</u> <a href=\"https://e.x/?a=1&amp;b=2\">链接</a> 完!</p>");
        // The closing paragraph gives the typed mark a place outside the lists, so the list
        // structure itself must come back unchanged.
        QTest::newRow("nested lists")
            << QStringLiteral("<ul><li>one<ul><li>inner</li></ul></li><li>two</li></ul><ol><li>n</li></ol><p>end</p>")
            << QStringLiteral("<ul><li>one<ul><li>inner</li></ul></li><li>two</li></ul><ol><li>n</li></ol><p>end!</p>");
        // Two quoted paragraphs stay in one blockquote, the no-break space is written as an entity
        // again, and the image keeps only its address and alternative text: title and width are
        // dropped.
        QTest::newRow("quotation, line break, image, escaping")
            << QStringLiteral("<blockquote><p>q1</p><p>q2</p></blockquote><p>a<br>b &lt;&amp;&gt;&nbsp;<img "
                              "src=\"http://i.test/p.png?x=1&amp;y=&quot;2&quot;\" alt=\"图 &quot;1&quot;\" "
                              "title=\"t\" width=\"20\"></p><p>z</p>")
            << QStringLiteral(
                   "<blockquote><p>q1</p><p>q2</p></blockquote><p>a<br>b &lt;&amp;&gt;&nbsp;<img "
                   "src=\"http://i.test/p.png?x=1&amp;y=&quot;2&quot;\" alt=\"图 &quot;1&quot;\"></p><p>z!</p>");
        // Font and span leave "t" and "s" joined in one paragraph, the table cell becomes a
        // paragraph of its own, and the rule disappears.
        QTest::newRow("what the toolbar cannot make leaves its text")
            << QStringLiteral(
                   "<div style=\"color:red\"><font face=\"x\" color=\"blue\">t</font><span "
                   "style=\"font-size:30pt\">s</span></div><table><tr><td>c1</td></tr></table><hr><p>end</p>")
            << QStringLiteral("<p>ts</p><p>c1</p><p>end!</p>");
        // Bare text gets a paragraph around it once it is edited.
        QTest::newRow("plain text") << QStringLiteral("just text") << QStringLiteral("<p>just text!</p>");
    }
    void designEditGivesACleanFragment()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        HtmlEditor editor;
        editor.show();
        editor.setText(html);
        typeAtEnd(editor, QStringLiteral("!"));
        QCOMPARE(editor.Text(), expected);
        // The source view then shows that fragment, and it stays the result.
        editor.showDesign(false);
        QCOMPARE(editor.sourceView->toPlainText(), expected);
        // Switching views must not generate the text a second time or treat the filled source view
        // as an edit.
        QCOMPARE(editor.Text(), expected);
    }

    void toolbarMakesItsElements_data()
    {
        // The number picks the toolbar control in the switch of the test body.
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold") << 0 << QStringLiteral("<p>one <strong>two</strong> three</p>");
        QTest::newRow("italic") << 1 << QStringLiteral("<p>one <em>two</em> three</p>");
        QTest::newRow("underline") << 2 << QStringLiteral("<p>one <u>two</u> three</p>");
        // Only "two" is selected, but headings and lists apply to whole paragraphs, so the entire
        // line changes. The three inline formats above touch just the selection.
        QTest::newRow("heading 3") << 3 << QStringLiteral("<h3>one two three</h3>");
        QTest::newRow("bulleted list") << 4 << QStringLiteral("<ul><li>one two three</li></ul>");
        QTest::newRow("numbered list") << 5 << QStringLiteral("<ol><li>one two three</li></ol>");
    }
    void toolbarMakesItsElements()
    {
        QFETCH(int, tool);
        QFETCH(QString, expected);
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>one two three</p>"));
        select(editor, 4, 7);
        switch (tool) {
        case 0:
            editor.action_Bold->trigger();
            break;
        case 1:
            editor.action_Italic->trigger();
            break;
        case 2:
            editor.action_Underline->trigger();
            break;
        case 3:
            // Setting the index from code does not emit activated(), which Qt sends only for a
            // choice made by the user, so the signal is emitted by hand. Index 3 stands for
            // heading 3.
            editor.comboBox_Heading->setCurrentIndex(3);
            emit editor.comboBox_Heading->activated(3);
            break;
        case 4:
            editor.action_BulletList->trigger();
            break;
        case 5:
            editor.action_NumberList->trigger();
            break;
        }
        QCOMPARE(editor.Text(), expected);
    }

    void headingAndListsToggleBack()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>a <b>b</b></p><p>c</p>"));
        // "a b" takes positions 0 to 3, the paragraph break one more, and "c" runs from 4 to 5, so
        // this selects both paragraphs. The selection is kept for all the steps below.
        select(editor, 0, 5);
        emit editor.comboBox_Heading->activated(1);
        QCOMPARE(editor.Text(), QStringLiteral("<h1>a b</h1><h1>c</h1>"));
        // Index 0 is the ordinary paragraph. The bold of the first paragraph is lost on the way
        // through the heading and does not come back.
        emit editor.comboBox_Heading->activated(0);
        QCOMPARE(editor.Text(), QStringLiteral("<p>a b</p><p>c</p>"));

        editor.action_NumberList->trigger();
        QCOMPARE(editor.Text(), QStringLiteral("<ol><li>a b</li><li>c</li></ol>"));
        editor.action_BulletList->trigger(); // another kind of list: the list changes kind
        QCOMPARE(editor.Text(), QStringLiteral("<ul><li>a b</li><li>c</li></ul>"));
        editor.action_BulletList->trigger(); // the same kind again: out of the list
        QCOMPARE(editor.Text(), QStringLiteral("<p>a b</p><p>c</p>"));
    }

    void linkOnASelection()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>one two</p>"));
        select(editor, 4, 7);
        // Registered before the trigger, because the prompt runs its own event loop inside
        // trigger() and the handler has to act there.
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            // The prompt is shared by links and images. For a link it has no field for alternative
            // text, so the pointer is null.
            QVERIFY(!d->altText);
            // The blanks around the address must be trimmed, and the raw ampersand and quotes must
            // come out escaped in the attribute.
            d->address->setText(QStringLiteral("  https://x.test/a?b=1&c=\"2\"  "));
            d->button_Ok->click();
        });
        editor.action_Link->trigger();
        QCOMPARE(
            editor.Text(), QStringLiteral("<p>one <a href=\"https://x.test/a?b=1&amp;c=&quot;2&quot;\">two</a></p>"));

        // An empty address takes the link off the selection.
        select(editor, 4, 7);
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            // The prompt opens with the address of the selected link, in its plain form without
            // the escaping.
            QCOMPARE(d->address->text(), QStringLiteral("https://x.test/a?b=1&c=\"2\""));
            d->address->clear();
            d->button_Ok->click();
        });
        editor.action_Link->trigger();
        QCOMPARE(editor.Text(), QStringLiteral("<p>one two</p>"));
    }

    void linkWithoutSelectionInsertsTheAddressAndTypingGoesOnOutside()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>see </p>"));
        editor.designView->moveCursor(QTextCursor::End);
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            d->address->setText(QStringLiteral("https://x.test/"));
            d->button_Ok->click();
        });
        editor.action_Link->trigger();
        // Text typed right behind a link would inherit the link's format. The expected result has
        // " ok" after the closing tag, so the format must have been reset.
        QTest::keyClicks(editor.designView, QStringLiteral(" ok"));
        QCOMPARE(editor.Text(), QStringLiteral("<p>see <a href=\"https://x.test/\">https://x.test/</a> ok</p>"));
    }

    void cancelledPromptChangesNothing()
    {
        HtmlEditor editor;
        editor.show();
        // The style attribute works as a probe: a regenerated fragment would have lost it, so
        // getting the same string back shows that the cancelled prompt left the text unedited.
        const QString html = QStringLiteral("<p style=\"x\">one two</p>");
        editor.setText(html);
        select(editor, 0, 3);
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            d->address->setText(QStringLiteral("https://x.test/"));
            d->button_Cancel->click();
        });
        editor.action_Link->trigger();
        QCOMPARE(editor.Text(), html);
    }

    void imageByAddress()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>pic:</p>"));
        editor.designView->moveCursor(QTextCursor::End);
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            // For an image the prompt does offer the alternative text field.
            QVERIFY(d->altText);
            // The blank inside the address is written as it is, not percent-encoded.
            d->address->setText(QStringLiteral("https://img.test/a b.png"));
            d->altText->setText(QStringLiteral("示意图"));
            d->button_Ok->click();
        });
        editor.action_Image->trigger();
        QCOMPARE(editor.Text(), QStringLiteral("<p>pic:<img src=\"https://img.test/a b.png\" alt=\"示意图\"></p>"));
    }

    void imageWithoutAddressIsRefused()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>x</p>"));
        whenModalShown<FrmAddress>([](FrmAddress *d) {
            // An empty address is accepted for a link but not for an image. The prompt must stay
            // open with one warning recorded, and Cancel then closes it so that trigger() can
            // return.
            d->button_Ok->click();
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
            d->button_Cancel->click();
        });
        editor.action_Image->trigger();
        QCOMPARE(editor.Text(), QStringLiteral("<p>x</p>"));
    }

    void sourceEditIsReturnedAsTyped()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>x</p>"));
        editor.showDesign(false);
        // Upper case tags, an unquoted attribute, an entity beside a raw no-break space, a comment
        // and a final line end: each would change if the text were parsed and written again.
        const QString typed = QStringLiteral("<P CLASS=a>y&nbsp;\u00a0</P>\n<!-- note -->\n");
        editor.sourceView->selectAll();
        QTest::keyClicks(editor.sourceView, QStringLiteral("<P CLASS=a>y&nbsp;"));
        // The character is inserted directly rather than typed. Qt's toPlainText() turns a
        // no-break space into an ordinary one, so the editor has to read the source view another
        // way to pass.
        editor.sourceView->insertPlainText(QStringLiteral("\u00a0"));
        QTest::keyClicks(editor.sourceView, QStringLiteral("</P>"));
        QTest::keyClick(editor.sourceView, Qt::Key_Return);
        QTest::keyClicks(editor.sourceView, QStringLiteral("<!-- note -->"));
        QTest::keyClick(editor.sourceView, Qt::Key_Return);
        QCOMPARE(editor.Text(), typed);

        // The design view renders it; until it is changed there, the source stays the result.
        editor.showDesign(true);
        QVERIFY(editor.designView->document()->firstBlock().text().startsWith(QStringLiteral("y\u00a0\u00a0")));
        QCOMPARE(editor.Text(), typed);
        typeAtEnd(editor, QStringLiteral("z"));
        // One letter typed in the design view replaces the source as the result: the class
        // attribute and the comment are gone, and both no-break spaces are written as entities.
        QCOMPARE(editor.Text(), QStringLiteral("<p>y&nbsp;&nbsp; z</p>"));
    }

    void emptyLinesTypedInTheDesignView()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>a</p>"));
        editor.designView->moveCursor(QTextCursor::End);
        // What the Enter key does (the simulated key is not delivered twice in a row).
        auto newParagraph = [&editor] {
            QTextCursor cursor = editor.designView->textCursor();
            cursor.insertBlock();
            editor.designView->setTextCursor(cursor);
        };
        // The first new paragraph stays empty and the second takes "b". An empty paragraph between
        // others is written with a line break inside, or a browser would give it no height.
        newParagraph();
        newParagraph();
        QTest::keyClicks(editor.designView, QStringLiteral("b"));
        // Shift and Enter break the line inside the paragraph, which gives a br element instead of
        // a new paragraph.
        QTest::keyClick(editor.designView, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor.designView, QStringLiteral("c"));
        newParagraph();
        newParagraph();
        // The empty line between stays visible; the ones at the end leave nothing.
        QCOMPARE(editor.Text(), QStringLiteral("<p>a</p><p><br></p><p>b<br>c</p>"));
    }

    void emptiedDocumentReadsAsEmpty_data()
    {
        QTest::addColumn<bool>("inDesign");
        QTest::newRow("design") << true;
        QTest::newRow("source") << false;
    }
    void emptiedDocumentReadsAsEmpty()
    {
        QFETCH(bool, inDesign);
        HtmlEditor editor;
        editor.show();
        // A heading and a list are used because deleting all the text can leave one empty block
        // that still has such a format. It must not come out as an empty heading or list.
        editor.setText(QStringLiteral("<h1>x</h1><ul><li>y</li></ul>"));
        editor.showDesign(inDesign);
        if (inDesign) {
            editor.designView->selectAll();
            QTest::keyClick(editor.designView, Qt::Key_Delete);
            // Whatever block format is left behind, an empty document is empty text.
            QCOMPARE(editor.designView->document()->toPlainText(), QString());
        } else {
            editor.sourceView->selectAll();
            QTest::keyClick(editor.sourceView, Qt::Key_Delete);
        }
        QCOMPARE(editor.Text(), QString());
    }

    void setTextStartsOver()
    {
        HtmlEditor editor;
        editor.show();
        editor.setText(QStringLiteral("<p>a</p>"));
        typeAtEnd(editor, QStringLiteral("b"));
        // Set while the editor holds an unsaved design edit. The style attribute would be lost if
        // the editor still took its text from the design view.
        editor.setText(QStringLiteral("<p style=\"q\">new</p>"));
        QCOMPARE(editor.Text(), QStringLiteral("<p style=\"q\">new</p>"));
        QCOMPARE(editor.designView->toPlainText(), QStringLiteral("new"));
        // The undo history must not reach back over setText(), or undo would bring the previous
        // text into the new one.
        QVERIFY(!editor.action_Undo->isEnabled());
    }
};

POSTLOOM_TEST(HtmlEditorTest)
#include "HtmlEditorTest.moc"
