// check-accounts: the accounts' health, checked now; TSV on stdout as the results come.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Progress.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sending/AccountCheckRun.h"
#include "storage/SqlHelper.h"

#include <QMap>

#include <mutex>

using Harbek::Helper::Console::out;
using Harbek::WebSubmit::AccountHealth;

namespace Cli::Commands {

namespace {

QList<CheckTarget> targetsOf(const QString &groupId, const QString &webType)
{
    QList<CheckTarget> targets;
    for (const AccountRecord &account : SqlHelper::accountsToCheck(groupId, webType))
        targets.append({ account.userid, account.username, account.webtype });
    return targets;
}

} // namespace

int checkAccounts(const Arguments &args)
{
    const QString group = args.has(QStringLiteral("group"))
        ? Groups::resolve(GlobalConfig::gtype::Users, args.value(QStringLiteral("group")), false)
        : QString();
    const QString type = args.value(QStringLiteral("type"));
    if (!type.isEmpty() && !GlobalConfig::WebTypes.contains(type))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(type));
    AccountCheckRun::Options options;
    options.perSiteType = GlobalConfig::config.checkConcurrency();
    if (args.has(QStringLiteral("concurrency"))) {
        bool ok = false;
        options.perSiteType = args.value(QStringLiteral("concurrency")).toInt(&ok);
        if (!ok || options.perSiteType < 1 || options.perSiteType > 64)
            throw usageError(QStringLiteral("--concurrency 应为 1 到 64 之间的整数"));
    }

    Harbek::Helper::Console::catchStopSignals();
    const QList<CheckTarget> targets = targetsOf(group, type);
    out(Tsv::line({ QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("health"),
        QStringLiteral("reason") }));

    std::mutex mutex;
    QList<CheckOutcome> arrived;
    AccountCheckRun run(targets, options, [&](const QList<CheckOutcome> &batch) {
        std::lock_guard lock(mutex);
        arrived += batch;
    });

    Progress progress(QStringLiteral("检查账号"));
    QMap<int, int> counts; // AccountHealth::Kind -> accounts
    int shown = 0;
    bool stopped = false;
    auto drain = [&] {
        QList<CheckOutcome> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(arrived);
        }
        QString text;
        for (const CheckOutcome &o : std::as_const(batch)) {
            ++counts[int(o.health.kind)];
            text += Tsv::line({ QString::number(o.target.userid), o.target.username, o.target.webtype,
                AccountHealth::name(o.health.kind), o.health.reason });
        }
        if (!text.isEmpty())
            out(text);
        shown += int(batch.size());
    };
    while (!run.waitFor(std::chrono::milliseconds(100))) {
        if (!stopped && Harbek::Helper::Console::stopRequested()) {
            stopped = true;
            progress.line(QStringLiteral("收到停止信号，正在停止检查……"));
            run.requestStop();
        }
        drain();
        progress.show(shown, targets.size());
    }
    drain();

    QStringList parts;
    int notOk = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        parts << QStringLiteral("%1 %2").arg(AccountHealth::name(AccountHealth::Kind(it.key()))).arg(it.value());
        if (AccountHealth::Kind(it.key()) != AccountHealth::Kind::Ok)
            notOk += it.value();
    }
    progress.line(QStringLiteral("检查%1：共 %2 个账号，已检查 %3 个%4%5")
                      .arg(stopped ? QStringLiteral("已停止") : QStringLiteral("结束"))
                      .arg(targets.size())
                      .arg(shown)
                      .arg(parts.isEmpty() ? QString() : QStringLiteral("；"), parts.join(QStringLiteral("，"))));
    if (!run.writeError().isEmpty())
        throw Failure(RecordFailed, QStringLiteral("检查结果无法写入数据库：%1").arg(run.writeError()));
    if (stopped)
        return Stopped;
    return notOk > 0 ? DoneWithFailures : Done;
}

} // namespace Cli::Commands
