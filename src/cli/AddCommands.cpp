// The single-record commands: the same statements the pages' editors end in, with the
// same rules for what must be filled in.

#include "articles/import/ArticleImport.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Groups.h"
#include "sdk/Helper/Console.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/WebUrl.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "storage/SqlHelper.h"

using Harbek::Helper::ConvertHelper;
namespace Console = Harbek::Helper::Console;

namespace Cli::Commands {

namespace {

const QString kGroup = QStringLiteral("group");
// A command argument that is exactly this stands for standard input: one line of it for a
// password, all of it for an article body.
const QString kStdin = QStringLiteral("-");

// Callers come here after their other checks. This is the same call with which addGroup adds a
// group, so input that is refused earlier never reaches it.
QString requiredGroup(const Arguments &args, GlobalConfig::gtype kind)
{
    if (!args.has(kGroup))
        throw usageError(QStringLiteral("需要 --group NAME"));
    return Groups::resolve(kind, args.value(kGroup), true);
}

int inserted(qint64 newId, const QString &what)
{
    const int id = ConvertHelper::ToInt(newId);
    if (id <= 0)
        throw inputError(QStringLiteral("%1未能保存").arg(what));
    Console::out(QString::number(id) + QLatin1Char('\n'));
    return Done;
}

} // namespace

int addGroup(const Arguments &args)
{
    const GlobalConfig::gtype kind = Groups::kindOf(args.positional().at(0));
    const QString name = args.positional().at(1);
    if (name.isEmpty())
        throw usageError(QStringLiteral("分组名不能为空"));
    // The comparison is case-sensitive and looks only at the start, so "id:7" is refused while
    // "ID:7" passes.
    if (name.startsWith(QLatin1String("id:")))
        throw usageError(QStringLiteral("分组名不能以 id: 开头，否则无法在命令行中按名称指明它"));
    Console::out(Groups::resolve(kind, name, true) + QLatin1Char('\n'));
    return Done;
}

int addAccount(const Arguments &args)
{
    const QString name = args.positional().at(0);
    QString password = args.positional().at(1);
    const QString type = args.positional().at(2);
    if (!GlobalConfig::WebTypes.contains(type))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(type));
    if (password == kStdin) {
        const std::optional<QString> line = Console::readLine();
        if (!line)
            throw inputError(QStringLiteral("密码写成了 -，但标准输入中没有一行密码"));
        password = *line;
    } else if (!password.isEmpty()) {
        // Every user of the machine can read a process's arguments while it runs (ps,
        // /proc/PID/cmdline), and the shell may keep them in its history. The argument is
        // blanked now that it has been read; what was visible until then stays said.
        Harbek::Helper::ProcessGuard::blankArgument(password);
        Console::err(
            QStringLiteral("警告：密码写在了命令行参数中，本机的其他用户在命令运行时能看到它（ps、/proc），"
                           "命令行历史中也可能留下它。请把密码写成 -，从标准输入读一行，例如：\n"
                           "  printf '%s\\n' \"$PASSWORD\" | postloom add-account NAME - TYPE --group NAME\n"));
    }
    if (name.isEmpty() || password.isEmpty())
        throw inputError(QStringLiteral("账号和密码都必须填写"));
    Harbek::WebSubmit::ProxySetting proxy;
    if (args.has(QStringLiteral("proxy"))) {
        const QString url = args.value(QStringLiteral("proxy"));
        QString why;
        if (!Harbek::WebSubmit::AccountProxy::isValid(url, &why))
            throw inputError(why);
        proxy = Harbek::WebSubmit::AccountProxy::parse(url);
        if (!proxy.password.isEmpty()) {
            Harbek::Helper::ProcessGuard::blankArgument(url);
            Console::err(QStringLiteral("警告：代理密码写在了命令行参数中，本机的其他用户在命令运行时能看到它。"
                                        "可以先不带密码添加，再用 import-proxies 从文件设置代理。\n"));
        }
    }
    const QString group = requiredGroup(args, GlobalConfig::gtype::Users);
    return inserted(
        SqlHelper::addAccount(name, password, group, type,
            proxy.host.isEmpty() ? QString() : Harbek::WebSubmit::AccountProxy::storedText(proxy), proxy.password),
        QStringLiteral("账号"));
}

int addKeyword(const Arguments &args)
{
    // The link goes into every post: a web address or none, as in the editor.
    const QString url = args.positional().at(1).trimmed();
    if (!url.isEmpty() && !Harbek::Helper::WebUrl::isAbsoluteHttp(url))
        throw inputError(
            QStringLiteral("链接地址必须是以 http:// 或 https:// 开头的完整网址（或者留空）：%1").arg(url));
    const QString group = requiredGroup(args, GlobalConfig::gtype::words);
    return inserted(SqlHelper::addKeyword(args.positional().at(0), url, group), QStringLiteral("关键词"));
}

int addArticle(const Arguments &args)
{
    const QString title = args.positional().at(0);
    const QString file = args.positional().at(1);
    QString body;
    try {
        body = file == kStdin ? ArticleImport::Decode(Console::readAll()) : ArticleImport::ReadDocument(file);
    } catch (const std::exception &e) {
        throw inputError(QStringLiteral("无法读取正文“%1”：%2").arg(file, QString::fromUtf8(e.what())));
    }
    if (body.isEmpty())
        throw inputError(QStringLiteral("文章内容不能为空"));
    const QString group = requiredGroup(args, GlobalConfig::gtype::Articles);
    return inserted(
        SqlHelper::addArticle(title, body, args.value(QStringLiteral("tags")), group), QStringLiteral("文章"));
}

} // namespace Cli::Commands
