// The pages' bulk commands over records named by id, without the questions the pages ask.
// As on the pages, every record is its own statement and one that fails does not stop the
// others; the command then ends with exit 1 and names them.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "sdk/Helper/Console.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "storage/SqlHelper.h"

namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

// The ids after the kind; any word that is not an id is bad usage, found before anything
// changes.
QList<qlonglong> idsOf(const QStringList &words)
{
    QList<qlonglong> ids;
    for (const QString &word : words) {
        bool ok = false;
        const qlonglong id = word.toLongLong(&ok, 10);
        // A word such as 12x, or a number beyond the 64-bit range, leaves ok false; zero and
        // negative numbers parse but fail the second test.
        if (!ok || id <= 0)
            throw usageError(QStringLiteral("不是记录编号：%1").arg(word));
        // Repeats are kept: an id given twice runs the statement twice.
        ids.append(id);
    }
    return ids;
}

int eachId(const std::function<int(qint64)> &change, const QList<qlonglong> &ids, const QString &verb)
{
    QStringList missed;
    int changed = 0;
    for (qlonglong id : ids) {
        int rows = 0;
        QString reason = QStringLiteral("没有这条记录");
        try {
            rows = change(id);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
        if (rows > 0)
            ++changed;
        else
            missed.append(QStringLiteral("  %1：%2\n").arg(id).arg(reason));
    }
    Console::err(QStringLiteral("%1 %2 条记录").arg(verb).arg(changed)
        + (missed.isEmpty() ? QStringLiteral("\n") : QStringLiteral("，%1 条未能%2：\n").arg(missed.size()).arg(verb))
        + missed.join(QString()));
    return missed.isEmpty() ? Done : DoneWithFailures;
}

} // namespace

int remove(const Arguments &args)
{
    const QString kind = args.positional().first();
    const QList<qlonglong> ids = idsOf(args.positional().mid(1));
    int (*change)(qint64) = nullptr;
    if (kind == QLatin1String("accounts"))
        change = &SqlHelper::deleteAccount;
    else if (kind == QLatin1String("articles"))
        change = &SqlHelper::deleteArticle;
    else if (kind == QLatin1String("keywords"))
        change = &SqlHelper::deleteKeyword;
    else if (kind == QLatin1String("urls"))
        change = &SqlHelper::deleteUrl;
    else
        throw usageError(QStringLiteral("只能删除 accounts、articles、keywords 或 urls，而不是“%1”").arg(kind));
    return eachId(change, ids, QStringLiteral("删除"));
}

int move(const Arguments &args)
{
    const GlobalConfig::gtype kind = Groups::kindOf(args.positional().first());
    const QList<qlonglong> ids = idsOf(args.positional().mid(1));
    if (!args.has(QStringLiteral("group")))
        throw usageError(QStringLiteral("需要 --group NAME"));
    const QString group = Groups::resolve(kind, args.value(QStringLiteral("group")), true);
    int (*change)(qint64, const QString &) = kind == GlobalConfig::gtype::Users ? &SqlHelper::moveAccountToGroup
        : kind == GlobalConfig::gtype::Articles                                 ? &SqlHelper::moveArticleToGroup
                                                                                : &SqlHelper::moveKeywordToGroup;
    return eachId([&](qint64 id) { return change(id, group); }, ids, QStringLiteral("转移"));
}

// Overwrites the cached login of each matching account with an empty string. Without --type the
// filter is empty and the walk is not narrowed to one site type.
int clearLogins(const Arguments &args)
{
    const QString type = args.value(QStringLiteral("type"));
    if (!type.isEmpty() && !GlobalConfig::WebTypes.contains(type))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(type));
    int cleared = 0;
    int failed = 0;
    SqlHelper::forEachUser(QString(), type, [&](Harbek::Helper::DataRow &row) {
        const QString webType = row.value(QStringLiteral("webtype"));
        // An account of an unknown site type has no cached login to clear.
        if (!GlobalConfig::WebTypes.contains(webType))
            return;
        // Anything thrown for one account is counted and swallowed here, so the walk goes on to
        // the next; a single failure is enough for DoneWithFailures.
        try {
            Harbek::WebSubmit::CacheWebUser::SaveCache(webType, row.value(QStringLiteral("username")), QString());
            ++cleared;
        } catch (...) {
            ++failed;
        }
    });
    Console::err(QStringLiteral("已清除 %1 个账号的登录缓存，下次发送时会重新登录").arg(cleared)
        + (failed > 0 ? QStringLiteral("；%1 个未能清除\n").arg(failed) : QStringLiteral("\n")));
    return failed > 0 ? DoneWithFailures : Done;
}

} // namespace Cli::Commands
