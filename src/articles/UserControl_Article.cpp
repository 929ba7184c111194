#include "articles/UserControl_Article.h"

#include "articles/ArticleListModel.h"
#include "articles/FormArticleEdit.h"
#include "articles/TextImport.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/BusyWork.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/ConfigFrm/SearchBox.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/PlainText.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::ConvertHelper;

namespace {

const QString kLabel = QStringLiteral("文章");

QString errorText(const std::exception &e)
{
    // Message bytes are read as UTF-8 whatever the system's locale, so Chinese text in an
    // exception stays readable.
    return QString::fromUtf8(e.what());
}

} // namespace

UserControl_Article::UserControl_Article(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserControl_Article"));
    menuStrip2 = new QToolBar;
    menuStrip2->setObjectName(QStringLiteral("menuStrip2"));
    menuStrip2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuStrip2->setFloatable(false);
    menuStrip2->setMovable(false);

    ComboBox_Group = new QComboBox;
    ComboBox_Group->setObjectName(QStringLiteral("ComboBox_Group"));
    ComboBox_Group->setEditable(false);
    ComboBox_Group->setPlaceholderText(AllGroupsText());
    // A fixed width (121 pixels at the design font), whatever the group names.
    ComboBox_Group->setFixedWidth(int(121 * fontMetrics().averageCharWidth() / 6.0));
    ComboBox_Group->setMaxVisibleItems(6);
    menuStrip2->addWidget(ComboBox_Group);

    添加文章ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("添加文章(&A)"));
    添加文章ToolStripMenuItem->setObjectName(QStringLiteral("添加文章ToolStripMenuItem"));
    编辑文章ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("编辑文章(&E)"));
    编辑文章ToolStripMenuItem->setObjectName(QStringLiteral("编辑文章ToolStripMenuItem"));
    删除文章ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("删除文章(&D)"));
    删除文章ToolStripMenuItem->setObjectName(QStringLiteral("删除文章ToolStripMenuItem"));
    全部选中ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("全部选中(&L)"));
    全部选中ToolStripMenuItem->setObjectName(QStringLiteral("全部选中ToolStripMenuItem"));
    转移分组ToolStripMenuItem1 = menuStrip2->addAction(QStringLiteral("转移分组(&M)"));
    转移分组ToolStripMenuItem1->setObjectName(QStringLiteral("转移分组ToolStripMenuItem1"));

    m_importMenu = new QMenu(this);
    导入TXT文档ToolStripMenuItem = m_importMenu->addAction(QStringLiteral("导入TXT文档(&T)…"));
    导入TXT文档ToolStripMenuItem->setObjectName(QStringLiteral("导入TXT文档ToolStripMenuItem"));
    导入文章ToolStripMenuItem = m_importMenu->menuAction();
    导入文章ToolStripMenuItem->setText(QStringLiteral("导入文章(&I)"));
    导入文章ToolStripMenuItem->setObjectName(QStringLiteral("导入文章ToolStripMenuItem"));
    menuStrip2->addAction(导入文章ToolStripMenuItem);
    if (auto *button = qobject_cast<QToolButton *>(menuStrip2->widgetForAction(导入文章ToolStripMenuItem)))
        button->setPopupMode(QToolButton::InstantPopup);

    // Under the menu strip rather than in it: the strip's commands already fill a small
    // screen (and the narrower article picker that embeds this page).
    searchBox = new Harbek::ConfigFrm::SearchBox(QStringLiteral("搜索标题或标签"));

    m_model = new ArticleListModel(this);
    listView1 = new Harbek::ConfigFrm::ListView(m_model);
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 220, 120, 90 });
    // Where to begin, while the list is empty (a first start).
    auto *hint = new Harbek::ConfigFrm::EmptyStateHint(listView1,
        QStringLiteral("列表中没有文章。\n这里是要发布的文章。先新建文章分组并在上方的分组筛选中选中它，"
                       "再添加文章或导入一个文件夹的TXT文档。"));
    hint->addButton(QStringLiteral("新建分组…"), [this] {
        FormGroup form(GlobalConfig::gtype::Articles, this);
        form.exec();
        refillGroupFilter();
        // The group just made is the one the next step needs chosen in the filter.
        if (form.addedGroupIds().size() == 1 && GroupFilter::choose(ComboBox_Group, form.addedGroupIds().first()))
            loadData();
    });
    hint->addButton(QStringLiteral("添加文章…"), [this] { 添加文章ToolStripMenuItem_Click(); });
    hint->addButton(QStringLiteral("导入TXT文档…"), [this] { 导入TXT文档ToolStripMenuItem_Click(); });
    listView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    listView1->addActions({ 添加文章ToolStripMenuItem, 编辑文章ToolStripMenuItem, 删除文章ToolStripMenuItem,
        全部选中ToolStripMenuItem, 转移分组ToolStripMenuItem1, 导入文章ToolStripMenuItem });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(menuStrip2);
    layout->addWidget(searchBox);
    layout->addWidget(listView1);
    // Never narrower than the menu strip, so no command hides behind its overflow button
    // (the picker, drawn narrower, opens wide enough for all of them).
    setMinimumWidth(menuStrip2->sizeHint().width());

    GroupFilter::track(ComboBox_Group);
    connect(ComboBox_Group, &QComboBox::currentIndexChanged, this,
        &UserControl_Article::ComboBox_Group_SelectedIndexChanged);
    // A group manager opened anywhere changes this filter's groups.
    connect(GroupEvents::instance(), &GroupEvents::changed, this, [this](int kind) {
        if (kind == static_cast<int>(GlobalConfig::gtype::Articles))
            refillGroupFilter();
    });
    // A chosen name longer than the box reads whole in its tip.
    connect(ComboBox_Group, &QComboBox::currentTextChanged, ComboBox_Group,
        [this](const QString &name) { ComboBox_Group->setToolTip(Harbek::Helper::PlainText::tip(name)); });
    connect(
        添加文章ToolStripMenuItem, &QAction::triggered, this, &UserControl_Article::添加文章ToolStripMenuItem_Click);
    connect(
        编辑文章ToolStripMenuItem, &QAction::triggered, this, &UserControl_Article::编辑文章ToolStripMenuItem_Click);
    connect(
        删除文章ToolStripMenuItem, &QAction::triggered, this, &UserControl_Article::删除文章ToolStripMenuItem_Click);
    connect(
        全部选中ToolStripMenuItem, &QAction::triggered, this, &UserControl_Article::全部选中ToolStripMenuItem_Click);
    connect(
        转移分组ToolStripMenuItem1, &QAction::triggered, this, &UserControl_Article::转移分组ToolStripMenuItem1_Click);
    connect(导入TXT文档ToolStripMenuItem, &QAction::triggered, this,
        &UserControl_Article::导入TXT文档ToolStripMenuItem_Click);
    connect(listView1, &Harbek::ConfigFrm::ListView::rowActivated, this,
        &UserControl_Article::编辑文章ToolStripMenuItem_Click);
    connect(listView1, &Harbek::ConfigFrm::ListView::deleteRequested, this,
        &UserControl_Article::删除文章ToolStripMenuItem_Click);
    connect(searchBox, &Harbek::ConfigFrm::SearchBox::searchChanged, this, [this] { loadData(); });
    connect(m_model, &SqlListModel::busyChanged, searchBox, &Harbek::ConfigFrm::SearchBox::setBusy);
    connect(m_model, &SqlListModel::loadFailed, this,
        [this](const QString &message) { Dialogs::warning(this, QStringLiteral("加载文章列表失败：") + message); });
}

// The groups come first because loadData() reads the filter box for its criteria and hands GroupDt
// to the model for the group names.
void UserControl_Article::GetRun()
{
    loadData2();
    loadData();
}

// Returns the selected articles with their bodies, for a send. A failed read is reported here and
// gives an empty list, which a caller cannot tell from an empty selection.
QList<Harbek::WebSubmit::WebDataParam> UserControl_Article::GetSelectData()
{
    QList<Harbek::WebSubmit::WebDataParam> records;
    QList<ArticleRecord> articles;
    try {
        // The bodies of the chosen articles only, read now.
        articles = SqlHelper::articlesById(m_model->ids(listView1->selectedRanges()));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取选中的文章失败：") + errorText(e));
        return records;
    }
    records.reserve(articles.size());
    // The four values are matched by position: id as text, title, body, tags. Swapping two of them
    // would still compile, since all are strings.
    for (const ArticleRecord &article : std::as_const(articles))
        records.append({ QString::number(article.aid), article.title, article.content, article.tags });
    return records;
}

// Refreshes GroupDt and the filter box together, since the box, the group column and the move
// dialog all depend on the same groups. If reading throws, the assignment does not take place and
// GroupDt keeps the former groups.
void UserControl_Article::loadData2()
{
    try {
        GroupDt = GroupFilter::read(GlobalConfig::gtype::Articles);
        GroupFilter::refill(ComboBox_Group, GroupDt);
        // The box keeps its fixed width; its drop-down shows long group names whole.
        ComboBox_Group->view()->setMinimumWidth(ComboBox_Group->view()->sizeHintForColumn(0)
            + ComboBox_Group->view()->verticalScrollBar()->sizeHint().width());
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取文章分组失败：") + errorText(e));
    }
}

void UserControl_Article::refillGroupFilter()
{
    // The choice is fetched before the refill replaces the entries. The remembered choice is used,
    // not the current text, because the current entry may be the one that opens the group manager.
    const QString keep = GroupFilter::lastChoice(ComboBox_Group);
    loadData2();
    GroupFilter::choose(ComboBox_Group, keep);
}

// Rebuilds the list from the current group and search text. Every change of filter, every search
// and every bulk command ends here, so a new condition needs to be added only in this method.
void UserControl_Article::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载文章列表"), kLabel);
    // Names go in before the criteria, so the rows the new load brings are drawn with the current
    // group names.
    m_model->setGroups(GroupDt);
    // Works on a copy of the model's criteria and replaces only the group and the search text.
    // Without the clear(), changing from group 3 to group 5 would leave two groupid conditions in
    // the list.
    ListCriteria criteria = m_model->criteria();
    criteria.equals.clear();
    // An empty id means no group is chosen; the condition is then left out altogether and articles
    // of every group are listed.
    if (const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText()); !groupid.isEmpty())
        criteria.equals.append({ QStringLiteral("groupid"), SqlHelper::idValue(groupid) });
    criteria.contains = searchBox->text();
    try {
        m_model->setCriteria(criteria);
    } catch (const std::exception &e) {
        // Rows of the former criteria would not match what the filter and the search box now say,
        // so the list is emptied.
        m_model->clear();
        Dialogs::warning(this, QStringLiteral("加载文章列表失败：") + errorText(e));
    }
    Harbek::Log::ReLog::Put(QStringLiteral("文章列表加载完成，共 %1 篇").arg(m_model->rowCount()), kLabel);
}

void UserControl_Article::ComboBox_Group_SelectedIndexChanged(int index)
{
    // Qt reports -1 when the box has no current entry, for instance after it is emptied; there is
    // no choice to act on.
    if (index < 0)
        return;
    // This entry is a command placed among the groups, so it is caught before loadData() could
    // take it for a filter.
    if (ComboBox_Group->currentText() == ManageGroupsText()) {
        FormGroup form(GlobalConfig::gtype::Articles, this);
        form.exec();
        // Back at the group the list shows, now among the refreshed groups.
        refillGroupFilter();
        return;
    }
    loadData();
}

void UserControl_Article::添加文章ToolStripMenuItem_Click()
{
    const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText());
    // A new article is stored in the group chosen in the filter, so one must be chosen. Checking
    // before the editor opens means no typed article is lost to a missing group.
    if (ConvertHelper::ToInt(groupid) <= 0) {
        Dialogs::warning(this, QStringLiteral("请先在分组筛选中选择一个文章分组，再添加文章。"));
        return;
    }
    FormArticleEdit form(this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const qint64 aid = SqlHelper::addArticle(form.title, form.html, form.tags, groupid);
        // Storing can fail in two ways, an id that is not positive or an exception, and each has
        // its own message.
        if (aid <= 0) {
            Dialogs::error(this, QStringLiteral("文章添加失败。"));
            return;
        }
        // The new article joins the list by its id without a reload, so the rows already shown
        // need not be read again.
        m_model->appendId(aid);
        Dialogs::information(this, QStringLiteral("文章添加成功。"));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("添加文章失败：") + errorText(e));
    }
}

// Edits the first selected article only, even when several are selected. The content comes from
// the database at this moment, since the list holds no bodies and its title or tags may be out of
// date.
void UserControl_Article::编辑文章ToolStripMenuItem_Click()
{
    const int row = listView1->firstSelectedRow();
    const qint64 aid = m_model->idOf(row);
    if (row < 0 || aid <= 0) {
        Dialogs::information(this, QStringLiteral("请先选择要编辑的文章。"));
        return;
    }
    QList<ArticleRecord> stored;
    try {
        stored = SqlHelper::articlesById({ aid });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取文章失败：") + errorText(e));
        return;
    }
    if (stored.isEmpty()) {
        m_model->rowChanged(row); // deleted meanwhile: the row shows it
        Dialogs::information(this, QStringLiteral("这篇文章已被删除。"));
        return;
    }
    // This is a reference into `stored`, which therefore has to live until the editor has been
    // built from it.
    const ArticleRecord &article = stored.first();
    FormArticleEdit form(article.content, article.title, article.tags, this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        // A result of 0 or less is treated as a save that changed no record, which can happen if
        // the article was deleted while the editor was open. The success message must not appear
        // then.
        if (SqlHelper::updateArticle(aid, form.title, form.html, form.tags) <= 0) {
            Dialogs::error(this, QStringLiteral("文章保存失败：没有记录被修改。"));
            return;
        }
        // Only this row is refreshed, so the list is not loaded again after an edit.
        m_model->rowChanged(row);
        Dialogs::information(this, QStringLiteral("文章已保存。"));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("保存文章失败：") + errorText(e));
    }
}

void UserControl_Article::删除文章ToolStripMenuItem_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的文章。"));
        return;
    }
    // One transaction over the selected ids, then one reload; a failure deletes nothing and
    // the list stays as it is.
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        // The work refers to the local `ids`, so this relies on runBusy() returning only once the
        // work is over and on exceptions from it arriving here, where the catch stops the reload.
        Harbek::ConfigFrm::runBusy(this, [&ids] { SqlHelper::deleteArticles(ids); });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("删除文章失败，没有删除任何文章：") + errorText(e));
        return;
    }
    loadData();
}

void UserControl_Article::全部选中ToolStripMenuItem_Click()
{
    // Focus moves from the strip to the list, so the selection is drawn as active and the next key
    // press acts on it.
    listView1->setFocus();
    listView1->selectAll();
}

void UserControl_Article::转移分组ToolStripMenuItem1_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要转移分组的文章。"));
        return;
    }
    Harbek::ConfigFrm::FrmSelectComBox form(
        QStringLiteral("转移分组"), QStringLiteral("请选择目标分组："), QString(), this);
    // Offers every entry of GroupDt, without leaving out the group the articles are already in.
    // Only the text is passed on; its id is recovered from it with GetID() after the dialog
    // closes.
    for (const auto &entry : std::as_const(GroupDt))
        form.comBox->addItem(entry.second);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    const QString target = GlobalConfig::GetID(form.resultData);
    // Yes does not guarantee a usable choice, so the id is checked again before anything is
    // written.
    if (ConvertHelper::ToInt(target) <= 0) {
        Dialogs::information(this, QStringLiteral("没有选择目标分组，文章未转移。"));
        return;
    }
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        // As in deleting, `ids` and `target` are captured by reference and must outlive the work.
        Harbek::ConfigFrm::runBusy(this, [&] { SqlHelper::moveArticlesToGroup(ids, target); });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("转移分组失败，没有转移任何文章：") + errorText(e));
        return;
    }
    // Moved articles may no longer fit the filter: with group 3 chosen, two articles moved to
    // group 5 have to leave the list.
    loadData();
}

void UserControl_Article::导入TXT文档ToolStripMenuItem_Click()
{
    const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText());
    if (ConvertHelper::ToInt(groupid) <= 0) {
        Dialogs::warning(this, QStringLiteral("请先在分组筛选中选择一个文章分组，再导入文档。"));
        return;
    }
    // The tags go with the folder: a service such as Qiita refuses an article without one,
    // and a folder of documents is usually one subject.
    QString tags;
    const QString folder
        = Dialogs::getExistingDirectoryWithText(this, QStringLiteral("导入TXT文档"), QStringLiteral("标签(&T)："),
            QStringLiteral("导入的每篇文章都加上这些标签，用逗号分隔（可不填；Qiita 要求至少一个标签）"), &tags);
    if (folder.isEmpty())
        return;
    QStringList documents;
    try {
        documents = ArticleImport::ListDocuments(folder);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("无法读取文件夹“%1”：").arg(folder) + errorText(e));
        return;
    }
    TextImport import(groupid, this, tags);
    const int stored = import.run(documents, [&](const ImportedArticle &article) { m_model->appendId(article.aid); });
    ArticleImportSummary &summary = import.summary();
    summary.listed = int(documents.size());
    Harbek::Log::ReLog::Put(
        QStringLiteral("从“%1”导入TXT文档 %2 篇（共 %3 篇）").arg(folder).arg(stored).arg(documents.size()), kLabel);
    if (!tags.isEmpty() && stored > 0)
        Harbek::Log::ReLog::Put(QStringLiteral("导入的 %1 篇文章都加上了标签：%2").arg(stored).arg(tags), kLabel);
    // One summary for the whole folder, rather than a box per file.
    const QString text = summary.describe(20, GlobalConfig::config.importMaxBytes());
    if (summary.needsAttention())
        Dialogs::warning(this, text);
    else
        Dialogs::information(this, text);
}
