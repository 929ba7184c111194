/*
 * Builds the article editing window and decides how it may close. The constructors create the
 * controls, the first show event loads the body, and from then on hasChanges() compares the fields
 * with the opening values. The save command copies the fields into the public members and ends
 * with Yes; the exit command and reject() both go through mayClose() first, so edits are not
 * dropped without a question.
 */
#include "articles/FormArticleEdit.h"

#include "resources/Resources.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/HtmlEditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

FormArticleEdit::FormArticleEdit(QWidget *parent)
    : QDialog(parent)
{
    InitializeComponent();
}

FormArticleEdit::FormArticleEdit(const QString &_html, const QString &_title, const QString &_tags, QWidget *parent)
    : QDialog(parent)
    , html(_html)
    , title(_title)
    , tags(_tags)
{
    // The text boxes exist only after this call, so the title and tags are filled in afterwards.
    InitializeComponent();
    textBox1->setText(_title);
    textBox2->setText(_tags);
}

void FormArticleEdit::InitializeComponent()
{
    setObjectName(QStringLiteral("FormArticleEdit"));
    setWindowTitle(QStringLiteral("文章编辑"));

    menuStrip1 = new QToolBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    menuStrip1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuStrip1->setIconSize(QSize(16, 16));
    menuStrip1->setFloatable(false);
    menuStrip1->setMovable(false);
    保存文章SToolStripMenuItem = menuStrip1->addAction(Properties::Resources::okIcon(), QStringLiteral("保存文章(&S)"));
    保存文章SToolStripMenuItem->setObjectName(QStringLiteral("保存文章SToolStripMenuItem"));
    // A tool button shows the caption without its mnemonic, so the access key is a shortcut,
    // one that works from every field of the window, the body included.
    保存文章SToolStripMenuItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    保存文章SToolStripMenuItem->setShortcutContext(Qt::WindowShortcut);
    退出返回CToolStripMenuItem = menuStrip1->addAction(Properties::Resources::noIcon(), QStringLiteral("退出返回(&C)"));
    退出返回CToolStripMenuItem->setObjectName(QStringLiteral("退出返回CToolStripMenuItem"));
    退出返回CToolStripMenuItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));

    auto *fields = new QWidget;
    label1 = new QLabel(QStringLiteral("文章标题："), fields);
    textBox1 = new QLineEdit(fields);
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox1->setMinimumWidth(253);
    label1->setBuddy(textBox1);
    label2 = new QLabel(QStringLiteral("文章标签："), fields);
    textBox2 = new QLineEdit(fields);
    textBox2->setObjectName(QStringLiteral("textBox2"));
    textBox2->setMinimumWidth(192);
    label2->setBuddy(textBox2);
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(label1);
    row->addWidget(textBox1, 4);
    row->addSpacing(6);
    row->addWidget(label2);
    row->addWidget(textBox2, 3);

    htmlEditor1 = new Harbek::ConfigFrm::HtmlEditor;
    htmlEditor1->setObjectName(QStringLiteral("htmlEditor1"));

    splitContainer1 = new QSplitter(Qt::Vertical, this);
    splitContainer1->setObjectName(QStringLiteral("splitContainer1"));
    // Dragging the splitter can then shrink a panel but never hide the fields or the body.
    splitContainer1->setChildrenCollapsible(false);
    splitContainer1->addWidget(fields);
    splitContainer1->addWidget(htmlEditor1);
    // Extra height goes to the body editor; the fields panel keeps its own when the window grows.
    splitContainer1->setStretchFactor(0, 0);
    splitContainer1->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuStrip1);
    layout->addWidget(splitContainer1);

    setTabOrder(textBox1, textBox2);
    setTabOrder(textBox2, htmlEditor1);

    connect(保存文章SToolStripMenuItem, &QAction::triggered, this, &FormArticleEdit::保存文章SToolStripMenuItem_Click);
    connect(退出返回CToolStripMenuItem, &QAction::triggered, this, &FormArticleEdit::退出返回CToolStripMenuItem_Click);

    // The size is set before the splitter is divided and the window centred, because the split
    // below uses height().
    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(617, 348));
    // The fields panel starts at the height of its row (37 pixels at the design font).
    splitContainer1->setSizes({ fields->sizeHint().height(), height() });
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
}

void FormArticleEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can receive more than one show event; loading the body again would overwrite what
    // has been typed since.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormArticleEdit_Shown();
    }
}

void FormArticleEdit::FormArticleEdit_Shown()
{
    htmlEditor1->setText(html);
    // The control may return the HTML in a form other than the one it was given, so this
    // read-back, not `html`, is what hasChanges() compares with. Comparing with `html` could
    // report a change nobody made.
    m_loadedHtml = htmlEditor1->Text();
    textBox1->setFocus();
}

bool FormArticleEdit::hasChanges() const
{
    // Before the first show the control does not hold the body yet, so only the title and tags
    // count until m_shownOnce is set.
    return textBox1->text() != title || textBox2->text() != tags
        || (m_shownOnce && htmlEditor1->Text() != m_loadedHtml);
}

// Saving closes the dialog from inside this method, so it answers false both then and after a
// cancel. A caller that went on to close after a save would replace the result Yes with its own.
bool FormArticleEdit::mayClose()
{
    if (!hasChanges())
        return true;
    switch (Harbek::ConfigFrm::Dialogs::askSave(this, QStringLiteral("文章已修改，是否保存？"))) {
    case Harbek::ConfigFrm::Dialogs::SaveAnswer::Save:
        保存文章SToolStripMenuItem_Click(); // closes with Yes, or stays open on an empty body
        return false;
    case Harbek::ConfigFrm::Dialogs::SaveAnswer::Discard:
        return true;
    case Harbek::ConfigFrm::Dialogs::SaveAnswer::Cancel:
        break;
    }
    return false;
}

// QDialog's default handling brings both Esc and the close box here, so one override covers them.
// When mayClose() refuses, the base call is skipped and the dialog stays as it is.
void FormArticleEdit::reject()
{
    if (mayClose())
        QDialog::reject();
}

void FormArticleEdit::保存文章SToolStripMenuItem_Click()
{
    // An empty body stops the save with the window still open. `html` is already replaced by then,
    // which does not disturb hasChanges(), since that compares with m_loadedHtml.
    html = htmlEditor1->Text();
    if (html.isEmpty()) {
        Harbek::ConfigFrm::Dialogs::warning(this, QStringLiteral("文章内容不能为空，请先输入正文。"));
        return;
    }
    // These two change only once the save is certain: hasChanges() compares the text boxes with
    // them, so copying them before the body check would make a refused save look like an unchanged
    // article.
    title = textBox1->text();
    tags = textBox2->text();
    done(Harbek::ConfigFrm::Yes);
}

void FormArticleEdit::退出返回CToolStripMenuItem_Click()
{
    // done() does not pass through reject(), so the question is asked once and the result is No
    // rather than Cancel.
    if (mayClose())
        done(Harbek::ConfigFrm::No);
}
