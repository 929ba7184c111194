// What an account's own proxy costs a send. One job of 1,000 posts (100 DEV accounts, 10
// articles, waits 0) through the whole engine and the DEV routine, against a local stand-in
// that answers every request after 20 ms (a fast real service); once with every account
// leaving directly, once with each account's own SOCKS5 proxy (socks5h, with a user and
// password) on loopback, the proxy a real one that opens a connection to the service for
// each connection it is asked for. The runs take turns, a slice each, so both meet the same
// disk and load. Goal: through the proxy at most 1.3 times the direct time (the proxy adds
// one connection per request, no more).
//
// The data folder is made under POSTLOOM_BENCH_DIR, else /var/tmp (not a tmpfs here).

#include "BenchCheck.h"
#include "BenchFolder.h"
#include "DevStandin.h"

#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "support/doubles/ProxyDouble.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using Harbek::WebSubmit::AccountProxy;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Accounts = 100;
constexpr int Articles = 10;
constexpr int Slices = 4;
constexpr double Goal = 1.3;
constexpr auto Answer = std::chrono::milliseconds(20);

using BenchCheck::check;

// DEV's article endpoint, answering after 20 ms.
struct SlowDev
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> created { 0 };

    SlowDev()
    {
        server.set_tcp_nodelay(true);
        server.Post("/api/articles", [this](const httplib::Request &request, httplib::Response &response) {
            std::this_thread::sleep_for(Answer);
            if (request.get_header_value("api-key").empty()
                || request.body.find("body_markdown") == std::string::npos) {
                response.status = 422;
                response.set_content(R"({"error":"body_markdown is missing"})", "application/json");
                return;
            }
            const int id = ++created;
            response.status = 201;
            response.set_content(
                "{\"id\":" + std::to_string(id) + ",\"url\":\"https://dev.example/p/" + std::to_string(id) + "\"}",
                "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~SlowDev()
    {
        server.stop();
        thread.join();
    }
};

double secondsOf(const SendJobRequest &request, int expected)
{
    const std::stop_source never;
    const auto start = Clock::now();
    SendJobController jobs; // what the job reports to, as the window's or a command's
    const SendJobResult result = SendJob::run(never.get_token(), request, jobs);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    check(result.complete() && result.sent == expected, "every post of the job was sent");
    const std::optional<Ledger::Job> job = Ledger::job(result.jobId);
    check(job && job->sent == expected, "the ledger holds every post as sent");
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    const Bench::DataFolder folder("proxy-bench");
    if (!folder.isValid())
        return 1;
    SlowDev service;
    Doubles::ProxyDouble proxy(Doubles::ProxyDouble::Protocol::Socks5, QStringLiteral("bench"), QStringLiteral("pw"));
    {
        QFile sites(folder.filePath(QStringLiteral("sites.ini")));
        check(sites.open(QIODevice::WriteOnly), "sites.ini written");
        sites.write(QStringLiteral("[devto]\nbase_url=http://127.0.0.1:%1\n").arg(service.port).toUtf8());
    }

    // Two sets of the same accounts: one leaves directly, one through the proxy.
    SendJobRequest direct;
    SendJobRequest proxied;
    for (SendJobRequest *request : { &direct, &proxied }) {
        request->seed = 7;
        request->dataFolder = folder.path();
        request->allowRepeat = true;
    }
    const Harbek::WebSubmit::ProxySetting route = AccountProxy::parse(proxy.url());
    for (int i = 1; i <= Accounts; ++i) {
        for (SendJobRequest *request : { &direct, &proxied }) {
            const bool through = request == &proxied;
            const QString name
                = QStringLiteral("%1%2").arg(through ? QStringLiteral("代理") : QStringLiteral("直连")).arg(i);
            const QString key = QStringLiteral("key%1").arg(i);
            const qint64 id = SqlHelper::addAccount(name, key, QString(), QStringLiteral("devto"),
                through ? AccountProxy::storedText(route) : QString(), through ? route.password : QString());
            request->users.append({ QString::number(id), name, key, QStringLiteral("devto") });
        }
    }
    for (int i = 1; i <= Articles; ++i) {
        const QString body = Bench::article(i, 2 * 1024);
        const qint64 id = SqlHelper::addArticle(QStringLiteral("第%1篇文章").arg(i), body, QString(), QString());
        for (SendJobRequest *request : { &direct, &proxied })
            request->articles.append({ QString::number(id), QStringLiteral("第%1篇文章").arg(i), body, QString() });
    }
    configParam settings;
    settings.setA1(0);
    settings.setA2(0);
    settings.setA3(1);
    GlobalConfig::config.assignFrom(settings);

    const auto allDirect = direct.users;
    const auto allProxied = proxied.users;
    const qsizetype perSlice = Accounts / Slices;
    double directSeconds = 0;
    double proxiedSeconds = 0;
    int connectionsBefore = 0;
    for (int slice = 0; slice < Slices; ++slice) {
        direct.users = allDirect.mid(slice * perSlice, perSlice);
        proxied.users = allProxied.mid(slice * perSlice, perSlice);
        const int posts = int(perSlice) * Articles;
        connectionsBefore = int(proxy.connections().size());
        directSeconds += secondsOf(direct, posts);
        check(int(proxy.connections().size()) == connectionsBefore, "the direct accounts never used the proxy");
        proxiedSeconds += secondsOf(proxied, posts);
        check(int(proxy.admitted().size()) >= connectionsBefore + posts, "every proxied post went through the proxy");
    }
    const int posts = Accounts * Articles;
    check(service.created == 2 * posts, "the service received every post of both runs");
    for (const Doubles::ProxyDouble::Connection &c : proxy.admitted()) {
        if (c.user != QStringLiteral("bench") || c.targetHost != QStringLiteral("127.0.0.1")
            || c.targetPort != service.port) {
            check(false, "each connection through the proxy carried its credentials and asked for the service");
            break;
        }
    }

    std::printf("BENCH send_direct_posts_per_s %.1f posts/s\n", posts / directSeconds);
    std::printf("BENCH send_via_proxy_posts_per_s %.1f posts/s\n", posts / proxiedSeconds);
    std::printf("BENCH proxy_connections %lld connections\n", static_cast<long long>(proxy.admitted().size()));
    BenchCheck::ratio("send_via_proxy_vs_direct", proxiedSeconds / directSeconds, "<=", Goal, 3);
    return BenchCheck::exitCode();
}
