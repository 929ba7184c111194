// What sending to several services side by side gains. One job of 8 site types through the
// whole engine (plan and every state change in the ledger, synchronous=FULL on a real disk,
// the rewriting, the HTTP layer), waits 0, against local stand-ins, one per site type as each
// is a service of its own, that answer every request after 20 ms (a fast real service); once
// in one sequence, once with one lane per site type. Goal: lanes make the job at least 6 times
// as fast.
//
// Then the stop: a job with every lane inside a request that the service holds, stopped; the
// time until the job has ended, every lane's post written down as possibly received. Goal:
// at most 50 ms.
//
// Each site type's routine is a plain JSON client: one POST through HttpClient, the post's
// address read from the answer. The data folder is made under POSTLOOM_BENCH_DIR, else
// /var/tmp (not a tmpfs here).

#include "BenchCheck.h"
#include "BenchFolder.h"
#include "BenchService.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::HttpClient;
using Harbek::WebSubmit::HttpRequest;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

constexpr int SiteTypes = 8;
constexpr int PostsPerType = 12;
constexpr double Goal = 6.0;
constexpr double StopGoalMs = 50.0;

struct SlowService
{
    httplib::Server server;
    std::thread thread;
    std::atomic<int> created { 0 };
    int port = 0;
    // Held requests: counted as they arrive, answered when released.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool holding = false;
    int held = 0;

    SlowService()
    {
        server.set_tcp_nodelay(true);
        // A lane keeps its connection open, and so does the single sequence: a worker each.
        server.new_task_queue = [] { return new httplib::ThreadPool(4); };
        server.Post(R"(/(\w+)/posts)", [this](const httplib::Request &request, httplib::Response &response) {
            {
                std::unique_lock lock(holdMutex);
                if (holding) {
                    ++held;
                    holdChanged.notify_all();
                    holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return !holding; });
                    response.status = 503;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const QJsonObject post = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            if (post.value(QStringLiteral("title")).toString().isEmpty()) {
                response.status = 422;
                return;
            }
            const int id = ++created;
            response.status = 201;
            response.set_content(
                "{\"url\":\"https://" + request.matches[1].str() + ".example/p/" + std::to_string(id) + "\"}",
                "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    void hold();
    bool waitHeld(int count);
    void release();

    ~SlowService()
    {
        release();
        server.stop();
        thread.join();
    }
};

void SlowService::hold()
{
    const std::lock_guard lock(holdMutex);
    holding = true;
    held = 0;
}

bool SlowService::waitHeld(int count)
{
    std::unique_lock lock(holdMutex);
    return holdChanged.wait_for(lock, std::chrono::seconds(30), [&] { return held >= count; });
}

void SlowService::release()
{
    const std::lock_guard lock(holdMutex);
    holding = false;
    holdChanged.notify_all();
}

QString siteType(int i)
{
    return QStringLiteral("bench%1").arg(i);
}

// One stand-in per site type, as each site type is a service of its own.
struct Services
{
    std::vector<std::unique_ptr<SlowService>> each;

    Services()
    {
        for (int i = 0; i < SiteTypes; ++i)
            each.push_back(std::make_unique<SlowService>());
    }
    int created() const
    {
        int total = 0;
        for (const auto &service : each)
            total += service->created.load();
        return total;
    }
    void hold()
    {
        for (const auto &service : each)
            service->hold();
    }
    bool waitHeld()
    {
        for (const auto &service : each) {
            if (!service->waitHeld(1))
                return false;
        }
        return true;
    }
    void release()
    {
        for (const auto &service : each)
            service->release();
    }
};

using Installed = std::vector<std::unique_ptr<Harbek::WebSubmit::ServiceRegistry::Override>>;

Installed registerRoutines(const Services &services)
{
    Installed installed;
    for (int i = 0; i < SiteTypes; ++i) {
        const QString type = siteType(i);
        const int port = services.each[std::size_t(i)]->port;
        installed.push_back(BenchService::install(type, [type, port](const WebUserParam &, const WebDataParam &data) {
            HttpRequest request;
            request.method = QByteArrayLiteral("POST");
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/%2/posts").arg(port).arg(type));
            request.contentType = QByteArrayLiteral("application/json");
            request.body = QJsonDocument(QJsonObject { { QStringLiteral("title"), data.DataTile },
                                             { QStringLiteral("body"), data.DataContent } })
                               .toJson(QJsonDocument::Compact);
            request.creates = true; // the publishing request, as every routine marks its own
            const auto response = HttpClient::send(request);
            if (response.status != 201)
                return Harbek::WebSubmit::SendOutcome::failed(QStringLiteral("HTTP %1").arg(response.status));
            return Harbek::WebSubmit::SendOutcome::sent(
                QJsonDocument::fromJson(response.body).object().value(QStringLiteral("url")).toString());
        }));
    }
    return installed;
}

struct Job
{
    QList<WebUserParam> users;
    QList<WebDataParam> articles;
};

Job makeJob()
{
    Job job;
    for (int i = 0; i < SiteTypes; ++i) {
        const QString name = QStringLiteral("账号%1").arg(i);
        const QVariant id = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { name, SqlHelper::sealPassword(QStringLiteral("pw")), QVariant(), siteType(i) });
        job.users.append({ id.toString(), name, QString(), siteType(i) });
    }
    const QString body
        = QStringLiteral("<p>第一段，说明这篇文章要讲什么。</p><p>第二段，展开细节。</p><p>第三段，结论。</p>");
    for (int k = 0; k < SiteTypes * PostsPerType; ++k) {
        const QString title = QStringLiteral("文章%1").arg(k + 1);
        const QVariant id = SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
        job.articles.append({ id.toString(), title, body, QString() });
    }
    return job;
}

SendJobRequest requestOf(const Job &job, bool lanes, const QString &folder)
{
    SendJobRequest request;
    request.users = job.users;
    request.articles = job.articles;
    request.allowRepeat = true; // the second run sends the same pairs again
    request.lanes = lanes;
    request.origin = QStringLiteral("command");
    request.seed = 11;
    request.dataFolder = folder;
    return request;
}

// Runs the job (rotating: the k-th article to the account k mod 8); its time in seconds.
double run(const Job &job, bool lanes, const QString &folder)
{
    const SendJobRequest request = requestOf(job, lanes, folder);
    std::stop_source stop;
    SendJobController jobs; // what the job reports to, and pauses on
    const auto start = Clock::now();
    const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int expected = SiteTypes * PostsPerType;
    if (!result.complete() || result.sent != expected) {
        std::fprintf(stderr, "send_lanes_bench: the job (lanes %s) sent %d of %d posts: %s\n", lanes ? "on" : "off",
            result.sent, expected, result.error.toUtf8().constData());
        std::exit(1);
    }
    // Each post recorded once, with the address the service gave it.
    for (const Ledger::Post &post : Ledger::posts(result.jobId)) {
        if (post.state != Ledger::State::Sent || !post.url.startsWith(QStringLiteral("https://") + post.webType)) {
            std::fprintf(stderr, "send_lanes_bench: post %lld is %s (%s)\n", post.id, post.state.toUtf8().constData(),
                post.url.toUtf8().constData());
            std::exit(1);
        }
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    const Bench::DataFolder folder("lanes-bench");
    if (!folder.isValid())
        return 1;
    GlobalConfig::config.setA1(0);
    GlobalConfig::config.setA2(0);
    GlobalConfig::config.setA3(0);

    Services services;
    const Installed installed = registerRoutines(services);
    const Job job = makeJob();
    const double off = run(job, false, folder.path());
    const double on = run(job, true, folder.path());
    const int expected = 2 * SiteTypes * PostsPerType;
    if (services.created() != expected || SqlHelper::getUrls(QString()).size() != expected) {
        std::fprintf(stderr, "send_lanes_bench: the service holds %d posts, the urls table %d; %d expected\n",
            services.created(), int(SqlHelper::getUrls(QString()).size()), expected);
        return 1;
    }
    // The stop, with every lane inside a held request.
    services.hold();
    const SendJobRequest request = requestOf(job, true, folder.path());
    std::stop_source stop;
    SendJobController jobs; // what the job reports to, and pauses on
    SendJobResult stopped;
    std::thread sender([&] { stopped = SendJob::run(stop.get_token(), request, jobs); });
    if (!services.waitHeld()) {
        std::fprintf(stderr, "send_lanes_bench: the lanes' requests did not all arrive\n");
        return 1;
    }
    const auto stopAt = Clock::now();
    stop.request_stop();
    sender.join();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopAt).count();
    services.release();
    if (!stopped.stopped || stopped.unknown != SiteTypes || stopped.sent != 0
        || stopped.planned != SiteTypes * (PostsPerType - 1)) {
        std::fprintf(stderr, "send_lanes_bench: the stopped job has %d sent, %d unknown, %d planned\n", stopped.sent,
            stopped.unknown, stopped.planned);
        return 1;
    }

    const int posts = SiteTypes * PostsPerType;
    std::printf("BENCH send_lanes_off_posts_per_s %.1f posts/s\n", posts / off);
    std::printf("BENCH send_lanes_8_posts_per_s %.1f posts/s\n", posts / on);
    BenchCheck::ratio("send_lanes_8_vs_1", off / on, ">=", Goal);
    BenchCheck::bench("send_lanes_stop_all_ms", stopMs, "ms", "<=", StopGoalMs);
    return BenchCheck::exitCode();
}
