/*
 * Builds the page of published URLs and keeps its list in step with a site type choice and a
 * search text. Both filters lead to loadData(), which reads them from the widgets and hands the
 * model one set of criteria. Deleting works on the selected rows and then loads again through the
 * same path. GetRun() has to fill the type choice before it loads, since the load reads that
 * choice.
 */
#include "keywords/UserControl_Urls.h"

#include "keywords/UrlListModel.h"
#include "sdk/ConfigFrm/BusyWork.h"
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
const QString kLabel = QStringLiteral("网址");
}

const QString &UserControl_Urls::AllTypesText()
{
    static const QString text = QStringLiteral("全部网站类型");
    return text;
}

// UrlListModel shows this text too, for a stored key that WebTypes does not hold.
const QString &UserControl_Urls::UnknownTypeText()
{
    static const QString text = QStringLiteral("（未知站点）");
    return text;
}

UserControl_Urls::UserControl_Urls(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserControl_Urls"));
    // The toolbar and the list are made without a parent; adding them to the layout below makes
    // this page their owner.
    menuStrip2 = new QToolBar;
    menuStrip2->setObjectName(QStringLiteral("menuStrip2"));
    menuStrip2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ComboBox_WebType = new QComboBox;
    ComboBox_WebType->setObjectName(QStringLiteral("ComboBox_WebType"));
    ComboBox_WebType->setPlaceholderText(AllTypesText());
    // Scales the width with the font: an average character of 6 pixels gives 180, one of 8 gives
    // 240.
    ComboBox_WebType->setMinimumWidth(int(180 * fontMetrics().averageCharWidth() / 6.0));
    ComboBox_WebType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menuStrip2->addWidget(ComboBox_WebType);
    删除记录ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("删除记录(&D)"));
    searchBox = new Harbek::ConfigFrm::SearchBox(QStringLiteral("搜索标题或网址"));
    menuStrip2->addWidget(searchBox);

    m_model = new UrlListModel(this);
    listView1 = new Harbek::ConfigFrm::ListView(m_model);
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 180, 180, 90, 80, 90, 56 });
    // The address takes the room the window has; the time (as the ledger writes it, with its
    // offset) is never cut, and the short job column no longer stretches.
    listView1->setStretchColumn(UrlListModel::Url);
    listView1->fitColumnTo(UrlListModel::Time, QStringLiteral("0000-00-00T00:00:00+00:00"));
    new Harbek::ConfigFrm::EmptyStateHint(listView1,
        QStringLiteral("还没有已发布的网址。\n每篇发送成功的文章的网址会记录在这里："
                       "在账号页选中账号，点“开始发送”，再选要发的文章。"));
    listView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    listView1->addAction(删除记录ToolStripMenuItem);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(menuStrip2);
    layout->addWidget(listView1);

    // The toolbar button and the list's context menu share this one action, and the list's own
    // deleteRequested signal runs the same slot, so the selection check there covers all three
    // routes.
    connect(删除记录ToolStripMenuItem, &QAction::triggered, this, &UserControl_Urls::删除记录ToolStripMenuItem_Click);
    connect(ComboBox_WebType, &QComboBox::currentIndexChanged, this,
        &UserControl_Urls::ComboBox_Group_SelectedIndexChanged);
    connect(listView1, &Harbek::ConfigFrm::ListView::deleteRequested, this,
        &UserControl_Urls::删除记录ToolStripMenuItem_Click);
    connect(searchBox, &Harbek::ConfigFrm::SearchBox::searchChanged, this, [this] { loadData(); });
    connect(m_model, &SqlListModel::busyChanged, searchBox, &Harbek::ConfigFrm::SearchBox::setBusy);
    // Failures the model reports by signal arrive here; those thrown out of setCriteria() are
    // caught in loadData(). Both show the same warning text.
    connect(m_model, &SqlListModel::loadFailed, this,
        [this](const QString &message) { Dialogs::warning(this, QStringLiteral("加载已发布网址失败：") + message); });
}

void UserControl_Urls::GetRun()
{
    loadData2();
    loadData();
}

void UserControl_Urls::loadData2()
{
    // Refilling can move the current index, and a move to 0 or above would run loadData() before
    // the choice is complete. With signals blocked, GetRun() does the loading once afterwards.
    const QSignalBlocker block(ComboBox_WebType);
    ComboBox_WebType->clear();
    ComboBox_WebType->addItem(AllTypesText());
    for (const auto &type : GlobalConfig::WebTypes)
        ComboBox_WebType->addItem(GlobalConfig::MakeLabel(type.name, type.key));
    // Index -1 leaves no entry chosen, so the box shows its placeholder, which reads the same as
    // the first entry.
    ComboBox_WebType->setCurrentIndex(-1);
}

void UserControl_Urls::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载已发布网址列表"), kLabel);
    // Starts from the criteria already in force, so whatever they hold besides equals and contains
    // is kept. equals is emptied first; otherwise each load would add another webtype condition to
    // the earlier ones.
    ListCriteria criteria = m_model->criteria();
    criteria.equals.clear();
    // The condition is added only for a non-empty key; without it the list spans all site types.
    if (const QString webtype = GlobalConfig::GetID(ComboBox_WebType->currentText()); !webtype.isEmpty())
        criteria.equals.append({ QStringLiteral("webtype"), webtype });
    criteria.contains = searchBox->text();
    try {
        m_model->setCriteria(criteria);
    } catch (const std::exception &e) {
        // Empties the list so that rows from the previous filter don't stand under the new one.
        m_model->clear();
        Dialogs::warning(this, QStringLiteral("加载已发布网址失败：") + QString::fromUtf8(e.what()));
    }
    Harbek::Log::ReLog::Put(QStringLiteral("已发布网址列表加载完成，共 %1 条").arg(m_model->rowCount()), kLabel);
}

void UserControl_Urls::ComboBox_Group_SelectedIndexChanged(int index)
{
    // An index of -1 means that no entry is chosen and starts no load; entry 0, all types, does
    // load, which is how an earlier type filter is lifted.
    if (index >= 0)
        loadData();
}

void UserControl_Urls::删除记录ToolStripMenuItem_Click()
{
    if (listView1->selectedRowCount() == 0) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的记录。"));
        return;
    }
    // One transaction over the selected ids, then one reload.
    const std::vector<qint64> ids = m_model->ids(listView1->selectedRanges());
    try {
        Harbek::ConfigFrm::runBusy(this, [&ids] { SqlHelper::deleteUrls(ids); });
    } catch (const std::exception &e) {
        // Nothing was deleted (one transaction): the list stays as it is.
        Dialogs::warning(this, QStringLiteral("删除记录失败：") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a successful delete; the filter and search text still in the widgets
    // apply again.
    loadData();
}
