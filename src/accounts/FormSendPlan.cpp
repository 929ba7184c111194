#include "accounts/FormSendPlan.h"

#include "accounts/AccountCheckBar.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sending/SendJob.h"
#include "sending/UnhealthyAccounts.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"
#include "storage/Ledger.h"

#include <QAbstractListModel>

#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Whole hours, minutes and seconds, the larger ones only when they are there.
QString duration(qint64 seconds)
{
    // 3725 seconds give h = 1, m = 62 % 60 = 2 and s = 5, shown as 1小时2分5秒. Parts that are zero
    // are left out, so 3600 is just 1小时.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    QString text;
    if (h > 0)
        text += QStringLiteral("%1小时").arg(h);
    if (m > 0)
        text += QStringLiteral("%1分").arg(m);
    // The empty test is for a duration of 0, which would otherwise give no text at all; it becomes
    // 0秒.
    if (s > 0 || text.isEmpty())
        text += QStringLiteral("%1秒").arg(s);
    return text;
}

qsizetype g_inPlaceLimit = 20000;

} // namespace

// The accounts of the plan, one row each, its text made when the view asks for it: a list of
// a million accounts costs the view only the rows in sight.
class FormSendPlan::AccountRows final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setUsers(const QList<WebUserParam> &users)
    {
        beginResetModel();
        m_users = users;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_users.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_users.size())
            return {};
        const WebUserParam &user = m_users.at(index.row());
        return QString(user.UserName + QStringLiteral("（") + GlobalConfig::WebTypes.nameOr(user.WebType, user.WebType)
            + QStringLiteral("）"));
    }

private:
    QList<WebUserParam> m_users;
};

// A plan being worked out on its own thread. The thread owns nothing of the dialog: it reads
// its copies of the accounts and articles and hands the plan back through a queued call,
// which a dialog gone by then never receives.
struct FormSendPlan::Planning
{
    quint64 round = 0;
    std::atomic_bool cancelled = false;
    QThread *thread = nullptr;

    ~Planning()
    {
        cancelled = true;
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
};

void FormSendPlan::setInPlaceLimit(qsizetype posts)
{
    g_inPlaceLimit = posts;
}

qsizetype FormSendPlan::inPlaceLimit()
{
    return g_inPlaceLimit;
}

FormSendPlan::FormSendPlan(QList<WebUserParam> users, QList<WebDataParam> articles, QWidget *parent)
    : QDialog(parent)
    , m_chosen(std::move(users))
    , m_articles(std::move(articles))
{
    setObjectName(QStringLiteral("FormSendPlan"));
    setWindowTitle(QStringLiteral("发送计划"));
    label_Schedule = new QLabel;
    label_Schedule->setObjectName(QStringLiteral("label_Schedule"));
    label_Schedule->setWordWrap(true);
    label_Summary = new QLabel;
    label_Summary->setObjectName(QStringLiteral("label_Summary"));
    label_Summary->setWordWrap(true);
    // Jobs cut off with posts whose fate is open: the job about to start looks for those
    // pairs on their services before sending them again; the operator hears of it here.
    label_Interrupted = new QLabel;
    label_Interrupted->setObjectName(QStringLiteral("label_Interrupted"));
    label_Interrupted->setWordWrap(true);
    try {
        const QStringList notices = SendJob::interruptedNotices();
        if (!notices.isEmpty())
            label_Interrupted->setText(notices.join(QLatin1Char('\n'))
                + QStringLiteral("\n本次发送遇到这些账号和文章时，会先在网站上核对，不会重复发布。"));
    } catch (const std::exception &) {
        // Only a notice: the job's claims keep those pairs from going out twice either way.
    }
    label_Interrupted->setVisible(!label_Interrupted->text().isEmpty());
    // Posts a service will refuse whatever the account (an article without the tags Qiita
    // requires, a page above Telegraph's size): said before the job, with the articles to fix.
    label_Refusals = new QLabel;
    label_Refusals->setObjectName(QStringLiteral("label_Refusals"));
    label_Refusals->setWordWrap(true);
    label_Refusals->setTextFormat(Qt::PlainText);
    // The accounts the job leaves out for their last check: who they are, and the two ways
    // on from here, so that a corrected account need not wait for another round.
    panel_LeftOut = new QWidget;
    panel_LeftOut->setObjectName(QStringLiteral("panel_LeftOut"));
    label_LeftOut = new QLabel;
    label_LeftOut->setObjectName(QStringLiteral("label_LeftOut"));
    label_LeftOut->setWordWrap(true);
    label_LeftOut->setTextFormat(Qt::PlainText);
    checkBox_IncludeUnhealthy = new QCheckBox(QStringLiteral("包括异常账号"));
    checkBox_IncludeUnhealthy->setObjectName(QStringLiteral("checkBox_IncludeUnhealthy"));
    checkBox_IncludeUnhealthy->setToolTip(QStringLiteral("本次发送也使用这些账号（不改发送设置）"));
    checkBox_IncludeUnhealthy->setChecked(GlobalConfig::config.includeUnhealthy());
    button_CheckLeftOut = new QPushButton(QStringLiteral("检查账号"));
    button_CheckLeftOut->setObjectName(QStringLiteral("button_CheckLeftOut"));
    button_CheckLeftOut->setToolTip(QStringLiteral("现在重新检查这些账号（不发文章）；通过检查的账号列入本次发送"));
    checkBar = new AccountCheckBar;
    auto *leftOutLayout = new QGridLayout(panel_LeftOut);
    leftOutLayout->setContentsMargins(0, 0, 0, 0);
    leftOutLayout->addWidget(label_LeftOut, 0, 0);
    leftOutLayout->addWidget(checkBox_IncludeUnhealthy, 0, 1);
    leftOutLayout->addWidget(button_CheckLeftOut, 0, 2);
    leftOutLayout->addWidget(checkBar, 1, 0, 1, 3);
    leftOutLayout->setColumnStretch(0, 1);
    table_Types = new QTableWidget(0, 3);
    table_Types->setObjectName(QStringLiteral("table_Types"));
    table_Types->setHorizontalHeaderLabels(
        { QStringLiteral("网站类型"), QStringLiteral("发布篇数"), QStringLiteral("会被拒绝") });
    table_Types->verticalHeader()->hide();
    // The counts as wide as their titles, the site type's name the rest.
    table_Types->horizontalHeader()->setStretchLastSection(false);
    table_Types->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_Types->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_Types->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_Types->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_Types->setSelectionMode(QAbstractItemView::NoSelection);
    list_Users = new QListView;
    list_Users->setObjectName(QStringLiteral("list_Users"));
    list_Users->setUniformItemSizes(true);
    m_userRows = new AccountRows(this);
    list_Users->setModel(m_userRows);
    list_Users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panel_Planning = new QWidget;
    panel_Planning->setObjectName(QStringLiteral("panel_Planning"));
    progress_Plan = new QProgressBar;
    progress_Plan->setObjectName(QStringLiteral("progress_Plan"));
    auto *planningLayout = new QHBoxLayout(panel_Planning);
    planningLayout->setContentsMargins(0, 0, 0, 0);
    planningLayout->addWidget(new QLabel(QStringLiteral("正在计算发送计划（核对已发布过的文章）：")));
    planningLayout->addWidget(progress_Plan, 1);
    panel_Planning->setVisible(false);
    list_Articles = new QListWidget;
    list_Articles->setObjectName(QStringLiteral("list_Articles"));
    for (const WebDataParam &article : std::as_const(m_articles))
        list_Articles->addItem(article.DataTile);
    checkBox_AllowRepeat = new QCheckBox(QStringLiteral("允许重复发布（账号已发布过的文章也再发一次）"));
    checkBox_AllowRepeat->setObjectName(QStringLiteral("checkBox_AllowRepeat"));
    checkBox_AllowRepeat->setChecked(GlobalConfig::config.allowRepeat());
    button_Start = Harbek::ConfigFrm::StockButtons::ok(QStringLiteral("开始"), this);
    button_Cancel = Harbek::ConfigFrm::StockButtons::no(QStringLiteral("取消"), this);

    auto *chosen = new QGridLayout;
    chosen->addWidget(new QLabel(QStringLiteral("各网站类型的发布篇数：")), 0, 0);
    m_usersTitle = new QLabel;
    chosen->addWidget(m_usersTitle, 0, 1);
    chosen->addWidget(new QLabel(QStringLiteral("文章（%1 篇）：").arg(m_articles.size())), 0, 2);
    chosen->addWidget(table_Types, 1, 0);
    chosen->addWidget(list_Users, 1, 1);
    chosen->addWidget(list_Articles, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Start);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label_Schedule);
    layout->addLayout(chosen, 1);
    layout->addWidget(panel_Planning);
    layout->addWidget(label_Summary);
    layout->addWidget(panel_LeftOut);
    layout->addWidget(label_Refusals);
    layout->addWidget(label_Interrupted);
    layout->addWidget(checkBox_AllowRepeat);
    layout->addLayout(buttons);

    connect(checkBox_AllowRepeat, &QCheckBox::toggled, this, &FormSendPlan::replan);
    connect(checkBox_IncludeUnhealthy, &QCheckBox::toggled, this, [this] {
        leaveOut();
        replan();
    });
    connect(button_CheckLeftOut, &QPushButton::clicked, this, &FormSendPlan::checkLeftOut);
    connect(checkBar, &AccountCheckBar::finished, this, [this](int checked, int notOk, bool cancelled) {
        m_checked = QStringLiteral("检查%1：已检查 %2 个，仍异常 %3 个。")
                        .arg(cancelled ? QStringLiteral("已取消") : QStringLiteral("完成"))
                        .arg(checked)
                        .arg(notOk);
        Harbek::Log::ReLog::Put(QStringLiteral("发送计划中的账号") + m_checked, QStringLiteral("账号"));
        leaveOut();
        replan();
    });
    connect(button_Start, &QPushButton::clicked, this, [this] { done(Harbek::ConfigFrm::Yes); });
    // 取消 also stops a plan being worked out; nothing of it is kept.
    connect(button_Cancel, &QPushButton::clicked, this, [this] { done(Harbek::ConfigFrm::Cancel); });
    connect(this, &QDialog::finished, this, &FormSendPlan::cancelPlanning);
    button_Start->setDefault(true);
    leaveOut();
    replan();
    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(620, 420));
}

FormSendPlan::~FormSendPlan()
{
    cancelPlanning();
}

bool FormSendPlan::allowRepeat() const
{
    // Read from the box itself, so replan() and the caller get the same answer. The choice is not
    // written back to the configuration here.
    return checkBox_AllowRepeat->isChecked();
}

bool FormSendPlan::includeUnhealthy() const
{
    return checkBox_IncludeUnhealthy->isChecked();
}

FormSendPlan::Kept FormSendPlan::keep(const QList<WebUserParam> &chosen, bool readHealth, bool include)
{
    // The job leaves out the accounts whose last check found them unusable before it draws
    // its schedule; the plan does the same, so the counts shown are the job's.
    Kept kept;
    kept.users = chosen;
    if (!readHealth)
        return kept;
    try {
        QList<WebUserParam> healthy = chosen;
        kept.leftOut = UnhealthyAccounts::leaveOut(healthy);
        if (!include)
            kept.users = std::move(healthy);
    } catch (const std::exception &e) {
        kept.failure = QString::fromUtf8(e.what());
    }
    return kept;
}

bool FormSendPlan::offThread() const
{
    return SendPlan::postsOf(m_chosen.size(), m_articles.size(), GlobalConfig::config.a3() == 1) > g_inPlaceLimit;
}

void FormSendPlan::leaveOut()
{
    // A large plan reads the accounts' checks on its own thread, with the plan.
    if (offThread())
        return;
    showLeftOut(keep(m_chosen, !GlobalConfig::config.includeUnhealthy(), includeUnhealthy()));
}

void FormSendPlan::showLeftOut(Kept kept)
{
    if (!kept.failure.isEmpty())
        Harbek::ConfigFrm::Dialogs::warning(this, QStringLiteral("无法读取账号的检查结果：") + kept.failure);
    m_users = std::move(kept.users);
    m_leftOut = std::move(kept.leftOut);
    m_userRows->setUsers(m_users);
    m_usersTitle->setText(QStringLiteral("账号（%1 个）：").arg(m_users.size()));

    QStringList names;
    constexpr qsizetype Named = 5;
    for (qsizetype i = 0; i < m_leftOut.size() && i < Named; ++i)
        names << QStringLiteral("%1（%2）")
                     .arg(m_leftOut.at(i).user.UserName,
                         Harbek::WebSubmit::AccountHealth::label(m_leftOut.at(i).health.kind));
    QString text;
    if (!m_leftOut.isEmpty()) {
        text
            = (includeUnhealthy() ? QStringLiteral("本次也使用上次检查异常的账号：") : QStringLiteral("未列入的账号："))
            + names.join(QStringLiteral("、"))
            + (m_leftOut.size() > Named ? QStringLiteral(" 等 %1 个").arg(m_leftOut.size()) : QString());
        if (!includeUnhealthy())
            text += QStringLiteral("。账号已改好的，可以先检查；或者照样包括它们。");
    }
    if (!m_checked.isEmpty())
        text = m_checked + (text.isEmpty() ? QString() : QStringLiteral("\n") + text);
    label_LeftOut->setText(text);
    checkBox_IncludeUnhealthy->setVisible(!m_leftOut.isEmpty());
    button_CheckLeftOut->setVisible(!m_leftOut.isEmpty());
    button_CheckLeftOut->setEnabled(!checkBar->isRunning());
    panel_LeftOut->setVisible(!text.isEmpty() || checkBar->isRunning());
}

void FormSendPlan::checkLeftOut()
{
    if (m_leftOut.isEmpty() || checkBar->isRunning())
        return;
    QList<CheckTarget> targets;
    targets.reserve(m_leftOut.size());
    for (const UnhealthyAccounts::LeftOut &l : std::as_const(m_leftOut))
        targets.append({ l.user.UserId.toLongLong(), l.user.UserName, l.user.WebType });
    AccountCheckRun::Options options;
    options.perSiteType = GlobalConfig::config.checkConcurrency();
    Harbek::Log::ReLog::Put(
        QStringLiteral("发送计划中检查 %1 个未列入的账号").arg(targets.size()), QStringLiteral("账号"));
    m_checked.clear();
    checkBar->start(std::move(targets), options);
    // The plan is redrawn when the check ends; until then it may still change.
    button_CheckLeftOut->setEnabled(false);
    button_Start->setEnabled(false);
    panel_LeftOut->setVisible(true);
}

void FormSendPlan::cancelPlanning()
{
    m_planning.reset(); // asks its thread to stop and waits for it: a few thousand posts at most
    panel_Planning->setVisible(false);
}

void FormSendPlan::replan()
{
    cancelPlanning();
    const configParam &config = GlobalConfig::config;
    const bool full = config.a3() == 1;
    const int a1 = config.a1();
    const int a2 = config.a2();
    const bool repeat = allowRepeat();
    if (!offThread()) {
        QString failure;
        try {
            m_plan = SendPlan::fromLedger(m_users, m_articles, full, a1, a2, repeat);
        } catch (const std::exception &e) {
            m_plan = SendPlan::make(m_users, m_articles, full, a1, a2, {}, SendPlan::routineRefusals());
            failure = QString::fromUtf8(e.what());
        }
        showPlan(failure.isEmpty(), failure);
        return;
    }
    // Off the window's thread: the window keeps painting, the bar moves, 取消 answers.
    auto planning = std::make_shared<Planning>();
    planning->round = ++m_planningRound;
    m_planning = planning;
    button_Start->setEnabled(false);
    label_Summary->setText(QStringLiteral("正在计算发送计划……"));
    progress_Plan->setRange(0, 0);
    panel_Planning->setVisible(true);
    // The dialog waits for the thread before it goes, so it outlives every call posted to it.
    // A call carries its round: one posted by a plan replaced since is passed over.
    FormSendPlan *dialog = this;
    const quint64 round = planning->round;
    const std::atomic_bool *cancelled = &planning->cancelled;
    const bool readHealth = !config.includeUnhealthy();
    const bool include = includeUnhealthy();
    planning->thread = QThread::create([dialog, round, cancelled, chosen = m_chosen, articles = m_articles, full, a1,
                                           a2, repeat, readHealth, include] {
        const auto closeConnections = qScopeGuard([] { Database::closeThreadConnections(); });
        const auto current = [dialog, round] { return dialog->m_planning && dialog->m_planning->round == round; };
        int shownPercent = -1;
        const SendPlan::Progress progress = [&](qsizetype done, qsizetype total) {
            if (*cancelled)
                return false;
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            if (percent != shownPercent) {
                shownPercent = percent;
                QMetaObject::invokeMethod(
                    dialog,
                    [dialog, current, percent] {
                        if (current()) {
                            dialog->progress_Plan->setRange(0, 100);
                            dialog->progress_Plan->setValue(percent);
                        }
                    },
                    Qt::QueuedConnection);
            }
            return true;
        };
        auto kept = std::make_shared<Kept>(keep(chosen, readHealth, include));
        auto plan = std::make_shared<SendPlan>();
        QString failure;
        try {
            try {
                *plan = SendPlan::fromLedger(kept->users, articles, full, a1, a2, repeat, progress);
            } catch (const Harbek::Helper::Cancelled &) {
                throw;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                *plan = SendPlan::make(kept->users, articles, full, a1, a2, {}, SendPlan::routineRefusals(), progress);
            }
        } catch (const Harbek::Helper::Cancelled &) {
            return;
        }
        QMetaObject::invokeMethod(
            dialog,
            [dialog, current, plan, kept, failure] {
                if (!current())
                    return; // replaced or cancelled meanwhile
                dialog->m_plan = std::move(*plan);
                dialog->m_planning.reset();
                dialog->panel_Planning->setVisible(false);
                dialog->showLeftOut(std::move(*kept));
                dialog->showPlan(failure.isEmpty(), failure);
            },
            Qt::QueuedConnection);
    });
    planning->thread->start();
}

void FormSendPlan::showPlan(bool readable, const QString &failure)
{
    const bool full = m_plan.full;
    if (!failure.isEmpty())
        // Without the record of sent pairs nothing can be skipped: say so, start nothing.
        Harbek::ConfigFrm::Dialogs::warning(
            this, QStringLiteral("无法读取发送记录，不能判断哪些文章已发布过：") + failure);
    label_Schedule->setText(full
            ? QStringLiteral(
                "发送方式：全部发送（每个账号发布每一篇文章），每篇之后等待 %1 秒，每个账号发完后再等待 %2 秒")
                  .arg(m_plan.a1)
                  .arg(m_plan.a2)
            : QStringLiteral("发送方式：轮流发送（每篇文章发布一次，账号轮流），每篇之后等待 %1 秒").arg(m_plan.a2));
    table_Types->setRowCount(0);
    for (auto it = m_plan.perType.cbegin(); it != m_plan.perType.cend(); ++it) {
        const int row = table_Types->rowCount();
        table_Types->insertRow(row);
        table_Types->setItem(row, 0, new QTableWidgetItem(GlobalConfig::WebTypes.nameOr(it.key(), it.key())));
        auto *count = new QTableWidgetItem(QString::number(it.value()));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_Types->setItem(row, 1, count);
        const qsizetype refused = m_plan.refusedPerType.value(it.key());
        auto *refusedCount = new QTableWidgetItem(refused > 0 ? QString::number(refused) : QString());
        refusedCount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (refused > 0)
            refusedCount->setForeground(QColor(192, 0, 0));
        table_Types->setItem(row, 2, refusedCount);
    }
    QString summary = QStringLiteral("共发布 %1 篇").arg(m_plan.toSend());
    if (m_plan.refused > 0)
        summary += QStringLiteral("（其中 %1 篇会被网站拒绝，见下）").arg(m_plan.refused);
    if (!m_leftOut.isEmpty())
        summary += (includeUnhealthy() ? QStringLiteral("，包括 %1 个上次检查异常的账号（%2）")
                                       : QStringLiteral("，未列入 %1 个账号（上次检查：%2）"))
                       .arg(m_leftOut.size())
                       .arg(UnhealthyAccounts::summary(m_leftOut));
    if (m_plan.skipped > 0)
        summary += QStringLiteral("，跳过 %1 篇（%2）").arg(m_plan.skipped).arg(Ledger::AlreadySent);
    summary += QStringLiteral("。等待合计 %1").arg(duration(m_plan.totalWait()));
    if (m_plan.waitAfterLast > 0)
        summary += QStringLiteral("（含最后一篇之后的 %1）").arg(duration(m_plan.waitAfterLast));
    label_Summary->setText(summary);

    QStringList refusals;
    for (const SendPlan::Refusal &refusal : std::as_const(m_plan.refusals)) {
        constexpr qsizetype Named = 3;
        QStringList titles;
        for (qsizetype i = 0; i < refusal.articles.size() && i < Named; ++i)
            titles << QStringLiteral("“%1”").arg(m_articles.at(refusal.articles.at(i)).DataTile);
        refusals << QStringLiteral("%1 会拒绝 %2 篇（%3 篇文章：%4%5）：%6")
                        .arg(GlobalConfig::WebTypes.nameOr(refusal.webType, refusal.webType))
                        .arg(refusal.posts)
                        .arg(refusal.articles.size())
                        .arg(titles.join(QStringLiteral("、")))
                        .arg(refusal.articles.size() > Named ? QStringLiteral(" 等") : QString())
                        .arg(refusal.reason);
    }
    label_Refusals->setText(refusals.join(QLatin1Char('\n')));
    label_Refusals->setVisible(!refusals.isEmpty());
    button_Start->setEnabled(readable && m_plan.toSend() > 0 && !checkBar->isRunning());
}
