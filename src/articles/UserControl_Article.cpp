#include "articles/UserControl_Article.h"

#include "articles/FormArticleEdit.h"
#include "articles/TextImport.h"
#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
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
using Harbek::ConfigFrm::ListCell;
using Harbek::ConfigFrm::ListRow;
using Harbek::Helper::ConvertHelper;
using Harbek::Helper::SQLiteHelper;

namespace {

const QString kLabel = QStringLiteral("文章");

QString errorText(const std::exception &e)
{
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

    listView1 = new Harbek::ConfigFrm::ListView(
        { QStringLiteral("编号"), QStringLiteral("标题"), QStringLiteral("标签"), QStringLiteral("分组") });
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
    connect(ComboBox_Group, &QComboBox::currentTextChanged, ComboBox_Group, &QWidget::setToolTip);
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
}

void UserControl_Article::GetRun()
{
    loadData2();
    loadData();
}

QList<Harbek::WebSubmit::WebDataParam> UserControl_Article::GetSelectData() const
{
    QList<Harbek::WebSubmit::WebDataParam> records;
    const QList<int> selected = listView1->selectedRows();
    records.reserve(selected.size());
    for (int index : selected) {
        const ListRow &row = listView1->rows()->row(index);
        records.append({ row.at(0).text, row.at(1).text, row.at(1).tag.toString(), row.at(2).text });
    }
    return records;
}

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
    const QString keep = GroupFilter::lastChoice(ComboBox_Group);
    loadData2();
    GroupFilter::choose(ComboBox_Group, keep);
}

void UserControl_Article::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载文章列表"), kLabel);
    try {
        const Harbek::Helper::DataTable articles
            = SqlHelper::getArticles(GlobalConfig::GetID(ComboBox_Group->currentText()));
        const QString title = QStringLiteral("title");
        const QString content = QStringLiteral("content");
        const QString tags = QStringLiteral("tags");
        const QString aid = QStringLiteral("aid");
        const QString groupid = QStringLiteral("groupid");
        QList<ListRow> rows;
        rows.reserve(articles.size());
        for (const auto &row : articles.Rows)
            rows.append({ { row[aid], {} }, { row[title], row[content] }, { row[tags], {} },
                { groupLabel(row[groupid]), {} } });
        listView1->rows()->setRows(std::move(rows));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("加载文章列表失败：") + errorText(e));
    }
    Harbek::Log::ReLog::Put(QStringLiteral("文章列表加载完成，共 %1 篇").arg(listView1->rows()->rowCount()), kLabel);
}

QString UserControl_Article::groupLabel(const QString &groupid) const
{
    const QString label = GroupFilter::labelFor(GroupDt, groupid);
    return label.isEmpty() ? NoGroupText() : label;
}

void UserControl_Article::appendArticle(
    int aid, const QString &title, const QString &body, const QString &tags, const QString &groupid)
{
    listView1->rows()->appendRow(
        { { QString::number(aid), {} }, { title, body }, { tags, {} }, { groupLabel(groupid), {} } });
}

void UserControl_Article::ComboBox_Group_SelectedIndexChanged(int index)
{
    if (index < 0)
        return;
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
    if (ConvertHelper::ToInt(groupid) <= 0) {
        Dialogs::warning(this, QStringLiteral("请先在分组筛选中选择一个文章分组，再添加文章。"));
        return;
    }
    FormArticleEdit form(this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const int aid = ConvertHelper::ToInt(SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
            { form.title, form.html, form.tags, SqlHelper::idValue(groupid) }));
        if (aid <= 0) {
            Dialogs::error(this, QStringLiteral("文章添加失败。"));
            return;
        }
        appendArticle(aid, form.title, form.html, form.tags, groupid);
        Dialogs::information(this, QStringLiteral("文章添加成功。"));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("添加文章失败：") + errorText(e));
    }
}

void UserControl_Article::编辑文章ToolStripMenuItem_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要编辑的文章。"));
        return;
    }
    const int index = selected.first();
    const ListRow row = listView1->rows()->row(index);
    FormArticleEdit form(row.at(1).tag.toString(), row.at(1).text, row.at(2).text, this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const int changed = SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::UpdateArticle,
            { form.title, form.html, form.tags, SqlHelper::idValue(row.at(0).text) });
        if (changed <= 0) {
            Dialogs::error(this, QStringLiteral("文章保存失败：没有记录被修改。"));
            return;
        }
        listView1->rows()->replaceRow(index, { row.at(0), { form.title, form.html }, { form.tags, {} }, row.at(3) });
        Dialogs::information(this, QStringLiteral("文章已保存。"));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("保存文章失败：") + errorText(e));
    }
}

void UserControl_Article::删除文章ToolStripMenuItem_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的文章。"));
        return;
    }
    // A row whose statement fails is kept, like one whose delete removed nothing; the first
    // error is reported once, after the walk.
    int failed = 0;
    QString firstError;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const QString aid = listView1->rows()->row(*it).at(0).text;
        try {
            if (SQLiteHelper::ExecuteNonQuery(
                    GlobalConfig::dbConn, Catalogue::DeleteArticle, { SqlHelper::idValue(aid) })
                > 0)
                listView1->rows()->removeRow(*it);
        } catch (const std::exception &e) {
            if (failed++ == 0)
                firstError = errorText(e);
        }
    }
    if (failed > 0)
        Dialogs::warning(this, QStringLiteral("有 %1 篇文章未能删除：").arg(failed) + firstError);
}

void UserControl_Article::全部选中ToolStripMenuItem_Click()
{
    listView1->setFocus();
    listView1->selectAll();
}

void UserControl_Article::转移分组ToolStripMenuItem1_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要转移分组的文章。"));
        return;
    }
    Harbek::ConfigFrm::FrmSelectComBox form(
        QStringLiteral("转移分组"), QStringLiteral("请选择目标分组："), QString(), this);
    for (const auto &entry : std::as_const(GroupDt))
        form.comBox->addItem(entry.second);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    const QString target = GlobalConfig::GetID(form.resultData);
    if (ConvertHelper::ToInt(target) <= 0) {
        Dialogs::information(this, QStringLiteral("没有选择目标分组，文章未转移。"));
        return;
    }
    int failed = 0;
    QString firstError;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const QString aid = listView1->rows()->row(*it).at(0).text;
        try {
            SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::MoveArticleToGroup,
                { SqlHelper::idValue(target), SqlHelper::idValue(aid) });
        } catch (const std::exception &e) {
            if (failed++ == 0)
                firstError = errorText(e);
        }
    }
    loadData();
    if (failed > 0)
        Dialogs::warning(this, QStringLiteral("有 %1 篇文章未能转移分组：").arg(failed) + firstError);
}

void UserControl_Article::导入TXT文档ToolStripMenuItem_Click()
{
    const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText());
    if (ConvertHelper::ToInt(groupid) <= 0) {
        Dialogs::warning(this, QStringLiteral("请先在分组筛选中选择一个文章分组，再导入文档。"));
        return;
    }
    const QString folder = Dialogs::getExistingDirectory(this, QStringLiteral("选择TXT文档所在的文件夹"));
    if (folder.isEmpty())
        return;
    QStringList documents;
    try {
        documents = ArticleImport::ListDocuments(folder);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("无法读取文件夹“%1”：").arg(folder) + errorText(e));
        return;
    }
    TextImport import(groupid, this);
    const int stored = import.run(documents, [&](const ImportedArticle &article) {
        appendArticle(article.aid, article.title, article.body, QString(), groupid);
    });
    ArticleImportSummary &summary = import.summary();
    summary.listed = int(documents.size());
    try {
        for (const QString &path : ArticleImport::PassedOver(folder))
            summary.passedOver.append(QFileInfo(path).fileName());
    } catch (const std::exception &) {
        // Listed a moment ago; a folder gone since has nothing more to name.
    }
    Harbek::Log::ReLog::Put(
        QStringLiteral("从“%1”导入TXT文档 %2 篇（共 %3 篇）").arg(folder).arg(stored).arg(documents.size()), kLabel);
    // One summary for the whole folder, rather than a box per file.
    if (summary.failed.isEmpty())
        Dialogs::information(this, summary.describe());
    else
        Dialogs::warning(this, summary.describe());
}
