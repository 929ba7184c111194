// authorize: the one-time consent of a Blogger or Tumblr account, without a desktop. The
// consent page's address goes to stdout; the operator opens it in any browser. A browser on
// this machine comes back to the loopback port by itself; one on another machine cannot,
// and the address it ends on is pasted on stdin instead. Whichever comes first is taken,
// checked as the window checks it, and the credential is stored as the window stores it.

#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/Console.h"
#include "sdk/WebSubmit/auth/LoopbackRedirect.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/DesktopAuthorization.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QList>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace Console = Harbek::Helper::Console;
using Harbek::WebSubmit::DesktopAuthorization;
using Harbek::WebSubmit::PastedRedirects;

namespace Cli::Commands {

namespace {

struct Target
{
    qint64 userid = 0;
    QString username;
    QString groupid;
    QString webtype;
};

// The account the argument names: its id, else its login name (narrowed by --type).
Target resolveAccount(const QString &named, const QString &type)
{
    QList<Target> byId;
    QList<Target> byName;
    SqlHelper::forEachUser(QString(), type, [&](Harbek::Helper::DataRow &row) {
        const Target t { row.value(QStringLiteral("userid")).toLongLong(), row.value(QStringLiteral("username")),
            row.value(QStringLiteral("groupid")), row.value(QStringLiteral("webtype")) };
        if (QString::number(t.userid) == named)
            byId.append(t);
        if (t.username == named)
            byName.append(t);
    });
    if (!byId.isEmpty())
        return byId.first();
    if (byName.size() == 1)
        return byName.first();
    if (byName.isEmpty())
        throw inputError(type.isEmpty() ? QStringLiteral("找不到账号：%1（可写账号编号或登录名）").arg(named)
                                        : QStringLiteral("找不到网站类型 %1 的账号：%2").arg(type, named));
    QStringList ids;
    for (const Target &t : std::as_const(byName))
        ids << QStringLiteral("%1（%2）").arg(t.userid).arg(t.webtype);
    throw usageError(QStringLiteral("登录名“%1”对应多个账号：%2；请用 --type 或账号编号指明")
                         .arg(named, ids.join(QStringLiteral("、"))));
}

// Standard input, line by line, pasted as it comes, on a thread of its own until the input
// ends or this object goes. The thread waits in poll() on stdin and a pipe of its own, so
// that going wakes it without touching stdin (which another read may still hold).
class StdinPaster final
{
public:
    explicit StdinPaster(PastedRedirects &target)
    {
        if (::pipe(m_wake) != 0) {
            m_wake[0] = m_wake[1] = -1;
            return; // no reading of stdin: the browser's own return still works
        }
        m_thread = std::thread([this, &target] { run(target); });
    }
    ~StdinPaster()
    {
        if (m_wake[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
        }
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StdinPaster(const StdinPaster &) = delete;
    StdinPaster &operator=(const StdinPaster &) = delete;

private:
    int m_wake[2] = { -1, -1 };
    std::thread m_thread;

    void run(PastedRedirects &target) const
    {
        QByteArray buffer;
        while (true) {
            pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (!buffer.trimmed().isEmpty())
                    target.paste(QString::fromUtf8(buffer));
                return; // the end of input: only the browser's own return is left
            }
            buffer.append(chunk, n);
            for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
                const QByteArray line = buffer.left(end).trimmed();
                buffer.remove(0, end + 1);
                if (!line.isEmpty())
                    target.paste(QString::fromUtf8(line));
            }
        }
    }
};

} // namespace

int authorize(const Arguments &args)
{
    const QString type = args.value(QStringLiteral("type"));
    if (!type.isEmpty() && !GlobalConfig::WebTypes.contains(type))
        throw inputError(QStringLiteral("未知的网站类型：%1").arg(type));
    const Target account = resolveAccount(args.positional().at(0), type);
    const QString serviceName = GlobalConfig::WebTypes.nameOr(account.webtype, account.webtype);
    if (!DesktopAuthorization::Supports(account.webtype))
        throw inputError(QStringLiteral("账号“%1”是 %2 账号，不需要授权：它的密码或密钥就是凭据，用 add-account "
                                        "或账号编辑窗口填写即可。只有 Blogger 和 Tumblr 账号需要授权。")
                             .arg(account.username, serviceName));

    Console::catchStopSignals();
    PastedRedirects pasted([](const QString &why) {
        Console::err(QStringLiteral("粘贴的地址没有被接受：%1\n仍在等待授权，可以再粘贴一次。\n").arg(why));
    });
    const DesktopAuthorization::BrowserOpener show = [&](const QUrl &url) {
        Console::err(QStringLiteral(
            "请在浏览器中打开下面的地址，登录 %1 并同意授权（%2 分钟内有效）。\n"
            "浏览器在本机：同意后会自动回到 Postloom。\n"
            "浏览器在另一台电脑：同意后浏览器会打开一个 http://127.0.0.1:…/callback?… 的地址（页面打不开是正常的），"
            "把地址栏中的整个地址复制下来，粘贴到这里并回车。\n")
                         .arg(serviceName)
                         .arg(std::chrono::duration_cast<std::chrono::minutes>(DesktopAuthorization::DefaultTimeout)
                                  .count()));
        Console::out(url.toString(QUrl::FullyEncoded) + QLatin1Char('\n'));
    };

    std::promise<QString> promise;
    std::future<QString> credential = promise.get_future();
    std::jthread worker([&promise, &show, &pasted, account](std::stop_token stop) {
        const Harbek::Helper::Cancellation::Scope scope(stop);
        try {
            promise.set_value(DesktopAuthorization::Authorize(
                account.webtype, account.username, show, DesktopAuthorization::DefaultTimeout, &pasted));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    std::optional<StdinPaster> paster;
    paster.emplace(pasted);

    bool stopped = false;
    while (credential.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (!stopped && Console::stopRequested()) {
            stopped = true;
            worker.request_stop(); // ends the wait at once
        }
    }
    paster.reset();
    worker.join();

    QString value;
    try {
        value = credential.get();
    } catch (const Harbek::Helper::Cancelled &) {
        Console::err(QStringLiteral("已取消授权，账号的密码没有改动\n"));
        return Stopped;
    } catch (const Harbek::WebSubmit::PostError &e) {
        Console::err(QStringLiteral("授权没有完成：%1\n").arg(e.message()));
        return DoneWithFailures;
    } catch (const std::exception &e) {
        Console::err(QStringLiteral("授权没有完成：%1\n").arg(QString::fromUtf8(e.what())));
        return DoneWithFailures;
    }
    try {
        SqlHelper::updateAccount(account.userid, account.username, value, account.groupid, account.webtype);
    } catch (const std::exception &e) {
        throw Failure(DoneWithFailures,
            QStringLiteral("授权已完成，但保存账号的密码失败：%1；请重新授权").arg(QString::fromUtf8(e.what())));
    }
    Console::err(QStringLiteral("账号“%1”（编号 %2）授权成功，凭据已保存为它的密码\n")
                     .arg(account.username)
                     .arg(account.userid));
    return Done;
}

} // namespace Cli::Commands
