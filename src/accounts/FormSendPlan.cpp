#include "accounts/FormSendPlan.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"
#include "sending/SendJob.h"
#include "sending/UnhealthyAccounts.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Whole hours, minutes and seconds, the larger ones only when they are there.
QString duration(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    QString text;
    if (h > 0)
        text += QStringLiteral("%1小时").arg(h);
    if (m > 0)
        text += QStringLiteral("%1分").arg(m);
    if (s > 0 || text.isEmpty())
        text += QStringLiteral("%1秒").arg(s);
    return text;
}

} // namespace

FormSendPlan::FormSendPlan(QList<WebUserParam> users, QList<WebDataParam> articles, QWidget *parent)
    : QDialog(parent)
    , m_users(std::move(users))
    , m_articles(std::move(articles))
{
    setObjectName(QStringLiteral("FormSendPlan"));
    setWindowTitle(QStringLiteral("发送计划"));
    // The job leaves out the accounts whose last check found them unusable before it draws
    // its schedule; the plan does the same, so the counts shown are the job's.
    if (!GlobalConfig::config.includeUnhealthy()) {
        try {
            m_leftOut = UnhealthyAccounts::leaveOut(m_users);
        } catch (const std::exception &e) {
            Harbek::ConfigFrm::Dialogs::warning(
                this, QStringLiteral("无法读取账号的检查结果：") + QString::fromUtf8(e.what()));
        }
    }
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
    table_Types = new QTableWidget(0, 2);
    table_Types->setObjectName(QStringLiteral("table_Types"));
    table_Types->setHorizontalHeaderLabels({ QStringLiteral("网站类型"), QStringLiteral("发布篇数") });
    table_Types->verticalHeader()->hide();
    table_Types->horizontalHeader()->setStretchLastSection(true);
    table_Types->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_Types->setSelectionMode(QAbstractItemView::NoSelection);
    list_Users = new QListWidget;
    list_Users->setObjectName(QStringLiteral("list_Users"));
    list_Articles = new QListWidget;
    list_Articles->setObjectName(QStringLiteral("list_Articles"));
    for (const WebUserParam &user : std::as_const(m_users))
        list_Users->addItem(user.UserName + QStringLiteral("（")
            + GlobalConfig::WebTypes.nameOr(user.WebType, user.WebType) + QStringLiteral("）"));
    for (const WebDataParam &article : std::as_const(m_articles))
        list_Articles->addItem(article.DataTile);
    checkBox_AllowRepeat = new QCheckBox(QStringLiteral("允许重复发布（账号已发布过的文章也再发一次）"));
    checkBox_AllowRepeat->setObjectName(QStringLiteral("checkBox_AllowRepeat"));
    checkBox_AllowRepeat->setChecked(GlobalConfig::config.allowRepeat());
    button_Start = Harbek::ConfigFrm::StockButtons::ok(QStringLiteral("开始"), this);
    button_Cancel = Harbek::ConfigFrm::StockButtons::no(QStringLiteral("取消"), this);

    auto *chosen = new QGridLayout;
    chosen->addWidget(new QLabel(QStringLiteral("各网站类型的发布篇数：")), 0, 0);
    chosen->addWidget(new QLabel(QStringLiteral("账号（%1 个）：").arg(m_users.size())), 0, 1);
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
    layout->addWidget(label_Summary);
    layout->addWidget(label_Interrupted);
    layout->addWidget(checkBox_AllowRepeat);
    layout->addLayout(buttons);

    connect(checkBox_AllowRepeat, &QCheckBox::toggled, this, &FormSendPlan::replan);
    connect(button_Start, &QPushButton::clicked, this, [this] { done(Harbek::ConfigFrm::Yes); });
    connect(button_Cancel, &QPushButton::clicked, this, [this] { done(Harbek::ConfigFrm::Cancel); });
    button_Start->setDefault(true);
    replan();
    Harbek::ConfigFrm::setSizableDialogFrame(this, QSize(620, 420));
}

bool FormSendPlan::allowRepeat() const
{
    return checkBox_AllowRepeat->isChecked();
}

void FormSendPlan::replan()
{
    const configParam &config = GlobalConfig::config;
    const bool full = config.a3() == 1;
    bool readable = true;
    try {
        m_plan = SendPlan::fromLedger(m_users, m_articles, full, config.a1(), config.a2(), allowRepeat());
    } catch (const std::exception &e) {
        // Without the record of sent pairs nothing can be skipped: say so, start nothing.
        m_plan = SendPlan::make(m_users, m_articles, full, config.a1(), config.a2(), {});
        Harbek::ConfigFrm::Dialogs::warning(
            this, QStringLiteral("无法读取发送记录，不能判断哪些文章已发布过：") + QString::fromUtf8(e.what()));
        readable = false;
    }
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
    }
    QString summary = QStringLiteral("共发布 %1 篇").arg(m_plan.toSend());
    if (!m_leftOut.isEmpty())
        summary += QStringLiteral("，未列入 %1 个账号（上次检查：%2）")
                       .arg(m_leftOut.size())
                       .arg(UnhealthyAccounts::summary(m_leftOut));
    if (m_plan.skipped > 0)
        summary += QStringLiteral("，跳过 %1 篇（%2）").arg(m_plan.skipped).arg(Ledger::AlreadySent);
    summary += QStringLiteral("。等待合计 %1").arg(duration(m_plan.totalWait()));
    if (m_plan.waitAfterLast > 0)
        summary += QStringLiteral("（含最后一篇之后的 %1）").arg(duration(m_plan.waitAfterLast));
    label_Summary->setText(summary);
    button_Start->setEnabled(readable && m_plan.toSend() > 0);
}
