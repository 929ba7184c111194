#include "keywords/UserControl_Words.h"

#include "groups/FormGroup.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;
using Harbek::ConfigFrm::ListCell;
using Harbek::ConfigFrm::ListRow;
using Harbek::Helper::SQLiteHelper;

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

    listView1 = new Harbek::ConfigFrm::ListView(
        { QStringLiteral("编号"), QStringLiteral("关键词"), QStringLiteral("链接地址"), QStringLiteral("分组") });
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 120, 180, 90 });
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
}

void UserControl_Words::GetRun()
{
    loadData2();
    loadData();
}

void UserControl_Words::loadData2()
{
    try {
        GroupDt = GroupFilter::read(GlobalConfig::gtype::words);
        GroupFilter::refill(ComboBox_Group, GroupDt);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取关键词分组失败：") + QString::fromUtf8(e.what()));
    }
}

void UserControl_Words::refillGroupFilter()
{
    const QString keep = GroupFilter::lastChoice(ComboBox_Group);
    loadData2();
    GroupFilter::choose(ComboBox_Group, keep);
}

void UserControl_Words::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载关键词列表"), kLabel);
    try {
        const Harbek::Helper::DataTable words = SqlHelper::getWords(GlobalConfig::GetID(ComboBox_Group->currentText()));
        QList<ListRow> rows;
        rows.reserve(words.size());
        for (const auto &row : words.Rows) {
            const QString groupid = row[QStringLiteral("groupid")];
            const QString label = groupLabel(groupid);
            rows.append({ { row[QStringLiteral("wordid")], {} }, { row[QStringLiteral("word")], {} },
                { row[QStringLiteral("url")], {} },
                { label.isEmpty() ? NoGroupText() : label, label.isEmpty() ? QString() : groupid } });
        }
        listView1->rows()->setRows(std::move(rows));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("加载关键词列表失败：") + QString::fromUtf8(e.what()));
    }
    Harbek::Log::ReLog::Put(QStringLiteral("关键词列表加载完成，共 %1 条").arg(listView1->rows()->rowCount()), kLabel);
}

QString UserControl_Words::groupLabel(const QString &groupid) const
{
    return GroupFilter::labelFor(GroupDt, groupid);
}

void UserControl_Words::ComboBox_Group_SelectedIndexChanged(int index)
{
    if (index < 0)
        return;
    if (ComboBox_Group->currentText() == ManageGroupsText()) {
        FormGroup form(GlobalConfig::gtype::words, this);
        form.exec();
        // Back at the group the list shows, now among the refreshed groups.
        refillGroupFilter();
        return;
    }
    loadData();
}

void UserControl_Words::showError(const std::exception &e)
{
    Dialogs::warning(this, QStringLiteral("操作失败：") + QString::fromUtf8(e.what()));
}

void UserControl_Words::添加关键词ToolStripMenuItem_Click()
{
    FormWordEdit form(GroupDt, this);
    // The group the page shows is the likely one for a new keyword.
    form.chooseGroup(GroupFilter::lastChoice(ComboBox_Group));
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const int id = Harbek::Helper::ConvertHelper::ToInt(SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertKeyword, { form.word, form.url, SqlHelper::idValue(form.groupid) }));
        if (id <= 0) {
            Dialogs::error(this, QStringLiteral("关键词添加失败。"));
            return;
        }
        const QString label = groupLabel(form.groupid);
        listView1->rows()->appendRow({ { QString::number(id), {} }, { form.word, {} }, { form.url, {} },
            { label.isEmpty() ? NoGroupText() : label, label.isEmpty() ? QString() : form.groupid } });
        Dialogs::information(this, QStringLiteral("关键词添加成功。"));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void UserControl_Words::编辑选中ToolStripMenuItem_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要编辑的关键词。"));
        return;
    }
    const int index = selected.first();
    const ListRow row = listView1->rows()->row(index);
    FormWordEdit form(row[1].text, row[2].text, row[3].tag.toString(), GroupDt, this);
    if (form.exec() != Harbek::ConfigFrm::Yes)
        return;
    try {
        const int changed = SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::UpdateKeyword,
            { form.word, form.url, SqlHelper::idValue(form.groupid), SqlHelper::idValue(row[0].text) });
        if (changed <= 0) {
            Dialogs::error(this, QStringLiteral("关键词保存失败：没有记录被修改。"));
            return;
        }
        const QString label = groupLabel(form.groupid);
        listView1->rows()->replaceRow(index,
            { row[0], { form.word, {} }, { form.url, {} },
                { label.isEmpty() ? NoGroupText() : label, label.isEmpty() ? QString() : form.groupid } });
        Dialogs::information(this, QStringLiteral("关键词已保存。"));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void UserControl_Words::删除选中ToolStripMenuItem_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的关键词。"));
        return;
    }
    try {
        for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
            const QString id = listView1->rows()->row(*it).at(0).text;
            if (SQLiteHelper::ExecuteNonQuery(
                    GlobalConfig::dbConn, Catalogue::DeleteKeyword, { SqlHelper::idValue(id) })
                > 0)
                listView1->rows()->removeRow(*it);
        }
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("删除关键词失败：") + QString::fromUtf8(e.what()));
    }
}
