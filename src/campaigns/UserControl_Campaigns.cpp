#include "campaigns/UserControl_Campaigns.h"

#include "campaigns/CampaignChart.h"
#include "campaigns/FormCampaignEdit.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Log/ReLog.h"
#include "sending/CampaignRun.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"
#include "storage/Ledger.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;
using Harbek::ConfigFrm::ListCell;
using Harbek::ConfigFrm::ListRow;
using Harbek::ConfigFrm::ListView;
using namespace CampaignStore;

namespace {

QString stateText(const QString &state)
{
    if (state == State::Active)
        return QStringLiteral("进行中");
    if (state == State::Paused)
        return QStringLiteral("已暂停");
    if (state == State::Stopped)
        return QStringLiteral("已停止");
    return QStringLiteral("已结束");
}

CampaignRunner::Options runnerOptions()
{
    CampaignRunner::Options options;
    options.dataFolder = GlobalConfig::dataFolder();
    options.seed = std::uint64_t(QDateTime::currentMSecsSinceEpoch());
    options.lanes = GlobalConfig::config.lanes();
    return options;
}

FormCampaignEdit::Preview previewer()
{
    return [](const QString &name, const Rules &rules) {
        try {
            CampaignRunner runner(runnerOptions());
            return describePreview(
                name, runner.plan(Campaign { 0, name, State::Active, rules, 0, 0, QString() }, false));
        } catch (const std::exception &e) {
            return QStringList { QStringLiteral("无法读取数据库：") + QString::fromUtf8(e.what()) };
        }
    };
}

} // namespace

UserControl_Campaigns::UserControl_Campaigns(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserControl_Campaigns"));
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("toolStrip1"));
    新建ToolStripMenuItem = bar->addAction(QStringLiteral("新建"));
    编辑ToolStripMenuItem = bar->addAction(QStringLiteral("编辑"));
    bar->addSeparator();
    暂停ToolStripMenuItem = bar->addAction(QStringLiteral("暂停"));
    继续ToolStripMenuItem = bar->addAction(QStringLiteral("继续"));
    停止ToolStripMenuItem = bar->addAction(QStringLiteral("停止"));
    新建ToolStripMenuItem->setObjectName(QStringLiteral("新建ToolStripMenuItem"));
    编辑ToolStripMenuItem->setObjectName(QStringLiteral("编辑ToolStripMenuItem"));
    暂停ToolStripMenuItem->setObjectName(QStringLiteral("暂停ToolStripMenuItem"));
    继续ToolStripMenuItem->setObjectName(QStringLiteral("继续ToolStripMenuItem"));
    停止ToolStripMenuItem->setObjectName(QStringLiteral("停止ToolStripMenuItem"));
    connect(新建ToolStripMenuItem, &QAction::triggered, this, &UserControl_Campaigns::新建ToolStripMenuItem_Click);
    connect(编辑ToolStripMenuItem, &QAction::triggered, this, &UserControl_Campaigns::编辑ToolStripMenuItem_Click);
    connect(暂停ToolStripMenuItem, &QAction::triggered, this, [this] { setSelectedState(State::Paused); });
    connect(继续ToolStripMenuItem, &QAction::triggered, this, [this] { setSelectedState(State::Active); });
    connect(停止ToolStripMenuItem, &QAction::triggered, this, [this] { setSelectedState(State::Stopped); });

    listView1
        = new ListView({ QStringLiteral("名称"), QStringLiteral("状态"), QStringLiteral("账号"), QStringLiteral("文章"),
            QStringLiteral("待发"), QStringLiteral("已发"), QStringLiteral("失败"), QStringLiteral("下次发布") });
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setSelectionMode(QAbstractItemView::SingleSelection);
    listView1->setColumnWidths({ 150, 60, 44, 44, 44, 44, 44, 130 });
    connect(
        listView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &UserControl_Campaigns::showChart);
    connect(listView1, &QAbstractItemView::doubleClicked, this, &UserControl_Campaigns::编辑ToolStripMenuItem_Click);

    chart = new CampaignChart;
    // The status line shares the toolbar's row and the picture sits beside the list, so the
    // list keeps its rows on a small screen.
    label_Status = new QLabel;
    label_Status->setObjectName(QStringLiteral("label_Status"));
    label_Status->setContentsMargins(12, 0, 6, 0);
    label_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splitContainer1"));
    split->addWidget(listView1);
    split->addWidget(chart);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    split->setSizes({ 620, 380 });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(bar);
    top->addWidget(label_Status, 1);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(this, &UserControl_Campaigns::runnerNotice, this, [this](const QString &line) {
        label_Status->setText(line);
        label_Status->setToolTip(line);
        loadData();
    });
    m_refresh = new QTimer(this);
    m_refresh->setInterval(30'000);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (isVisible())
            loadData();
    });
    m_refresh->start();
}

UserControl_Campaigns::~UserControl_Campaigns()
{
    stopRunner();
}

void UserControl_Campaigns::stopRunner()
{
    if (!m_runner.joinable())
        return;
    m_runner.request_stop(); // cuts a wait at once; a post under way ends as a stopped job's
    m_runner.join();
}

void UserControl_Campaigns::GetRun()
{
    Harbek::Log::ReLog::Put(QStringLiteral("开始加载计划任务"), QStringLiteral("计划任务"));
    loadData();
    Harbek::Log::ReLog::Put(QStringLiteral("计划任务加载完成"), QStringLiteral("计划任务"));
}

void UserControl_Campaigns::loadData()
{
    const std::optional<Campaign> keep = selected();
    QList<ListRow> rows;
    try {
        CampaignRunner runner(runnerOptions());
        for (const Campaign &c : all()) {
            const std::optional<Ledger::Job> job = Ledger::job(c.jobId);
            const std::optional<QDateTime> next = c.state == State::Active ? nextDue(c.jobId) : std::nullopt;
            rows.append({ { c.name, c.id }, { stateText(c.state), c.state },
                { QString::number(members(c.rules.userGroups).size()), {} },
                { QString::number(CampaignStore::articles(c.rules.articleGroup).size()), {} },
                { QString::number(job ? job->planned : 0), {} }, { QString::number(job ? job->sent : 0), {} },
                { QString::number(job ? job->failed : 0), {} },
                { next ? next->toTimeZone(runner.zoneOf(c.rules)).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                       : QString(),
                    {} } });
        }
    } catch (const std::exception &e) {
        label_Status->setText(QStringLiteral("读取计划任务失败：") + QString::fromUtf8(e.what()));
    }
    listView1->rows()->setRows(rows);
    for (int i = 0; keep && i < rows.size(); ++i) {
        if (rows[i].first().tag.toLongLong() == keep->id)
            listView1->setCurrentIndex(listView1->rows()->index(i, 0));
    }
    if (rows.isEmpty())
        label_Status->setText(QStringLiteral("还没有计划任务：点“新建”，按天发布、每天限量、只在设定的时段发送"));
    else if (label_Status->text().isEmpty() || !runnerRunning()) {
        const auto active = std::count_if(
            rows.cbegin(), rows.cend(), [](const ListRow &row) { return row[State].tag.toString() == State::Active; });
        if (active == 0)
            label_Status->setText(QStringLiteral("没有进行中的计划任务"));
        else if (runnerRunning())
            label_Status->setText(QStringLiteral("窗口打开时自动发送到期的文章"));
        else
            label_Status->setText(QStringLiteral("%1 个计划任务进行中，窗口启动后开始发送").arg(active));
    }
    showChart();
}

std::optional<Campaign> UserControl_Campaigns::selected() const
{
    const QModelIndex current = listView1->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    try {
        return byId(listView1->rows()->row(current.row()).first().tag.toLongLong());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void UserControl_Campaigns::showChart()
{
    const std::optional<Campaign> c = selected();
    if (!c) {
        chart->setDays(QDate(), {}, {});
        return;
    }
    try {
        const QTimeZone zone = CampaignRunner(runnerOptions()).zoneOf(c->rules);
        const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
        QMap<QDate, int> planned;
        QMap<QDate, int> sent;
        for (const QDateTime &t : plannedTimes(c->jobId))
            ++planned[t.toTimeZone(zone).date()];
        for (const QDateTime &t : sentTimes(c->jobId))
            ++sent[t.toTimeZone(zone).date()];
        chart->setDays(today, planned, sent);
    } catch (const std::exception &) {
        chart->setDays(QDate(), {}, {});
    }
}

void UserControl_Campaigns::startRunner()
{
    if (runnerRunning())
        return;
    try {
        const QList<Campaign> list = all();
        if (std::none_of(list.cbegin(), list.cend(), [](const Campaign &c) { return c.state == State::Active; }))
            return;
    } catch (const std::exception &) {
        return;
    }
    if (m_runner.joinable())
        m_runner.join(); // an earlier one that ended
    m_runnerDone = false;
    m_runner = std::jthread([this](const std::stop_token &stop) {
        const CampaignRunner::Pass result = CampaignRunner(runnerOptions()).run(stop, true);
        Database::closeThreadConnections();
        m_runnerDone = true;
        if (result.ledgerFailed)
            emit runnerNotice(QStringLiteral("计划任务已停止：") + result.error);
        else
            emit runnerNotice(QString());
    });
    label_Status->setText(QStringLiteral("窗口打开时自动发送到期的文章"));
}

void UserControl_Campaigns::新建ToolStripMenuItem_Click()
{
    QString name;
    Rules rules;
    if (!FormCampaignEdit::createCampaign(this, previewer(), name, rules))
        return;
    try {
        if (byName(name)) {
            Dialogs::warning(this, QStringLiteral("已有名为“%1”的计划任务").arg(name));
            return;
        }
        const qint64 id = add(name, rules);
        CampaignRunner(runnerOptions()).plan(*byId(id), true);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("保存计划任务失败：") + QString::fromUtf8(e.what()));
        return;
    }
    loadData();
    startRunner();
}

void UserControl_Campaigns::编辑ToolStripMenuItem_Click()
{
    const std::optional<Campaign> c = selected();
    if (!c) {
        Dialogs::warning(this, QStringLiteral("请先选择一个计划任务"));
        return;
    }
    Rules rules = c->rules;
    if (!FormCampaignEdit::editCampaign(this, previewer(), c->name, rules))
        return;
    try {
        CampaignRunner(runnerOptions()).changeRules(c->id, rules);
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("保存计划任务失败：") + QString::fromUtf8(e.what()));
        return;
    }
    loadData();
}

void UserControl_Campaigns::setSelectedState(const QString &state)
{
    const std::optional<Campaign> c = selected();
    if (!c) {
        Dialogs::warning(this, QStringLiteral("请先选择一个计划任务"));
        return;
    }
    if (c->state == State::Stopped || c->state == State::Ended) {
        Dialogs::warning(this, QStringLiteral("计划任务“%1”已%2，不能再改变").arg(c->name, stateText(c->state)));
        return;
    }
    try {
        if (state == State::Stopped) {
            if (!Dialogs::question(this, QStringLiteral("停止计划任务“%1”？未发的文章将不再发送。").arg(c->name)))
                return;
            CampaignStore::stop(c->id, QStringLiteral("计划任务已停止"));
        } else {
            setState(c->id, state);
        }
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("无法改变计划任务：") + QString::fromUtf8(e.what()));
        return;
    }
    loadData();
    if (state == State::Active)
        startRunner();
}
