// Campaigns from the command line: add one (with its plan printed first), change its rules,
// list them, show its next posts, pause, resume or stop it, and run the due posts for a timer
// or a service unit.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Api/VerCodeStore.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/Clock.h"
#include "sdk/Helper/Console.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/CampaignRun.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/CampaignStore.h"
#include "storage/Database.h"
#include "storage/Ledger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace Console = Harbek::Helper::Console;
using namespace CampaignStore;

namespace Cli::Commands {

namespace {

CampaignRunner::Options runnerOptions(const QString &only = QString())
{
    CampaignRunner::Options options;
    options.only = only;
    options.dataFolder = GlobalConfig::dataFolder();
    options.seed = std::uint64_t(Harbek::Helper::Clock::currentDateTimeUtc().toMSecsSinceEpoch());
    options.lanes = GlobalConfig::config.lanes();
    return options;
}

Campaign existing(const QString &name)
{
    const std::optional<Campaign> c = byName(name);
    if (!c)
        throw inputError(QStringLiteral("没有名为“%1”的计划任务（见 postloom campaigns）").arg(name));
    return *c;
}

QList<qint64> groupIds(GlobalConfig::gtype kind, const QString &refs)
{
    QList<qint64> ids;
    for (const QString &ref : refs.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << Groups::resolve(kind, ref.trimmed(), false).toLongLong();
    return ids;
}

// KEY=VALUE words into `rules`; accounts= and articles= name groups.
void applySettings(Rules &rules, const QStringList &words)
{
    for (const QString &word : words) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw usageError(QStringLiteral("设置应写作 KEY=VALUE：%1").arg(word));
        const QString key = word.left(eq).trimmed();
        const QString value = word.mid(eq + 1);
        if (key == QLatin1String("accounts")) {
            rules.userGroups = groupIds(GlobalConfig::gtype::Users, value);
            continue;
        }
        if (key == QLatin1String("articles")) {
            const QList<qint64> ids = groupIds(GlobalConfig::gtype::Articles, value);
            if (ids.size() != 1)
                throw inputError(QStringLiteral("articles= 应为一个文章分组"));
            rules.articleGroup = ids.first();
            continue;
        }
        if (const QString problem = rules.set(key, value); !problem.isEmpty())
            throw inputError(problem);
    }
    if (const QString problem = rules.problem(); !problem.isEmpty())
        throw inputError(problem);
}

QString localIso(const QDateTime &utc, const QTimeZone &zone)
{
    return utc.isValid() ? isoTime(utc.toTimeZone(zone)) : QString();
}

void printPlan(const QString &name, const CampaignPreview &preview)
{
    Console::err(describePreview(name, preview).join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

int setState(const Arguments &args, const QString &state)
{
    const Campaign c = existing(args.positional().value(1));
    if (c.state == State::Stopped || c.state == State::Ended)
        throw inputError(QStringLiteral("计划任务“%1”已%2，不能再改变")
                             .arg(c.name, c.state == State::Stopped ? QStringLiteral("停止") : QStringLiteral("结束")));
    if (state == State::Stopped)
        CampaignStore::stop(c.id, QStringLiteral("计划任务已停止"));
    else
        CampaignStore::setState(c.id, state);
    const QString word = state == State::Active ? QStringLiteral("继续")
        : state == State::Paused                ? QStringLiteral("暂停")
                                                : QStringLiteral("停止（未发的文章不再发送）");
    Console::err(QStringLiteral("计划任务“%1”已%2\n").arg(c.name, word));
    return Done;
}

} // namespace

int campaign(const Arguments &args)
{
    const QString verb = args.positional().value(0);
    const QString name = args.positional().value(1).trimmed();
    if (name.isEmpty())
        throw usageError(QStringLiteral("请给出计划任务的名称"));
    if (verb == QLatin1String("add")) {
        if (byName(name))
            throw inputError(QStringLiteral("已有名为“%1”的计划任务").arg(name));
        Rules rules;
        rules.start = Harbek::Helper::Clock::currentDateTimeUtc().toLocalTime().date();
        applySettings(rules, args.positional().mid(2));
        CampaignRunner runner(runnerOptions());
        // Without start=, it starts today in its own time zone.
        const QStringList words = args.positional().mid(2);
        if (std::none_of(
                words.cbegin(), words.cend(), [](const QString &w) { return w.startsWith(QLatin1String("start=")); }))
            rules.start = Harbek::Helper::Clock::currentDateTimeUtc().toTimeZone(runner.zoneOf(rules)).date();
        Campaign draft { 0, name, State::Active, rules, 0, 0, QString() };
        const CampaignPreview preview = runner.plan(draft, false);
        printPlan(name, preview);
        if (args.has(QStringLiteral("plan")))
            return Done;
        const qint64 id = add(name, rules);
        runner.plan(*byId(id), true);
        Console::out(QString::number(id) + QLatin1Char('\n'));
        return Done;
    }
    if (verb == QLatin1String("set")) {
        const Campaign c = existing(name);
        Rules rules = c.rules;
        applySettings(rules, args.positional().mid(2));
        CampaignRunner runner(runnerOptions());
        runner.changeRules(c.id, rules);
        printPlan(name, runner.plan(*byId(c.id), false));
        return Done;
    }
    if (verb == QLatin1String("show")) {
        const Campaign c = existing(name);
        CampaignRunner runner(runnerOptions());
        const QTimeZone zone = runner.zoneOf(c.rules);
        const QHash<QString, QString> userGroups = Groups::names(GlobalConfig::gtype::Users);
        QStringList groupNames;
        for (const qint64 g : c.rules.userGroups)
            groupNames << userGroups.value(QString::number(g), QStringLiteral("id:%1").arg(g));
        QStringList rules;
        rules << QStringLiteral("accounts=") + groupNames.join(QLatin1Char(','))
              << QStringLiteral("articles=")
                + Groups::names(GlobalConfig::gtype::Articles)
                      .value(QString::number(c.rules.articleGroup), QStringLiteral("id:%1").arg(c.rules.articleGroup));
        for (const QString &key : Rules::keys())
            rules << key + QLatin1Char('=') + c.rules.value(key);
        Console::err(QStringLiteral("计划任务“%1”（%2）：%3\n").arg(c.name, c.state, rules.join(QLatin1Char(' '))));
        QString text = Tsv::line({ QStringLiteral("due"), QStringLiteral("account"), QStringLiteral("type"),
            QStringLiteral("article"), QStringLiteral("post") });
        const QList<Ledger::Post> posts = Ledger::posts(c.jobId);
        QHash<qint64, const Ledger::Post *> byId;
        for (const Ledger::Post &p : posts)
            byId.insert(p.id, &p);
        int shown = 0;
        for (const DuePost &due : planned(c.jobId)) {
            if (shown++ == 50)
                break;
            const Ledger::Post *p = byId.value(due.id);
            text += Tsv::line({ due.due.isValid() ? localIso(due.due, zone) : QStringLiteral("（结束前排不下）"),
                p ? p->userName : QString(), due.webType, p ? p->title : QString(), QString::number(due.id) });
        }
        Console::out(text);
        return Done;
    }
    if (verb == QLatin1String("pause"))
        return setState(args, State::Paused);
    if (verb == QLatin1String("resume"))
        return setState(args, State::Active);
    if (verb == QLatin1String("stop"))
        return setState(args, State::Stopped);
    throw usageError(QStringLiteral("未知的计划任务操作：%1（add、set、show、pause、resume、stop）").arg(verb));
}

int campaigns(const Arguments &)
{
    CampaignRunner runner(runnerOptions());
    QString text = Tsv::line(
        { QStringLiteral("name"), QStringLiteral("state"), QStringLiteral("accounts"), QStringLiteral("articles"),
            QStringLiteral("planned"), QStringLiteral("sent"), QStringLiteral("failed"), QStringLiteral("next_due") });
    for (const Campaign &c : all()) {
        const std::optional<Ledger::Job> job = Ledger::job(c.jobId);
        const std::optional<QDateTime> next = c.state == State::Active ? nextDue(c.jobId) : std::nullopt;
        text += Tsv::line({ c.name, c.state, QString::number(members(c.rules.userGroups).size()),
            QString::number(CampaignStore::articles(c.rules.articleGroup).size()),
            QString::number(job ? job->planned : 0), QString::number(job ? job->sent : 0),
            QString::number(job ? job->failed : 0), next ? localIso(*next, runner.zoneOf(c.rules)) : QString() });
    }
    Console::out(text);
    return Done;
}

int runCampaigns(const Arguments &args)
{
    const QString only = args.value(QStringLiteral("campaign"));
    if (!only.isEmpty())
        existing(only);
    const bool stay = args.has(QStringLiteral("stay"));
    interruptAbandoned();
    QString error;
    if (!Harbek::Api::VerCodeStore::load(GlobalConfig::dataFolder(), Harbek::GlobalConfig::VerCode, &error))
        Harbek::Log::ReLog::Put(
            QStringLiteral("验证码服务设置无法读取，已按未设置处理：%1").arg(error), QStringLiteral("设置"));
    Console::catchStopSignals();

    QObject context;
    QObject::connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded, &context,
        [](const QDateTime &, const QString &label, const QString &line, qint64) {
            if (label != SendLabel::PostStart)
                Console::err(line + QLatin1Char('\n'));
        });

    // The runner works on a thread of its own; this one shows its lines and passes a stop
    // signal on (a wait is cut at once, a post under way is settled as any stopped job's).
    CampaignRunner::Pass result;
    std::atomic<bool> done { false };
    std::stop_source stop;
    std::jthread worker([&] {
        result = CampaignRunner(runnerOptions(only)).run(stop.get_token(), stay);
        Database::closeThreadConnections();
        done = true;
    });
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Console::stopRequested() && !stop.stop_requested())
            stop.request_stop();
        if (done)
            loop.quit();
    });
    tick.start(100);
    loop.exec();
    worker.join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (const QString &notice : result.notices)
        Console::err(notice + QLatin1Char('\n'));
    Console::err(QStringLiteral("计划任务运行结束：成功 %1，失败 %2，结果不明 %3，跳过 %4\n")
                     .arg(result.sent)
                     .arg(result.failed)
                     .arg(result.unknown)
                     .arg(result.skipped));
    if (result.ledgerFailed)
        throw Failure(RecordFailed, result.error);
    if (result.busy)
        throw Failure(DataFolderBusy, result.error);
    if (Console::stopRequested() || result.stopped)
        return Stopped;
    return result.failed + result.unknown > 0 || !result.notices.isEmpty() ? DoneWithFailures : Done;
}

} // namespace Cli::Commands
