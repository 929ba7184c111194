#include "keywords/UserControl_Words.h"

#include "groups/FormGroup.h"
#include "keywords/KeywordListModel.h"
#include "sdk/ConfigFrm/BusyWork.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/ConfigFrm/SearchBox.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;

namespace {
const QString kLabel = QStringLiteral("关键词");
}

UserControl_Words::UserControl_Words(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserControl_Words"));
    menuStrip2 = new QToolBar;
    menuStrip2->setObjectName(QStringLiteral("menuStrip2"));
    menuStrip2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ComboBox_Group = new QComboBox;
    ComboBox_Group->setObjectName(QStringLiteral("ComboBox_Group"));
    ComboBox_Group->setPlaceholderText(AllGroupsText());
    ComboBox_Group->setMinimumWidth(int(121 * fontMetrics().averageCharWidth() / 6.0));
    ComboBox_Group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menuStrip2->addWidget(ComboBox_Group);
    添加关键词ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("添加关键词(&A)"));
    编辑选中ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("编辑选中(&E)"));
    删除选中ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("删除选中(&D)"));

    searchBox = new Harbek::ConfigFrm::SearchBox(QStringLiteral("搜索关键词或链接"));
    menuStrip2->addWidget(searchBox);

    m_model = new KeywordListModel(this);
    listView1 = new Harbek::ConfigFrm::ListView(m_model);
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 120, 180, 90 });
    listView1->setStretchColumn(KeywordListModel::Url); // the link target takes the room
    // Where to begin, while the list is empty (a first start).
    auto *hint = new Harbek::ConfigFrm::EmptyStateHint(listView1,
        QStringLiteral("列表中没有关键词。\n发送时，关键词会作为链接插入文章（在发送设置中开启“插入关键词链接”）。"
                       "先新建关键词分组，再添加关键词。"));
    hint->addButton(QStringLiteral("新建分组…"), [this] {
        FormGroup form(GlobalConfig::gtype::words, this);
        form.exec();
        refillGroupFilter();
        // The group just made is the one the next step needs chosen in the filter.
        if (form.addedGroupIds().size() == 1 && GroupFilter::choose(ComboBox_Group, form.addedGroupIds().first()))
            loadData();
    });
    hint->addButton(QStringLiteral("添加关键词…"), [this] { 添加关键词ToolStripMenuItem_Click(); });
    listView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    listView1->addActions({ 添加关键词ToolStripMenuItem, 编辑选中ToolStripMenuItem, 删除选中ToolStripMenuItem });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(menuStrip2);
    layout->addWidget(listView1);

    connect(
        添加关键词ToolStripMenuItem, &QAction::triggered, this, &UserControl_Words::添加关键词ToolStripMenuItem_Click);
    connect(编辑选中ToolStripMenuItem, &QAction::triggered, this, &UserControl_Words::编辑选中ToolStripMenuItem_Click);
    connect(删除选中ToolStripMenuItem, &QAction::triggered, this, &UserControl_Words::删除选中ToolStripMenuItem_Click);
    connect(listView1, &Harbek::ConfigFrm::ListView::rowActivated, this,
        &UserControl_Words::编辑选中ToolStripMenuItem_Click);
    GroupFilter::track(ComboBox_Group);
    connect(
        ComboBox_Group, &QComboBox::currentIndexChanged, this, &UserControl_Words::ComboBox_Group_SelectedIndexChanged);
    // A group manager opened anywhere changes this filter's groups.
    connect(GroupEvents::instance(), &GroupEvents::changed, this, [this](int kind) {
        if (kind == static_cast<int>(GlobalConfig::gtype::words))
            refillGroupFilter();
    });
    connect(listView1, &Harbek::ConfigFrm::ListView::deleteRequested, this,
        &UserControl_Words::删除选中ToolStripMenuItem_Click);
    connect(searchBox, &Harbek::ConfigFrm::SearchBox::searchChanged, this, [this] { loadData(); });
    connect(m_model, &SqlListModel::busyChanged, searchBox, &Harbek::ConfigFrm::SearchBox::setBusy);
    connect(m_model, &SqlListModel::loadFailed, this,
        [this](const QString &message) { Dialogs::warning(this, QStringLiteral("加载关键词列表失败：") + message); });
}

// Groups come first: loadData passes GroupDt to the model and reads the chosen group from the
// combo.
void UserControl_Words::GetRun()
{
    loadData2();
    loadData();
}

void UserControl_Words::loadData2()
{
    try {
        // When read throws, the lines after it are skipped, so GroupDt, the combo and the model's
        // labels all keep their former groups.
        GroupDt = GroupFilter::read(GlobalConfig::gtype::words);
        GroupFilter::refill(ComboBox_Group, GroupDt);
        // Rows show a group made meanwhile (a keyword just filed in it) by its name.
        m_model->setGroups(GroupDt);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取关键词分组失败：") + QString::fromUtf8(e.what()));
    }
}

// Rebuilds the filter without losing the operator's choice. The choice is fetched before loadData2
// refills the combo and is put back afterwards; keyword rows are not loaded by a direct call here.
void UserControl_Words::refillGroupFilter()
{
    const QString keep = GroupFilter::lastChoice(ComboBox_Group);
    loadData2();
    GroupFilter::choose(ComboBox_Group, keep);
}

void UserControl_Words::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载关键词列表"), kLabel);
    // Labels go in ahead of the criteria, so rows read for the new criteria already find their
    // group names.
    m_model->setGroups(GroupDt);
    // Works on a copy of the current criteria, replacing only the group condition and the search
    // text. Emptying equals first keeps a former group from being combined with the new one, which
    // would ask for keywords in two groups at once.
    ListCriteria criteria = m_model->criteria();
    criteria.equals.clear();
    // When no id comes out of the chosen text, no group condition is added and keywords of every
    // group qualify.
    if (const QString groupid = GlobalConfig::GetID(ComboBox_Group->currentText()); !groupid.isEmpty())
        criteria.equals.append({ QStringLiteral("groupid"), SqlHelper::idValue(groupid) });
    criteria.contains = searchBox->text();
    try {
        m_model->setCriteria(criteria);
    } catch (const std::exception &e) {
        // Empties the list, so rows of the previous criteria do not pass for the result of the new
        // ones.
        m_model->clear();
        Dialogs::warning(this, QStringLiteral("加载关键词列表失败：") + QString::fromUtf8(e.what()));
    }
    Harbek::Log::ReLog::Put(QStringLiteral("关键词列表加载完成，共 %1 条").arg(m_model->rowCount()), kLabel);
}

void UserControl_Words::ComboBox_Group_SelectedIndexChanged(int index)
{
    if (index < 0)
        return;
    // This entry is recognised by its text, not by its place, and it must be caught before
    // loadData, which would otherwise treat it as a filter.
    if (ComboBox_Group->currentText() == ManageGroupsText()) {
        FormGroup form(GlobalConfig::gtype::words, this);
        form.exec();
        // Back at the group the list shows, now among the refreshed groups.
        refillGroupFilter();
        // No reload here: opening the manager did not choose another group to list.
        return;
    }
    loadData();
}

// Shared by adding and editing; the exception text is read as UTF-8 and shown behind a common
// prefix.
void UserControl_Words::showError(const std::exception &e)
{
    Dialogs::warning(this, QStringLiteral("操作失败：") + QString::fromUtf8(e.what()));
}

void UserControl_Words::添加关键词ToolStripMenuItem_Click()
{
    // The editor gets its own copy of GroupDt. Groups read again inside it do not flow back into
    // this page, which learns of them through GroupEvents.
    FormWordEdit form(GroupDt, this);
    // The group the page shows is the likely one for a new keyword.
    form.chooseGroup(GroupFilter::lastChoice(ComboBox_Group));
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const qint64 id = SqlHelper::addKeyword(form.word, form.url, form.groupid);
        // An id of 0 or less counts as a failed insert, and nothing is added to the list.
        if (id <= 0) {
            Dialogs::error(this, QStringLiteral("关键词添加失败。"));
            return;
        }
        // Passes on just the new id instead of running loadData, so adding one keyword does not
        // set the criteria again.
        m_model->appendId(id);
        Dialogs::information(this, QStringLiteral("关键词添加成功。"));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void UserControl_Words::编辑选中ToolStripMenuItem_Click()
{
    const int row = listView1->firstSelectedRow();
    // The id is looked up before the row is tested, so idOf has to accept the row number that
    // stands for no selection.
    const qint64 id = m_model->idOf(row);
    if (row < 0 || id <= 0) {
        Dialogs::information(this, QStringLiteral("请先选择要编辑的关键词。"));
        return;
    }
    std::optional<QStringList> stored;
    try {
        // The editor starts from the stored record, not from the texts in the list; this also
        // reveals a keyword that no longer exists.
        stored = SqlHelper::getKeyword(id);
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    if (!stored) {
        m_model->rowChanged(row); // deleted meanwhile: the row shows it
        Dialogs::information(this, QStringLiteral("这个关键词已被删除。"));
        return;
    }
    // The stored values must come as word, link and group id, in the order the constructor takes
    // them.
    FormWordEdit form(stored->value(0), stored->value(1), stored->value(2), GroupDt, this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        // The editor may stay open for a while, so the record can vanish after the check above; a
        // result of 0 then reports that nothing was saved.
        if (SqlHelper::updateKeyword(id, form.word, form.url, form.groupid) <= 0) {
            Dialogs::error(this, QStringLiteral("关键词保存失败：没有记录被修改。"));
            return;
        }
        // Only this row is refreshed; the filter and the other rows are left alone.
        m_model->rowChanged(row);
        Dialogs::information(this, QStringLiteral("关键词已保存。"));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void UserControl_Words::删除选中ToolStripMenuItem_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的关键词。"));
        return;
    }
    // One transaction over the selected ids, then one reload; a failure deletes nothing.
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        // The work refers to ids without copying it, so the vector must outlive the call. The
        // surrounding catch relies on runBusy passing on an exception from the work.
        Harbek::ConfigFrm::runBusy(this, [&ids] { SqlHelper::deleteKeywords(ids); });
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("删除关键词失败：") + QString::fromUtf8(e.what()));
        return;
    }
    loadData();
}
