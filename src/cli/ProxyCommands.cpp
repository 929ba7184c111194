// The accounts' own proxies: one proxy for named accounts or a group (set-proxy), and a file
// of proxies handed out round-robin (import-proxies).

#include "accounts/import/ProxyPool.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "cli/Table.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "storage/SqlHelper.h"

using Harbek::WebSubmit::AccountProxy;
namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kGroup = QStringLiteral("group");

// The accounts of a group (in id order), or the ids named; every id must name an account.
std::vector<qint64> targetAccounts(const Arguments &args, const QStringList &idWords)
{
    std::vector<qint64> ids;
    if (args.has(kGroup)) {
        if (!idWords.isEmpty())
            throw usageError(QStringLiteral("--group 和账号编号只能二选一"));
        const QString group = Groups::resolve(GlobalConfig::gtype::Users, args.value(kGroup), false);
        SqlHelper::forEachUser(group, QString(),
            [&ids](Harbek::Helper::DataRow &row) { ids.push_back(row.value(QStringLiteral("userid")).toLongLong()); });
        return ids;
    }
    if (idWords.isEmpty())
        throw usageError(QStringLiteral("需要 --group NAME 或账号编号"));
    for (const QString &word : idWords) {
        bool ok = false;
        const qint64 id = word.toLongLong(&ok, 10);
        if (!ok || id <= 0)
            throw usageError(QStringLiteral("不是账号编号：%1").arg(word));
        if (!SqlHelper::getAccount(id))
            throw inputError(QStringLiteral("没有编号为 %1 的账号").arg(id));
        ids.push_back(id);
    }
    return ids;
}

// A password written into an argument is visible to the machine's other users while the
// command runs: the argument is blanked once read, and the operator told.
void guardArgument(const QString &url)
{
    if (!AccountProxy::isValid(url) || AccountProxy::parse(url).password.isEmpty())
        return;
    Harbek::Helper::ProcessGuard::blankArgument(url);
    Console::err(QStringLiteral("警告：代理密码写在了命令行参数中，本机的其他用户在命令运行时能看到它（ps、/proc）。"
                                "可以改用 import-proxies，从文件读取代理。\n"));
}

int store(const QList<ProxyPool::Assignment> &assignments)
{
    int changed = 0;
    try {
        changed = ProxyPool::Store(assignments);
    } catch (const Harbek::WebSubmit::PostError &e) {
        throw inputError(e.message());
    }
    for (const ProxyPool::Assignment &a : assignments)
        Console::out(Tsv::line({ QString::number(a.userid), AccountProxy::displayText(a.proxy) }));
    Console::err(QStringLiteral("已设置 %1 个账号的代理\n").arg(changed));
    return Done;
}

} // namespace

int setProxy(const Arguments &args)
{
    QStringList words = args.positional();
    const QString url = words.takeLast().trimmed();
    const bool none = url == QLatin1String("none");
    if (!none) {
        guardArgument(url);
        QString why;
        if (!AccountProxy::isValid(url, &why))
            throw inputError(why);
    }
    const std::vector<qint64> ids = targetAccounts(args, words);
    QList<ProxyPool::Assignment> assignments;
    for (qint64 id : ids)
        assignments.append({ id, none ? QString() : url });
    return store(assignments);
}

int importProxies(const Arguments &args)
{
    bool perOk = true;
    const int perProxy = args.has(QStringLiteral("per")) ? args.value(QStringLiteral("per")).toInt(&perOk) : 1;
    if (!perOk || perProxy < 1)
        throw usageError(QStringLiteral("--per 需要一个正整数（每个代理分给几个账号）"));
    if (!args.has(kGroup))
        throw usageError(QStringLiteral("需要 --group NAME"));
    QString text;
    try {
        text = AccountImport::ReadFile(args.positional().at(0));
    } catch (const std::exception &e) {
        throw inputError(
            QStringLiteral("无法读取代理列表“%1”：%2").arg(args.positional().at(0), QString::fromUtf8(e.what())));
    }
    QList<SkippedLine> skipped;
    const QStringList proxies = ProxyPool::Parse(text, &skipped);
    if (!skipped.isEmpty()) {
        QString lines;
        for (const SkippedLine &s : std::as_const(skipped))
            lines += QStringLiteral("  第 %1 行：%2\n").arg(s.line).arg(s.reason);
        throw inputError(QStringLiteral("代理列表中有 %1 行无法识别，未做任何修改：\n").arg(skipped.size()) + lines);
    }
    if (proxies.isEmpty())
        throw inputError(QStringLiteral("代理列表中没有代理"));
    return store(ProxyPool::Assign(targetAccounts(args, {}), proxies, perProxy));
}

} // namespace Cli::Commands
