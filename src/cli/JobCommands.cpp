// The send ledger from the command line: the jobs and their posts as TSV, pruning old jobs,
// and resuming or retrying a job under its own id.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/TimeHelper.h"
#include "sending/JobLock.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QDateTime>

namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

qint64 jobIdOf(const Arguments &args)
{
    bool ok = false;
    const qint64 id = args.positional().value(0).toLongLong(&ok);
    if (!ok || id <= 0)
        throw usageError(QStringLiteral("JOB 应为发送任务的编号（见 postloom jobs）"));
    return id;
}

Ledger::Job existingJob(qint64 id)
{
    const std::optional<Ledger::Job> job = Ledger::job(id);
    if (!job)
        throw inputError(QStringLiteral("没有编号为 %1 的发送任务").arg(id));
    return *job;
}

// A job still running after interruptAbandoned() is one whose process holds the data folder's
// job lock: the same refusal as a second job's.
Failure runningElsewhere(qint64 id)
{
    return Failure(
        DataFolderBusy, QStringLiteral("发送任务 %1 正在运行（由另一个进程发送），请等它结束后再试").arg(id));
}

} // namespace

void interruptAbandoned()
{
    // The data folder's job lock tells: whoever runs a job holds it (a process id alone
    // proves nothing, ids are reused).
    if (JobLock::busy(GlobalConfig::dataFolder()).isEmpty())
        Ledger::interruptRunning();
}

int jobs(const Arguments &args)
{
    if (args.has(QStringLiteral("prune"))) {
        bool ok = false;
        const int days = args.value(QStringLiteral("prune")).toInt(&ok);
        if (!ok || days < 0)
            throw usageError(QStringLiteral("--prune 需要天数（0 或更大的整数）"));
        const int pruned = Ledger::prune(QDateTime::currentDateTime().addDays(-days));
        Console::err(
            QStringLiteral("已删除 %1 个 %2 天前结束的发送任务及其文章记录（已发布网址保留）\n").arg(pruned).arg(days));
        return Done;
    }
    interruptAbandoned();
    LineStream out;
    Tsv::append(out.text(),
        { QStringLiteral("job"), QStringLiteral("started"), QStringLiteral("ended"), QStringLiteral("state"),
            QStringLiteral("planned"), QStringLiteral("sent"), QStringLiteral("failed"), QStringLiteral("unknown"),
            QStringLiteral("skipped") });
    Harbek::Helper::LocalTimes times;
    Ledger::forEachJob([&](const Ledger::Job &job) {
        Tsv::append(out.text(),
            { QString::number(job.id), times.ofIsoInLocal(job.started), times.ofIsoInLocal(job.ended), job.state,
                QString::number(job.total), QString::number(job.sent), QString::number(job.failed),
                QString::number(job.unknown + job.sending), QString::number(job.skipped) });
        out.lineDone();
    });
    out.finish();
    return Done;
}

int posts(const Arguments &args)
{
    const Ledger::Job job = existingJob(jobIdOf(args));
    LineStream out;
    Tsv::append(out.text(),
        { QStringLiteral("post"), QStringLiteral("account"), QStringLiteral("type"), QStringLiteral("article"),
            QStringLiteral("state"), QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("time"),
            QStringLiteral("account_id"), QStringLiteral("article_id") });
    Harbek::Helper::LocalTimes times;
    Ledger::forEachPost(job.id, [&](const Ledger::Post &post) {
        Tsv::append(out.text(),
            { QString::number(post.id), post.userName, post.webType, post.title, post.state, post.url, post.reason,
                times.ofIsoInLocal(post.changed), QString::number(post.userId), QString::number(post.articleId) });
        out.lineDone();
    });
    out.finish();
    return Done;
}

int resume(const Arguments &args)
{
    const qint64 id = jobIdOf(args);
    interruptAbandoned();
    const Ledger::Job job = existingJob(id);
    if (job.state == Ledger::JobState::Running)
        throw runningElsewhere(id);
    if (!job.resumable())
        throw inputError(
            QStringLiteral("发送任务 %1 已结束，没有可继续的文章；要重发失败的文章请用 postloom retry %1").arg(id));
    return runJob(SendJobController::resumeRequest(id));
}

int retry(const Arguments &args)
{
    const qint64 id = jobIdOf(args);
    interruptAbandoned();
    const Ledger::Job job = existingJob(id);
    if (job.state == Ledger::JobState::Running)
        throw runningElsewhere(id);
    const bool includeUnknown = args.has(QStringLiteral("include-unknown"));
    return runJob(SendJobController::retryRequest(id, includeUnknown));
}

} // namespace Cli::Commands
