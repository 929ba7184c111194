// The JSON answers of the routines of the single-service APIs (Telegraph, DEV, Qiita,
// Mataroa, Write.as): a local server answers every request of the routine with the input as
// its body. Whatever the body and status, the routine either publishes with a post address
// (a web address, or none when the service confirmed the post without one), reports the
// service's refusal, or raises PostError with a message: never another failure.
//
// Input: byte 0 picks the routine, byte 1 the HTTP status, byte 2 whether a login of an
// earlier post is in the cache; the rest is the body.

#include "FuzzSupport.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include <httplib.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>

#include <mutex>
#include <thread>

using namespace Harbek::WebSubmit;

namespace {

struct Account
{
    const char *key;
    const char *login;
    const char *password;
};

constexpr Account Accounts[] = {
    { "telegraph", "作者", "b968da509bb76866c35425099bc0989a5ec3b32997d55286c657e6994bbb" },
    { "devto", "alice_dev", "devKey7Jk2m9" },
    { "qiita", "alice_q", "qiitaToken0123abcd" },
    { "mataroa", "alice", "mataroaKey42" },
    { "writeas", "alice", "wf-Pass-1" },
};

constexpr int Statuses[] = { 200, 201, 200, 400, 401, 403, 404, 422, 429, 500, 503 };

// The server every routine is pointed at, answering with the current input.
struct Server
{
    httplib::Server http;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    int status = 200;
    std::string body;
};

Server &server()
{
    static Server *s = new Server; // lives until exit: the fuzzer never returns from main
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir folder;
    Server &s = server();
    auto answer = [&s](const httplib::Request &, httplib::Response &response) {
        const std::lock_guard lock(s.mutex);
        response.status = s.status;
        response.set_content(s.body, "application/json; charset=utf-8");
    };
    s.http.set_tcp_nodelay(true); // else every answer waits for a delayed ACK
    s.http.set_keep_alive_max_count(1000000);
    s.http.Get(".*", answer);
    s.http.Post(".*", answer);
    s.http.Put(".*", answer);
    s.port = s.http.bind_to_any_port("127.0.0.1");
    if (!folder.isValid() || s.port <= 0)
        std::abort();
    s.thread = std::thread([&s] { s.http.listen_after_bind(); });
    while (!s.http.is_running())
        std::this_thread::yield();

    QFile ini(folder.filePath(QStringLiteral("sites.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        std::abort();
    for (const Account &a : Accounts)
        ini.write(
            QStringLiteral("[%1]\nbase_url=http://127.0.0.1:%2\n").arg(QLatin1String(a.key)).arg(s.port).toUtf8());
    ini.close();
    Harbek::GlobalConfig::SetDataFolder(folder.path());
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const Account &account = Accounts[data[0] % std::size(Accounts)];
    {
        Server &s = server();
        const std::lock_guard lock(s.mutex);
        s.status = Statuses[data[1] % std::size(Statuses)];
        s.body.assign(reinterpret_cast<const char *>(data) + 3, size - 3);
    }
    const QString key = QString::fromUtf8(account.key);
    const QString login = QString::fromUtf8(account.login);
    CacheWebUser::SaveCache(key, login,
        data[2] % 2 ? QStringLiteral("{\"token\":\"cached-00000000-token\",\"alias\":\"alice\"}") : QString());

    QVariantList args { QVariant::fromValue(
                            WebUserParam { QStringLiteral("1"), login, QString::fromUtf8(account.password), key }),
        QVariant::fromValue(WebDataParam { QStringLiteral("7"), QStringLiteral("标题"),
            QStringLiteral("<p>正文 <b>粗体</b></p>"), QStringLiteral("标签") }),
        QString() };
    bool published = false;
    try {
        published
            = Harbek::Helper::ClassHelper::RunMethod(QStringLiteral("WebSubmit_") + key, QStringLiteral("Post"), args);
    } catch (const PostError &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    } catch (const std::exception &e) {
        FUZZ_CHECK_WHY(false, key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    const QString text = args.value(2).toString();
    if (!published) {
        FUZZ_CHECK_WHY(!text.trimmed().isEmpty(), key + QStringLiteral(" refused"));
        return 0;
    }
    // Never an address a reader cannot open (an API or editor address, a script, a path).
    const QUrl url(text);
    FUZZ_CHECK_WHY(text.isEmpty()
            || (url.isValid() && !url.host().isEmpty()
                && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))),
        key + QStringLiteral(" published ") + text);
    return 0;
}
