// How long checking 1,000 accounts takes against the time the caps allow. 200 accounts of each
// of five site types, each checked by its routine's Check over HTTP against one local server
// that answers every request after 20 ms (a fast real service), through the whole user path:
// the check run (four checks at a time per site type, the site types side by side), each
// password opened from the database for its check, the results written in batches.
//
// The ideal is what the caps allow and nothing else: the requests the server counted × 20 ms,
// spread over 5 site types × 4 checks at a time. Goal: within a fifth of it. The run checks
// its own results: every account ok, every result in the accounts table, one request each.

#include "BenchCheck.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/AccountCheckRun.h"
#include "state/GlobalConfig.h"
#include "storage/HealthRows.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;
using Harbek::WebSubmit::AccountHealth;

namespace {

constexpr int PerType = 200;
constexpr int PerSiteType = 4;
constexpr int AnswerMs = 20;
constexpr double Goal = 1.2;
const char *const Types[] = { "devto", "qiita", "mataroa", "telegraph", "microblog" };
constexpr int TypeCount = int(std::size(Types));

// Every check's read, each answered after 20 ms, each checking the account's credential.
struct SlowService
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> requests { 0 };
    std::atomic<int> refused { 0 };

    SlowService()
    {
        server.set_tcp_nodelay(true);
        // Connections are kept, as a real service keeps them (cpp-httplib closes one after 5).
        server.set_keep_alive_max_count(100000);
        // The answers go uncompressed: the time the server would spend compressing them is its
        // own, not the checks'. (The request is the server's own copy.)
        server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
            const_cast<httplib::Request &>(request).headers.erase("Accept-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // More workers than checks under way at once (5 × 4), so the server is never the queue.
        server.new_task_queue = [] { return new httplib::ThreadPool(48); };
        auto answer = [this](const char *credential, const char *prefix, const std::string &json) {
            return [this, credential, prefix, json](const httplib::Request &request, httplib::Response &response) {
                ++requests;
                std::this_thread::sleep_for(std::chrono::milliseconds(AnswerMs));
                std::string value = credential[0] ? request.get_header_value(credential) : request.body;
                if (value.find(prefix) == std::string::npos) {
                    ++refused;
                    response.status = 401;
                    response.set_content(R"({"error":"unauthorized"})", "application/json");
                    return;
                }
                response.set_content(json, "application/json");
            };
        };
        server.Get("/api/users/me", answer("api-key", "key-", R"({"username":"u"})"));
        server.Get("/api/v2/authenticated_user", answer("Authorization", "Bearer key-", R"({"id":"u"})"));
        server.Get("/api/posts/", answer("Authorization", "Bearer key-", R"({"ok":true,"post_list":[]})"));
        server.Post("/getAccountInfo", answer("", "key-", R"({"ok":true,"result":{"short_name":"u"}})"));
        server.Get("/micropub",
            answer("Authorization", "Bearer key-", R"({"destination":[{"uid":"https://u.micro.blog/","name":"u"}]})"));
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~SlowService()
    {
        server.stop();
        thread.join();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    GlobalConfig::setDataFolder(folder.path());
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x5a'));
    Schema::ensure(GlobalConfig::dbConn);
    GlobalConfig::LoadRun();

    SlowService service;
    {
        QFile ini(QDir(folder.path()).filePath(QStringLiteral("sites.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        for (const char *type : Types)
            ini.write(QStringLiteral("[%1]\nbase_url=http://127.0.0.1:%2\n")
                          .arg(QLatin1String(type))
                          .arg(service.port)
                          .toUtf8());
    }

    QList<CheckTarget> targets;
    SqlHelper::inTransaction([&] {
        for (int i = 0; i < PerType; ++i)
            for (const char *type : Types) {
                const QString name = QStringLiteral("%1-%2").arg(QLatin1String(type)).arg(i);
                const qint64 id
                    = SqlHelper::addAccount(name, QStringLiteral("key-%1").arg(i), QString(), QLatin1String(type));
                targets.append({ id, name, QLatin1String(type) });
            }
    });

    AccountCheckRun::Options options;
    options.perSiteType = PerSiteType;
    std::atomic<int> delivered { 0 };
    const auto start = Clock::now();
    {
        AccountCheckRun run(
            targets, options, [&](const QList<CheckOutcome> &batch) { delivered += int(batch.size()); });
        run.wait();
        if (!run.writeError().isEmpty()) {
            std::fprintf(stderr, "check_accounts_bench: %s\n", qPrintable(run.writeError()));
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // What was found and kept.
    std::vector<qint64> ids;
    for (const CheckTarget &t : std::as_const(targets))
        ids.push_back(t.userid);
    const QHash<qint64, HealthRows::Entry> stored = HealthRows::read(ids);
    int ok = 0;
    for (const HealthRows::Entry &e : stored)
        ok += e.health.isOk() ? 1 : 0;
    if (delivered != targets.size() || stored.size() != targets.size() || ok != targets.size() || service.refused != 0
        || service.requests != targets.size()) {
        std::fprintf(stderr, "check_accounts_bench: %d delivered, %d stored, %d ok, %d requests, %d refused of %d\n",
            int(delivered), int(stored.size()), ok, int(service.requests), int(service.refused), int(targets.size()));
        for (const HealthRows::Entry &e : stored)
            if (!e.health.isOk()) {
                std::fprintf(stderr, "  e.g. %s\n", qPrintable(e.health.reason));
                break;
            }
        return 1;
    }
    const double ideal = service.requests * (AnswerMs / 1000.0) / (TypeCount * PerSiteType);
    std::printf("BENCH check_accounts_1000_wall %.3f s\n", seconds);
    std::printf("BENCH check_accounts_1000_ideal %.3f s\n", ideal);
    std::printf("BENCH check_accounts_1000_requests %d requests\n", int(service.requests));
    BenchCheck::ratio("check_accounts_1000", seconds / ideal, "<=", Goal, 3);
    return BenchCheck::exitCode();
}
