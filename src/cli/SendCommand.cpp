// The send job from the command line: the accounts and articles of two groups, through the
// window's send engine, on the same thread handle, lock and settings record.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Progress.h"
#include "cli/Table.h"
#include "sdk/Api/VerCodeStore.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/Console.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sending/JobLock.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/SendPlan.h"
#include "sending/SendSchedule.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>

using Harbek::Helper::DataRow;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kAll = QStringLiteral("all");

struct Selection
{
    QList<WebUserParam> users;
    QList<WebDataParam> articles;
    QMap<QString, int> leftOut; // reason -> accounts left out for it
};

// "--NAME-group G" or "--NAME all", exactly one of the two.
QString groupOf(const Arguments &args, const QString &name, GlobalConfig::gtype kind)
{
    const QString groupOption = name + QStringLiteral("-group");
    const bool byGroup = args.has(groupOption);
    const bool all = args.has(name);
    if (byGroup == all)
        throw usageError(QStringLiteral("请给出 --%1 NAME 或 --%2 all 其中之一").arg(groupOption, name));
    if (all) {
        if (args.value(name) != kAll)
            throw usageError(QStringLiteral("--%1 只接受 all").arg(name));
        return {};
    }
    return Groups::resolve(kind, args.value(groupOption), false);
}

int seconds(const Arguments &args, const QString &option)
{
    bool ok = false;
    const int value = args.value(option).toInt(&ok, 10);
    if (!ok || value < 0 || value > 10000)
        throw usageError(QStringLiteral("--%1 需要 0 到 10000 之间的整数秒").arg(option));
    return value;
}

// This run's settings: the saved ones, with the command's overrides (never saved).
void applyOverrides(const Arguments &args)
{
    configParam &config = GlobalConfig::config;
    if (args.has(QStringLiteral("schedule"))) {
        const QString schedule = args.value(QStringLiteral("schedule"));
        if (schedule == QLatin1String("rotating"))
            config.setA3(0);
        else if (schedule == QLatin1String("full"))
            config.setA3(1);
        else
            throw usageError(QStringLiteral("--schedule 只接受 rotating 或 full"));
    }
    if (args.has(QStringLiteral("wait-post")))
        config.setA1(seconds(args, QStringLiteral("wait-post")));
    if (args.has(QStringLiteral("wait-account")))
        config.setA2(seconds(args, QStringLiteral("wait-account")));
    if (args.has(QStringLiteral("allow-repeat")))
        config.setAllowRepeat(true);
    if (args.has(QStringLiteral("lanes")) && args.has(QStringLiteral("no-lanes")))
        throw usageError(QStringLiteral("--lanes 和 --no-lanes 只能选一个"));
    if (args.has(QStringLiteral("lanes")))
        config.setLanes(true);
    if (args.has(QStringLiteral("no-lanes")))
        config.setLanes(false);
    if (args.has(QStringLiteral("include-unhealthy")))
        config.setIncludeUnhealthy(true);
}

// The accounts the page would hand to the engine: a password that cannot be opened or a
// site type that is not known leaves the account out, with its reason.
Selection select(const QString &userGroup, const QString &articleGroup)
{
    Selection selection;
    SqlHelper::forEachUser(userGroup, QString(), [&selection](DataRow &row) {
        if (!row.hasValue(QStringLiteral("userpass"))) {
            ++selection.leftOut[QStringLiteral("密码无法解密（在另一台电脑或另一个系统用户下保存）")];
            return;
        }
        const QString type = row.value(QStringLiteral("webtype"));
        if (!GlobalConfig::WebTypes.contains(type)) {
            ++selection.leftOut[QStringLiteral("网站类型未知")];
            return;
        }
        // The job leaves these out too (UnhealthyAccounts), so the plan shows what it will do.
        if (const std::optional<AccountHealth::Kind> health
            = AccountHealth::fromName(row.value(QStringLiteral("health")));
            health && AccountHealth::keepsFromSending(*health) && !GlobalConfig::config.includeUnhealthy()) {
            ++selection.leftOut[QStringLiteral(
                "上次检查：%1（加 --include-unhealthy 可照样使用；账号已改好的，先用 check-accounts 重新检查）")
                                    .arg(AccountHealth::label(*health))];
            return;
        }
        selection.users.append({ row.value(QStringLiteral("userid")), row.value(QStringLiteral("username")),
            row.value(QStringLiteral("userpass")), type });
    });
    for (const DataRow &row : SqlHelper::getArticles(articleGroup).Rows)
        selection.articles.append({ row.value(QStringLiteral("aid")), row.value(QStringLiteral("title")),
            row.value(QStringLiteral("content")), row.value(QStringLiteral("tags")) });
    return selection;
}

void reportLeftOut(const Selection &selection, bool full)
{
    for (auto it = selection.leftOut.cbegin(); it != selection.leftOut.cend(); ++it) {
        const qsizetype pairs = full ? qsizetype(it.value()) * selection.articles.size() : 0;
        Console::err(full
                ? QStringLiteral("未列入：%1 个账号（%2 对账号和文章）：%3\n").arg(it.value()).arg(pairs).arg(it.key())
                : QStringLiteral("未列入：%1 个账号：%2\n").arg(it.value()).arg(it.key()));
    }
}

// The titles of the articles at `places`, the first few of them.
QString articleNames(const QList<WebDataParam> &articles, const QList<qsizetype> &places)
{
    constexpr qsizetype Shown = 5;
    QStringList names;
    for (qsizetype i = 0; i < places.size() && i < Shown; ++i)
        names << QStringLiteral("“%1”").arg(articles.at(places.at(i)).DataTile);
    QString text = names.join(QStringLiteral("、"));
    if (places.size() > Shown)
        text += QStringLiteral(" 等");
    return text;
}

int plan(const Selection &selection, bool full)
{
    const configParam &config = GlobalConfig::config;
    // The job's own plan: the same order, the same pairs skipped as sent before, the same waits.
    const SendPlan plan = SendPlan::fromLedger(
        selection.users, selection.articles, full, config.a1(), config.a2(), config.allowRepeat());
    // refusal: why the post's service will refuse it (the failure it would end with), empty
    // for a post it takes; the last column, so that scripts reading the others are unchanged.
    QString text = Tsv::line({ QStringLiteral("order"), QStringLiteral("account"), QStringLiteral("type"),
        QStringLiteral("article"), QStringLiteral("wait_before"), QStringLiteral("account_id"),
        QStringLiteral("article_id"), QStringLiteral("refusal") });
    qsizetype order = 0;
    for (const SendPlan::Post &post : plan.posts) {
        if (post.skipped)
            continue;
        const WebUserParam &user = selection.users.at(post.user);
        const WebDataParam &article = selection.articles.at(post.article);
        text += Tsv::line(
            { QString::number(++order), user.UserName, user.WebType, article.DataTile, QString::number(post.waitBefore),
                user.UserId, article.DataId, post.refusal >= 0 ? plan.refusals.at(post.refusal).reason : QString() });
        if (text.size() > 64 * 1024) {
            Console::out(text);
            text.clear();
        }
    }
    Console::out(text);
    QString totals = QStringLiteral("计划发布 %1 篇（%2）")
                         .arg(order)
                         .arg(full ? QStringLiteral("全部发送") : QStringLiteral("轮流发送"));
    for (auto it = plan.perType.cbegin(); it != plan.perType.cend(); ++it)
        totals += QStringLiteral("，%1 %2 篇").arg(it.key()).arg(it.value());
    if (plan.refused > 0)
        totals += QStringLiteral("，其中 %1 篇会被网站拒绝（见下）").arg(plan.refused);
    if (plan.skipped > 0)
        totals += QStringLiteral("，跳过 %1 篇（%2）").arg(plan.skipped).arg(Ledger::AlreadySent);
    totals += QStringLiteral("；等待合计 %1 秒\n").arg(plan.waitBetween);
    for (const SendPlan::Refusal &refusal : plan.refusals)
        totals += QStringLiteral("会被拒绝：%1 %2 篇（%3 篇文章：%4）：%5\n")
                      .arg(refusal.webType)
                      .arg(refusal.posts)
                      .arg(refusal.articles.size())
                      .arg(articleNames(selection.articles, refusal.articles))
                      .arg(refusal.reason);
    Console::err(totals);
    reportLeftOut(selection, full);
    return Done;
}

bool isOutcome(const QString &label)
{
    return label == SendLabel::PostSuccess || label == SendLabel::PostFailure || label == SendLabel::PostException
        || label == SendLabel::PostUnknown || label == SendLabel::PostSkipped || label == SendLabel::PostFound
        || label == SendLabel::PostNotFound || label == SendLabel::RateLimited || label == SendLabel::JobEnd
        || label == SendLabel::JobStopped || label == SendLabel::JobError;
}

int run(Selection selection, bool full)
{
    const qsizetype planned = SendSchedule::postCount(selection.users.size(), selection.articles.size(), full);
    reportLeftOut(selection, full);
    if (planned == 0) {
        Console::err(QStringLiteral("没有要发送的文章：账号 %1 个，文章 %2 篇\n")
                         .arg(selection.users.size())
                         .arg(selection.articles.size()));
        return Done;
    }
    Harbek::Log::ReLog::Put(QStringLiteral("命令行准备发送：账号 %1 个，文章 %2 篇")
                                .arg(selection.users.size())
                                .arg(selection.articles.size()),
        QStringLiteral("发送"));
    // A job cut off earlier with posts whose fate is open: this job settles any of its pairs
    // before sending them again, and the operator hears of it first.
    interruptAbandoned();
    for (const QString &line : SendJob::interruptedNotices())
        Console::err(line + QLatin1Char('\n'));
    SendJobRequest request = SendJobController::newRequest(std::move(selection.users), std::move(selection.articles));
    request.origin = QStringLiteral("cli");
    request.jobWritten = [](qint64 jobId) { printJobId(jobId); };
    return runJob(std::move(request));
}

} // namespace

namespace {
std::atomic<qint64> g_printedJobId { 0 };
} // namespace

void printJobId(qint64 jobId)
{
    // The job's id is the one line on stdout, so a script can resume or retry it; it comes as
    // soon as the job is written, before the first post, so a job killed later has it too.
    if (jobId <= 0 || g_printedJobId.exchange(jobId) == jobId)
        return;
    Console::out(QString::number(jobId) + QLatin1Char('\n'));
}

int runJob(SendJobRequest request)
{
    QString error;
    if (!Harbek::Api::VerCodeStore::load(GlobalConfig::dataFolder(), Harbek::GlobalConfig::VerCode, &error))
        Harbek::Log::ReLog::Put(
            QStringLiteral("验证码服务设置无法读取，已按未设置处理：%1").arg(error), QStringLiteral("设置"));
    Console::catchStopSignals();

    Progress progress(QStringLiteral("发送"));
    QObject context;
    QObject::connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded, &context,
        [&progress](const QDateTime &, const QString &label, const QString &line, qint64) {
            if (isOutcome(label))
                progress.line(line);
        });

    // The command's own job, for as long as the command runs; ThreadRun's static calls reach
    // it meanwhile, and no longer once it has gone (whichever way the command ends).
    SendJobController jobs;
    struct Installed
    {
        SendJobController *jobs;
        explicit Installed(SendJobController *c)
            : jobs(c)
        {
            ThreadRun::setController(jobs);
        }
        ~Installed()
        {
            if (ThreadRun::controller() == jobs)
                ThreadRun::setController(nullptr);
        }
    } installed(&jobs);

    QString refusal;
    if (!jobs.start(std::move(request), &refusal)) {
        // The only refusal of a start is the data folder's job lock; the lock file tells its two
        // kinds apart. One that cannot be written is the folder's fault (exit 2); otherwise
        // another job held it, even one that has ended since (a permission does not come and
        // go), and the same command may simply run again later.
        JobLock::Refusal why = JobLock::Refusal::None;
        (void)JobLock::acquire(GlobalConfig::dataFolder(), nullptr, &why);
        throw Failure(why == JobLock::Refusal::LockFile ? BadUsage : DataFolderBusy, refusal);
    }

    QEventLoop loop;
    QTimer tick;
    bool stopped = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!stopped && Console::stopRequested()) {
            stopped = true;
            progress.line(QStringLiteral("收到停止信号，正在停止发送任务……"));
            jobs.stop(); // aborts the transfer in progress; a confirmed post is recorded
        }
        if (!jobs.isRunning()) {
            loop.quit();
            return;
        }
        const JobStatus::Snapshot s = jobs.snapshot();
        const auto now = JobStatus::Clock::now();
        QString detail = QStringLiteral("成功 %1，失败 %2").arg(s.counts.sent).arg(s.counts.failed);
        if (const int unknown = s.counts.unknownWhen(true); unknown > 0)
            detail += QStringLiteral("，结果不明 %1").arg(unknown);
        if (s.waitUntil > now)
            detail += QStringLiteral("，等待中，还剩 %1 秒")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(s.waitUntil - now).count() + 1);
        progress.show(s.counts.done(), s.counts.total, detail);
    });
    tick.start(100);
    loop.exec();
    jobs.wait();
    QCoreApplication::sendPostedEvents(); // the job's last log lines
    QCoreApplication::processEvents();

    const SendJobResult result = jobs.lastResult();
    printJobId(result.jobId);
    progress.line(QStringLiteral("发送任务%1%2：成功 %3，失败 %4，结果不明 %5，跳过 %6，未发 %7")
                      .arg(result.jobId > 0 ? QStringLiteral(" %1 ").arg(result.jobId) : QString())
                      .arg(stopped || result.stopped ? QStringLiteral("已停止") : QStringLiteral("结束"))
                      .arg(result.sent)
                      .arg(result.failed)
                      .arg(result.unknown)
                      .arg(result.skipped)
                      .arg(result.planned));
    if (result.ledgerFailed)
        return RecordFailed;
    if (stopped || result.stopped)
        return Stopped;
    if (!result.started)
        throw inputError(result.error);
    return result.complete() ? Done : DoneWithFailures;
}

int send(const Arguments &args)
{
    const QString userGroup = groupOf(args, QStringLiteral("accounts"), GlobalConfig::gtype::Users);
    const QString articleGroup = groupOf(args, QStringLiteral("articles"), GlobalConfig::gtype::Articles);
    applyOverrides(args);
    const bool full = GlobalConfig::config.a3() == 1;
    Selection selection = select(userGroup, articleGroup);
    if (args.has(QStringLiteral("plan")))
        return plan(selection, full);
    return run(std::move(selection), full);
}

} // namespace Cli::Commands
