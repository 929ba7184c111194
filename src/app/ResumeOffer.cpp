#include "app/ResumeOffer.h"

#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Log/ReLog.h"
#include "sending/JobLock.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QDateTime>

using Harbek::ConfigFrm::Dialogs;

namespace ResumeOffer {

void ask(QWidget *parent, SendJobController &jobs)
{
    // A command running a job holds the lock: its job is alive, not interrupted.
    if (!JobLock::busy(GlobalConfig::dataFolder()).isEmpty())
        return;
    std::optional<Ledger::Job> offered;
    try {
        Ledger::interruptRunning();
        for (const Ledger::Job &job : Ledger::jobs()) {
            if (job.state == Ledger::JobState::Interrupted && job.open() > 0)
                offered = job; // the newest wins: jobs come in id order
        }
    } catch (const std::exception &e) {
        Harbek::Log::ReLog::Put(
            QStringLiteral("无法读取发送记录：") + QString::fromUtf8(e.what()), SendLabel::JobError);
        return;
    }
    if (!offered)
        return;
    const Ledger::Job &job = *offered;
    const QDateTime started = QDateTime::fromString(job.started, Qt::ISODate);
    QString text
        = QStringLiteral("上次的发送任务 %1（开始于 %2）没有正常结束。\n\n共 %3 篇：已发布 %4 篇，待发送 %5 篇")
              .arg(job.id)
              .arg(started.isValid() ? started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                     : job.started)
              .arg(job.total)
              .arg(job.sent)
              .arg(job.planned);
    if (job.sending + job.unknown > 0)
        text += QStringLiteral("，结果不明 %1 篇").arg(job.sending + job.unknown);
    if (job.failed > 0)
        text += QStringLiteral("，失败 %1 篇").arg(job.failed);
    if (job.skipped > 0)
        text += QStringLiteral("，跳过 %1 篇").arg(job.skipped);
    text += QStringLiteral("。\n\n继续发送：结果不明的文章会先到网站上核对，不会重复发布。\n"
                           "稍后：任务保留，可在“发送任务”页继续。\n"
                           "放弃：未发的文章不再发送，任务记为已停止。");
    const QMessageBox::StandardButton answer = Dialogs::choose(parent, text,
        { { QMessageBox::Yes, QStringLiteral("继续发送") }, { QMessageBox::No, QStringLiteral("稍后") },
            { QMessageBox::Discard, QStringLiteral("放弃") } });
    if (answer == QMessageBox::Discard) {
        try {
            Ledger::abandon(job.id);
            Harbek::Log::ReLog::Put(
                QStringLiteral("已放弃发送任务 %1：未发的 %2 篇不再发送").arg(job.id).arg(job.planned),
                SendLabel::JobStopped);
        } catch (const std::exception &e) {
            Dialogs::warning(parent, QStringLiteral("无法放弃发送任务：") + QString::fromUtf8(e.what()));
        }
        return;
    }
    if (answer != QMessageBox::Yes)
        return;
    QString refusal;
    if (!jobs.start(SendJobController::resumeRequest(job.id), &refusal))
        Dialogs::warning(parent, QStringLiteral("无法继续发送任务：") + refusal);
}

} // namespace ResumeOffer
