#include "keywords/UserControl_Urls.h"

#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/ListView.h"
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
using Harbek::ConfigFrm::ListRow;

namespace {
const QString kLabel = QStringLiteral("网址");
}

const QString &UserControl_Urls::AllTypesText()
{
    static const QString text = QStringLiteral("全部网站类型");
    return text;
}

const QString &UserControl_Urls::UnknownTypeText()
{
    static const QString text = QStringLiteral("（未知站点）");
    return text;
}

UserControl_Urls::UserControl_Urls(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserControl_Urls"));
    menuStrip2 = new QToolBar;
    menuStrip2->setObjectName(QStringLiteral("menuStrip2"));
    menuStrip2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ComboBox_WebType = new QComboBox;
    ComboBox_WebType->setObjectName(QStringLiteral("ComboBox_WebType"));
    ComboBox_WebType->setPlaceholderText(AllTypesText());
    ComboBox_WebType->setMinimumWidth(int(180 * fontMetrics().averageCharWidth() / 6.0));
    ComboBox_WebType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menuStrip2->addWidget(ComboBox_WebType);
    删除记录ToolStripMenuItem = menuStrip2->addAction(QStringLiteral("删除记录(&D)"));

    listView1 = new Harbek::ConfigFrm::ListView({ QStringLiteral("编号"), QStringLiteral("文章标题"),
        QStringLiteral("发布网址"), QStringLiteral("网站类型"), QStringLiteral("发布时间") });
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 48, 180, 180, 90, 80 });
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

    connect(删除记录ToolStripMenuItem, &QAction::triggered, this, &UserControl_Urls::删除记录ToolStripMenuItem_Click);
    connect(ComboBox_WebType, &QComboBox::currentIndexChanged, this,
        &UserControl_Urls::ComboBox_Group_SelectedIndexChanged);
}

void UserControl_Urls::GetRun()
{
    loadData2();
    loadData();
}

void UserControl_Urls::loadData2()
{
    const QSignalBlocker block(ComboBox_WebType);
    ComboBox_WebType->clear();
    ComboBox_WebType->addItem(AllTypesText());
    for (const auto &type : GlobalConfig::WebTypes)
        ComboBox_WebType->addItem(GlobalConfig::MakeLabel(type.name, type.key));
    ComboBox_WebType->setCurrentIndex(-1);
}

void UserControl_Urls::loadData()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载已发布网址列表"), kLabel);
    try {
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(GlobalConfig::GetID(ComboBox_WebType->currentText()));
        QList<ListRow> rows;
        rows.reserve(urls.size());
        for (const auto &row : urls.Rows) {
            const QString key = row[QStringLiteral("webtype")];
            const bool known = GlobalConfig::WebTypes.contains(key);
            rows.append({ { row[QStringLiteral("urlid")], {} }, { row[QStringLiteral("title")], {} },
                { row[QStringLiteral("url")], {} },
                { known ? GlobalConfig::WebTypes.name(key) : UnknownTypeText(), known ? QVariant(key) : QVariant() },
                { row[QStringLiteral("retime")], {} } });
        }
        listView1->rows()->setRows(std::move(rows));
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("加载已发布网址失败：") + QString::fromUtf8(e.what()));
    }
    Harbek::Log::ReLog::Put(
        QStringLiteral("已发布网址列表加载完成，共 %1 条").arg(listView1->rows()->rowCount()), kLabel);
}

void UserControl_Urls::ComboBox_Group_SelectedIndexChanged(int index)
{
    if (index >= 0)
        loadData();
}

void UserControl_Urls::删除记录ToolStripMenuItem_Click()
{
    const QList<int> selected = listView1->selectedRows();
    if (selected.isEmpty()) {
        Dialogs::information(this, QStringLiteral("请先选择要删除的记录。"));
        return;
    }
    try {
        for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
            const QString id = listView1->rows()->row(*it).at(0).text;
            if (Harbek::Helper::SQLiteHelper::ExecuteNonQuery(
                    GlobalConfig::dbConn, Catalogue::DeleteUrl, { SqlHelper::idValue(id) })
                > 0)
                listView1->rows()->removeRow(*it);
        }
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("删除记录失败：") + QString::fromUtf8(e.what()));
    }
}
