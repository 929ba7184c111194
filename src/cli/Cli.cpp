#include "cli/Cli.h"

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Session.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/PlainText.h"
#include "storage/Database.h"

#include <QList>

using Harbek::Helper::Console::err;
using Harbek::Helper::Console::out;

namespace Cli {

namespace {

// Whether runCommand opens the data folder before the command's function is called.
enum class Needs { DataFolder, Nothing };

// One row of the command table. Rows are filled in by position, so a field inserted or moved here
// shifts the values of the rows below; a new field with a default belongs at the end.
struct Command
{
    QString name;
    QString synopsis; // the arguments after the name
    QString zh;
    QString en;
    // Valued options first, then flags. An empty pair means the command takes no options of its
    // own.
    OptionTable options;
    // Both limits count positional words only, without the command name and the options. A command
    // that insists on an option has to check for it itself.
    int minArgs = 0;
    int maxArgs = 0; // -1: any number
    int (*run)(const Arguments &) = nullptr;
    // Rows that leave this out get an opened data folder; restore and key-to-file are the ones
    // that opt out.
    Needs needs = Needs::DataFolder;
};

const QList<Command> &commands()
{
    static const QList<Command> table {
        { QStringLiteral("groups"), QStringLiteral("[accounts|articles|keywords]"),
            QStringLiteral("列出分组（TSV：id kind name）"), QStringLiteral("List the groups (TSV: id kind name)"), {},
            0, 1, &Commands::groups },
        { QStringLiteral("add-group"), QStringLiteral("KIND NAME"),
            QStringLiteral("添加分组并输出编号；同种类已有此名时输出它的编号"),
            QStringLiteral("Add a group and print its id; an existing name of that kind prints its id"), {}, 2, 2,
            &Commands::addGroup },
        { QStringLiteral("accounts"), QStringLiteral("[--group NAME] [--type KEY]"),
            QStringLiteral("列出账号（TSV：id name type group health proxy，不含密码；proxy 只列出代理的 "
                           "scheme://host:port）"),
            QStringLiteral("List the accounts (TSV: id name type group health proxy, never a password; proxy "
                           "shows only the proxy's scheme://host:port)"),
            { { QStringLiteral("group"), QStringLiteral("type") }, {} }, 0, 0, &Commands::accounts },
        { QStringLiteral("check-accounts"), QStringLiteral("[--group NAME] [--type KEY] [--concurrency N]"),
            QStringLiteral(
                "检查账号能否登录和发布（TSV：id name type health reason；不发文章；有异常账号时退出码为 1）"),
            QStringLiteral("Check that the accounts can sign in and post (TSV: id name type health reason; posts "
                           "nothing; exit 1 when any is not ok)"),
            { { QStringLiteral("group"), QStringLiteral("type"), QStringLiteral("concurrency") }, {} }, 0, 0,
            &Commands::checkAccounts },
        { QStringLiteral("articles"), QStringLiteral("[--group NAME]"),
            QStringLiteral("列出文章（TSV：id title tags group）"),
            QStringLiteral("List the articles (TSV: id title tags group)"), { { QStringLiteral("group") }, {} }, 0, 0,
            &Commands::articles },
        { QStringLiteral("keywords"), QStringLiteral("[--group NAME]"),
            QStringLiteral("列出关键词（TSV：id word url group）"),
            QStringLiteral("List the keywords (TSV: id word url group)"), { { QStringLiteral("group") }, {} }, 0, 0,
            &Commands::keywords },
        { QStringLiteral("urls"), QStringLiteral("[--type KEY]"),
            QStringLiteral("列出已发布的网址（TSV：id title url type time）"),
            QStringLiteral("List the published posts (TSV: id title url type time)"),
            { { QStringLiteral("type") }, {} }, 0, 0, &Commands::urls },
        { QStringLiteral("add-account"), QStringLiteral("NAME PASSWORD TYPE --group NAME [--proxy URL]"),
            QStringLiteral("添加账号；密码请写成 -，从标准输入读一行（写在参数中的密码本机其他用户能看到）；"
                           "--proxy 给账号自己的代理（http://、https://、socks5://、socks5h://）"),
            QStringLiteral("Add an account; give the password as - to read it from stdin (one line): other users "
                           "of the machine can read a password given as an argument; --proxy gives the account its "
                           "own proxy (http://, https://, socks5://, socks5h://)"),
            { { QStringLiteral("group"), QStringLiteral("proxy") }, {} }, 3, 3, &Commands::addAccount },
        { QStringLiteral("set-proxy"), QStringLiteral("(--group NAME | ID...) URL|none"),
            QStringLiteral("设置账号自己的代理（TSV：id proxy）；none 取消，改用网站类型的代理或不用代理"),
            QStringLiteral("Set the accounts' own proxy (TSV: id proxy); none removes it (the site type's proxy, or "
                           "none, applies again)"),
            { { QStringLiteral("group") }, {} }, 1, -1, &Commands::setProxy },
        { QStringLiteral("import-proxies"), QStringLiteral("FILE --group NAME [--per N]"),
            QStringLiteral("把代理列表文件（每行一个代理地址）轮流分给分组中的账号，每个代理 N 个账号（默认 1）"
                           "（TSV：id proxy）"),
            QStringLiteral("Hand out the proxies of a file (one proxy URL a line) to the group's accounts in turn, "
                           "N accounts per proxy (default 1) (TSV: id proxy)"),
            { { QStringLiteral("group"), QStringLiteral("per") }, {} }, 1, 1, &Commands::importProxies },
        { QStringLiteral("add-keyword"), QStringLiteral("WORD URL --group NAME"), QStringLiteral("添加关键词"),
            QStringLiteral("Add a keyword"), { { QStringLiteral("group") }, {} }, 2, 2, &Commands::addKeyword },
        { QStringLiteral("add-article"), QStringLiteral("TITLE FILE --group NAME [--tags TAGS]"),
            QStringLiteral("添加文章，FILE 是 HTML 正文；写成 - 时从标准输入读取"),
            QStringLiteral("Add an article; FILE holds the HTML body, - reads stdin"),
            { { QStringLiteral("group"), QStringLiteral("tags") }, {} }, 2, 2, &Commands::addArticle },
        { QStringLiteral("import-accounts"), QStringLiteral("FILE --group NAME --type KEY [--allow-duplicates]"),
            QStringLiteral("导入账号列表文件（每行 账号----密码，可加 ----代理）；已有的账号默认跳过"),
            QStringLiteral("Import an account list file (login----password a line, optionally ----proxy); stored "
                           "accounts are skipped"),
            { { QStringLiteral("group"), QStringLiteral("type") }, { QStringLiteral("allow-duplicates") } }, 1, 1,
            &Commands::importAccounts },
        { QStringLiteral("import-articles"), QStringLiteral("FOLDER --group NAME [--tags TAGS]"),
            QStringLiteral("导入文件夹中的 TXT 文档，文件名作标题；--tags 给每篇文章加上标签（逗号分隔）"),
            QStringLiteral("Import the text documents (.txt, any letter case) of a folder, the file name as the title; "
                           "--tags gives each article these tags (comma-separated)"),
            { { QStringLiteral("group"), QStringLiteral("tags") }, {} }, 1, 1, &Commands::importArticles },
        { QStringLiteral("settings"), QStringLiteral("[NAME=VALUE ...]"),
            QStringLiteral("列出发送设置（TSV：key value name meaning），或修改并保存；NAME 可写简短的 key（a2）"
                           "或易读的 name（wait-account）"),
            QStringLiteral("List the send settings (TSV: key value name meaning), or set and save them; NAME is the "
                           "short key (a2) or the readable name (wait-account)"),
            {}, 0, -1, &Commands::settings },
        { QStringLiteral("send"),
            QStringLiteral(
                "(--accounts-group NAME | --accounts all) (--articles-group NAME | --articles all) "
                "[--schedule rotating|full] [--wait-post S] [--wait-account S] [--allow-repeat] [--lanes|--no-lanes] "
                "[--include-unhealthy] [--plan]"),
            QStringLiteral(
                "发送任务，标准输出是任务编号；--plan 只列出计划，不发送；--allow-repeat 允许重发已发布过的账号和文章；"
                "--lanes / --no-lanes 本次按网站并行发送或逐篇依次发送（不改保存的设置 lanes）；"
                "--include-unhealthy 也使用上次检查异常的账号"),
            QStringLiteral(
                "Run a send job and print its id; --plan prints the plan and sends nothing; --allow-repeat "
                "sends pairs sent before; --lanes / --no-lanes send to the site types side by side or in one "
                "sequence for this run (the saved setting lanes stays); --include-unhealthy also uses accounts "
                "whose last check failed"),
            { { QStringLiteral("accounts-group"), QStringLiteral("accounts"), QStringLiteral("articles-group"),
                  QStringLiteral("articles"), QStringLiteral("schedule"), QStringLiteral("wait-post"),
                  QStringLiteral("wait-account") },
                { QStringLiteral("plan"), QStringLiteral("allow-repeat"), QStringLiteral("lanes"),
                    QStringLiteral("no-lanes"), QStringLiteral("include-unhealthy") } },
            0, 0, &Commands::send },
        { QStringLiteral("jobs"), QStringLiteral("[--prune DAYS]"),
            QStringLiteral("列出发送任务（TSV：job started ended state planned sent failed unknown skipped）；"
                           "--prune 删除多少天前结束的任务（已发布网址保留）"),
            QStringLiteral("List the send jobs (TSV); --prune deletes finished jobs older than DAYS (urls stay)"),
            { { QStringLiteral("prune") }, {} }, 0, 0, &Commands::jobs },
        { QStringLiteral("posts"), QStringLiteral("JOB"),
            QStringLiteral("列出一个发送任务的文章（TSV：post account type article state url reason time "
                           "account_id article_id）"),
            QStringLiteral("List the posts of a send job (TSV)"), {}, 1, 1, &Commands::posts },
        { QStringLiteral("resume"), QStringLiteral("JOB"),
            QStringLiteral("继续被中断或停止的发送任务：先在网站上核对结果不明的文章，再发送未发的"),
            QStringLiteral("Resume an interrupted or stopped job: settle uncertain posts first, then send the rest"),
            {}, 1, 1, &Commands::resume },
        { QStringLiteral("retry"), QStringLiteral("JOB [--include-unknown]"),
            QStringLiteral("在同一任务中重发失败的文章；--include-unknown 也重发核对后仍结果不明的文章"),
            QStringLiteral("Send a job's failed posts again, in the same job; --include-unknown also the unknown ones"),
            { {}, { QStringLiteral("include-unknown") } }, 1, 1, &Commands::retry },
        { QStringLiteral("campaign"), QStringLiteral("add|set|show|pause|resume|stop NAME [KEY=VALUE ...] [--plan]"),
            QStringLiteral(
                "计划任务：add 新建（先列出计划；--plan 只列出计划，不保存）、set 修改、show 列出接下来的 50 "
                "篇及发布时间（TSV：due account type article post）、pause 暂停、resume 继续、stop "
                "停止；KEY 为 accounts articles per-article per-account-day per-type-day window spacing "
                "spread start end timezone include-unhealthy"),
            QStringLiteral("Campaigns: add (prints its plan first; --plan only prints it), set, show (the next 50 "
                           "posts with their due times, TSV), pause, resume, stop; keys as in the README"),
            { {}, { QStringLiteral("plan") } }, 2, -1, &Commands::campaign },
        { QStringLiteral("campaigns"), QString(),
            QStringLiteral("列出计划任务（TSV：name state accounts articles planned sent failed next_due）"),
            QStringLiteral("List the campaigns (TSV: name state accounts articles planned sent failed next_due)"), {},
            0, 0, &Commands::campaigns },
        { QStringLiteral("run"), QStringLiteral("[--campaign NAME] [--stay]"),
            QStringLiteral(
                "发送计划任务中到期的文章，直到一小时内没有到期的才退出（供定时器）；--stay 一直运行（供服务，"
                "SIGTERM 停止）"),
            QStringLiteral("Send the campaigns' due posts until none is due within the hour, then exit (for a "
                           "timer); --stay keeps running (for a service, SIGTERM stops it)"),
            { { QStringLiteral("campaign") }, { QStringLiteral("stay") } }, 0, 0, &Commands::runCampaigns },
        { QStringLiteral("delete"), QStringLiteral("accounts|articles|keywords|urls ID..."),
            QStringLiteral("删除记录，不再询问"), QStringLiteral("Delete records, without asking"), {}, 2, -1,
            &Commands::remove },
        { QStringLiteral("move"), QStringLiteral("accounts|articles|keywords ID... --group NAME"),
            QStringLiteral("把记录转移到另一个分组"), QStringLiteral("Move records to another group"),
            { { QStringLiteral("group") }, {} }, 2, -1, &Commands::move },
        { QStringLiteral("clear-logins"), QStringLiteral("[--type KEY]"),
            QStringLiteral("清除登录缓存，下次发送时重新登录"),
            QStringLiteral("Clear the login cache; the next send logs in again"), { { QStringLiteral("type") }, {} }, 0,
            0, &Commands::clearLogins },
        { QStringLiteral("authorize"), QStringLiteral("ACCOUNT [--type KEY]"),
            QStringLiteral(
                "为 Blogger 或 Tumblr "
                "账号（编号或登录名）授权：把授权地址输出到标准输出，在任意电脑的浏览器中打开并同意；"
                "浏览器在本机时自动完成，在另一台电脑时把浏览器最后的地址（http://127.0.0.1:…/callback?…）粘贴到标准"
                "输入；凭据保存为账号的密码，授权成功时退出码为 0"),
            QStringLiteral(
                "Authorise a Blogger or Tumblr account (id or login name): prints the consent address on stdout; open "
                "it in a browser on any machine and agree. A browser on this machine returns by itself; from another "
                "machine paste the browser's final address (http://127.0.0.1:…/callback?…) on stdin. The credential "
                "is stored as the account's password; exit 0 when authorised"),
            { { QStringLiteral("type") }, {} }, 1, 1, &Commands::authorize },
        { QStringLiteral("export"), QStringLiteral("urls|accounts|articles|keywords [FILE]"),
            QStringLiteral("导出为 CSV（UTF-8，带 BOM）；不给 FILE 时写到标准输出；账号不含密码"),
            QStringLiteral("Export as CSV (UTF-8 with a BOM), to stdout without FILE; accounts without passwords"), {},
            1, 2, &Commands::exportTable },
        { QStringLiteral("backup"), QStringLiteral("FILE"),
            QStringLiteral("把数据库和数据文件备份到一个 SQLite 文件（只能由同一用户恢复）"),
            QStringLiteral("Back up the database and data files into one SQLite file (usable by the same user only)"),
            {}, 1, 1, &Commands::backup },
        { QStringLiteral("restore"), QStringLiteral("FILE"), QStringLiteral("把备份恢复到空的或新的数据文件夹"),
            QStringLiteral("Restore a backup into an empty or new data folder"), {}, 1, 1, &Commands::restore,
            Needs::Nothing },
        { QStringLiteral("key-to-file"), QString(),
            QStringLiteral("把密钥从系统钥匙串移到仅本用户可读的密钥文件，供定时任务和服务器使用"),
            QStringLiteral("Move the key from the keyring to the 0600 key file, for timers and servers"), {}, 0, 0,
            &Commands::keyToFile, Needs::Nothing },
    };
    return table;
}

// Matches the whole name with regard to case, with no abbreviations. The result points into the
// static table, so the caller must not delete it; nullptr means there is no such command.
const Command *find(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString commandUsage(const Command &command)
{
    // The four texts go through one arg call, which replaces all the markers in a single pass, so
    // a percent sign followed by a digit inside a synopsis would not be taken for a marker.
    return QStringLiteral("  postloom [--data DIR] %1 %2\n      %3\n      %4\n")
        .arg(command.name, command.synopsis, command.zh, command.en);
}

int runCommand(const Invocation &invocation)
{
    const QString &name = invocation.words.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        out(usage());
        return Done;
    }
    const Command *command = find(name);
    if (!command)
        throw usageError(QStringLiteral("未知的命令：%1").arg(name));
    try {
        const Arguments args = Arguments::parse(invocation.words.mid(1), command->options);
        if (args.helpWanted()) {
            out(QStringLiteral("用法 / Usage:\n") + commandUsage(*command));
            return Done;
        }
        const qsizetype count = args.positional().size();
        if (count < command->minArgs || (command->maxArgs >= 0 && count > command->maxArgs))
            throw usageError(QStringLiteral("命令 %1 的参数个数不对").arg(name));
        Session::setOption(invocation.dataFolder);
        if (command->needs == Needs::DataFolder)
            Session::open(invocation.dataFolder);
        return command->run(args);
    } catch (const Failure &failure) {
        if (!failure.showUsage())
            throw;
        err(Harbek::Helper::PlainText::shown(failure.message()) + QStringLiteral("\n\n用法 / Usage:\n")
            + commandUsage(*command));
        return failure.code();
    }
}

} // namespace

// An invocation without words but with an error is not a request for the window; it has to go to
// run, which reports the error.
bool wantsWindow(const Invocation &invocation)
{
    return invocation.words.isEmpty() && invocation.error.isEmpty();
}

QString usage()
{
    QString text = QStringLiteral(
        "用法 / Usage:\n"
        "  postloom [--data DIR]                 打开窗口 / open the window\n"
        "  postloom [--data DIR] COMMAND [ARGS]  运行一个命令后退出（不需要显示器）/ run one command headless\n"
        "  postloom COMMAND --help               命令的用法 / a command's usage\n\n"
        "  --data DIR  数据文件夹（不存在时创建）/ the data folder (created when missing)\n\n"
        "命令 / Commands:\n");
    for (const Command &command : commands())
        text += commandUsage(command);
    text += QStringLiteral("\n分组写作 NAME 或 id:N。/ A group is named NAME or id:N.\n"
                           "退出码 / Exit codes:\n"
                           "  0 完成 / done\n"
                           "  1 完成，但有失败的行、文件或文章 / done with failures\n"
                           "  2 用法、输入错误或数据文件夹无法使用 / bad usage, bad input or an unusable data folder\n"
                           "  3 被 SIGINT/SIGTERM 停止 / stopped by SIGINT or SIGTERM\n"
                           "  4 发送记录无法写入，任务已停止 / the send ledger could not be written, the job stopped\n"
                           "  5 另一个发送任务正占用该数据文件夹，没有发送 / another job holds the data folder, "
                           "nothing sent\n");
    return text;
}

int run(const Invocation &invocation)
{
    int code = BadUsage;
    try {
        if (!invocation.error.isEmpty())
            throw usageError(invocation.error);
        code = runCommand(invocation);
    } catch (const Failure &failure) {
        // A failure may quote a service, a file or an argument: printed as text.
        err(Harbek::Helper::PlainText::shown(failure.message()) + QLatin1Char('\n'));
        if (failure.showUsage())
            err(QLatin1Char('\n') + usage());
        code = failure.code();
    } catch (const std::exception &e) {
        err(QStringLiteral("出错：%1\n").arg(Harbek::Helper::PlainText::shown(QString::fromUtf8(e.what()))));
        code = BadUsage;
    }
    Database::closeThreadConnections();
    return code;
}

} // namespace Cli
