/*
 * Wraps an articles page in a dialog that lets the operator choose what to send. The first show
 * event schedules the page's loading; the start command then asks the page for the selected
 * records, keeps them in MyDatas and closes with Yes. The dialog reads no storage itself:
 * filtering, searching and fetching the bodies are the embedded page's work.
 */
#include "articles/FormSelectArticle.h"

#include "articles/UserControl_Article.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void colourCaption(QToolBar *bar, QAction *action, const QColor &colour)
{
    // The toolbar makes a button for an action when the action is added, so this must run after
    // addAction(); without a button there is nothing to colour.
    if (QWidget *button = bar->widgetForAction(action)) {
        QPalette palette = button->palette();
        // Both text roles are set so that the colour holds whichever of them the style uses to
        // draw the caption.
        palette.setColor(QPalette::ButtonText, colour);
        palette.setColor(QPalette::WindowText, colour);
        button->setPalette(palette);
    }
}

} // namespace

FormSelectArticle::FormSelectArticle(QWidget *parent)
    : QDialog(parent)
{
    InitializeComponent();
}

void FormSelectArticle::InitializeComponent()
{
    setObjectName(QStringLiteral("FormSelectArticle"));
    setWindowTitle(QStringLiteral("选择要发布的文章"));

    menuStrip1 = new QToolBar(this);
    menuStrip1->setObjectName(QStringLiteral("menuStrip1"));
    menuStrip1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuStrip1->setIconSize(QSize(16, 16));
    menuStrip1->setFloatable(false);
    menuStrip1->setMovable(false);
    请选择待发布的文章后点击此处开始发送ToolStripMenuItem = menuStrip1->addAction(
        Properties::Resources::okIcon(), QStringLiteral("请选择待发布的文章后点击此处开始发送"));
    请选择待发布的文章后点击此处开始发送ToolStripMenuItem->setObjectName(
        QStringLiteral("请选择待发布的文章后点击此处开始发送ToolStripMenuItem"));
    取消不发布了ToolStripMenuItem
        = menuStrip1->addAction(Properties::Resources::noIcon(), QStringLiteral("取消不发布了"));
    取消不发布了ToolStripMenuItem->setObjectName(QStringLiteral("取消不发布了ToolStripMenuItem"));
    colourCaption(menuStrip1, 请选择待发布的文章后点击此处开始发送ToolStripMenuItem, Qt::blue);
    colourCaption(menuStrip1, 取消不发布了ToolStripMenuItem, Qt::red);

    // The page does not load anything when constructed; its list stays empty until
    // FormSelectArticle_Shown() calls GetRun().
    userControl_Article1 = new UserControl_Article(this);
    userControl_Article1->setObjectName(QStringLiteral("userControl_Article1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuStrip1);
    layout->addWidget(userControl_Article1);

    connect(请选择待发布的文章后点击此处开始发送ToolStripMenuItem, &QAction::triggered, this,
        &FormSelectArticle::请选择待发布的文章后点击此处开始发送ToolStripMenuItem_Click);
    connect(取消不发布了ToolStripMenuItem, &QAction::triggered, this,
        &FormSelectArticle::取消不发布了ToolStripMenuItem_Click);

    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(535, 354));
    Harbek::ConfigFrm::centerOnScreen(this, parentWidget());
}

void FormSelectArticle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag is set before the timer starts, so a later show event does not schedule a second
    // load, which would reset the operator's selection.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Once the window is up and its modal loop runs, so a message of the load has a
        // window to stand over.
        QTimer::singleShot(0, this, &FormSelectArticle::FormSelectArticle_Shown);
    }
}

void FormSelectArticle::FormSelectArticle_Shown()
{
    userControl_Article1->GetRun();
}

void FormSelectArticle::请选择待发布的文章后点击此处开始发送ToolStripMenuItem_Click()
{
    // The result is empty both when nothing is selected and when the page could not read the
    // articles, so the dialog stays open in either case and Yes comes with at least one record.
    MyDatas = userControl_Article1->GetSelectData();
    if (MyDatas.isEmpty()) {
        Harbek::ConfigFrm::Dialogs::information(this, QStringLiteral("请先在列表中选择要发布的文章。"));
        return;
    }
    done(Harbek::ConfigFrm::Yes);
}

void FormSelectArticle::取消不发布了ToolStripMenuItem_Click()
{
    // MyDatas is left as it was, possibly filled by no one; the result code alone tells the caller
    // that nothing is to be sent.
    done(Harbek::ConfigFrm::No);
}
