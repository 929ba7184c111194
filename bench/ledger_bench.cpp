// What the send ledger costs a post, against what the post costs anyway. The ledger's writes
// for one post (its share of the plan, the `sending` mark committed before the request, the
// `sent` record with its urls row) with synchronous=FULL on a real disk, compared in the same
// run with one plain libcurl POST to a local server that answers after 20 ms (a fast real
// service). Goal: the ledger adds at most a tenth of that round trip.
//
// All of it over a history of a million publication records and a million urls rows: the
// claim each post makes reads one record by its key (BENCH claim_check_1m_us: what a claim
// finds, read on its own).
//
// Also measured: the look at the database file before each commit (is it still the file
// the connection opened, with its write-ahead log), alone and as a share of a post's writes.
//
// And: the same writes for 8 lanes at once (8 threads, each doing one post's marks
// after the other), per post: the one writer commits the changes that arrive together in one
// transaction, so lanes do not queue a durable commit each.
//
// The data folder is made under POSTLOOM_BENCH_DIR, else /var/tmp (not a tmpfs here, so every
// commit reaches the disk as it would on the operator's machine).

#include "BenchCheck.h"
#include "BenchFolder.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <curl/curl.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using Harbek::Helper::SQLiteHelper;

namespace {

constexpr int Posts = 200;
constexpr int Requests = 30;
constexpr double Goal = 0.1;
constexpr int History = 1'000'000;
constexpr int ClaimLooks = 10'000;

double microsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct SlowServer
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    SlowServer()
    {
        server.set_tcp_nodelay(true);
        server.Post("/posts", [](const httplib::Request &, httplib::Response &response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            response.status = 201;
            response.set_content(R"({"url":"https://blog.example/p/1"})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~SlowServer()
    {
        server.stop();
        thread.join();
    }
};

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The median time of one plain libcurl POST (a reused handle, as the routines keep one).
double requestMicros(int port)
{
    CURL *easy = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/posts";
    const std::string body = R"({"title":"标题","body":"<p>正文</p>"})";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    std::vector<double> times;
    for (int i = 0; i < Requests; ++i) {
        const auto start = Clock::now();
        const CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 201) {
            std::fprintf(stderr, "ledger_bench: the POST failed (%d, HTTP %ld)\n", int(rc), status);
            std::exit(1);
        }
        times.push_back(microsSince(start));
    }
    curl_easy_cleanup(easy);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 urlCount()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM urls")).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::DataFolder folder("ledger-bench");
    if (!folder.isValid())
        return 1;

    // A long history: a million publication records and a million urls rows that name their
    // account and article. A claim looks at one record by its key, so this must not show in
    // the cost of a post.
    SQLiteHelper::ExecuteScript(GlobalConfig::dbConn,
        QString::fromLatin1(R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO publications (userid, aid, sent, url, changed)
    SELECT 100000 + i / 100, i, 1, 'https://history.example/' || i, '2026-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO urls (title, url, webtype, retime, userid, jobid, aid)
    SELECT 'history ' || i, 'https://history.example/' || i, 'ghost', '2026-01-01 00:00:00', 100000 + i / 100, 0, i
    FROM n;
COMMIT;
)")
            .arg(History),
        false);
    const auto claimStart = Clock::now();
    int claimedSent = 0;
    for (int i = 0; i < ClaimLooks; ++i) {
        const qint64 aid = 1 + (qint64(i) * 7919) % History;
        claimedSent += Ledger::pairState(100000 + aid / 100, aid, false).kind == Ledger::PairClaim::Kind::AlreadySent;
    }
    const double claimCheck = microsSince(claimStart) / ClaimLooks;
    if (claimedSent != ClaimLooks) {
        std::fprintf(stderr, "ledger_bench: %d of %d history pairs read as sent\n", claimedSent, ClaimLooks);
        return 1;
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    const SlowServer server;
    const double request = requestMicros(server.port);

    // The whole of the ledger's work for Posts posts: the plan in one transaction, then for
    // each post its sending mark and its sent record.
    QList<Ledger::PlannedPost> plan;
    for (int i = 0; i < Posts; ++i)
        plan.append({ 1 + i % 10, QStringLiteral("账号%1").arg(i % 10), QStringLiteral("ghost"), 1 + i,
            QStringLiteral("文章%1").arg(i), QString() });
    const auto start = Clock::now();
    const qint64 job = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), plan);
    for (Ledger::Post post : Ledger::posts(job)) {
        Ledger::markSending(post.id, post.title, QStringLiteral("正文开头"));
        post.state = Ledger::State::Sending;
        Ledger::markSent(post, QStringLiteral("https://blog.example/p/%1").arg(post.id));
    }
    Ledger::setJobState(job, Ledger::JobState::Finished);
    const double perPost = microsSince(start) / Posts;

    // The ledger must hold what was written.
    const std::optional<Ledger::Job> row = Ledger::job(job);
    if (!row || row->sent != Posts || urlCount() != History + Posts) {
        std::fprintf(stderr, "ledger_bench: the ledger does not hold %d sent posts\n", Posts);
        return 1;
    }

    // 8 lanes: the posts of one job split among 8 threads by site type.
    QList<Ledger::PlannedPost> lanePlan;
    for (int i = 0; i < Posts; ++i)
        lanePlan.append({ 1 + i % 8, QStringLiteral("账号%1").arg(i % 8), QStringLiteral("type%1").arg(i % 8), 1001 + i,
            QStringLiteral("并行文章%1").arg(i), QString() });
    const auto laneStart = Clock::now();
    const qint64 laneJob = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), lanePlan);
    const QList<Ledger::Post> lanePosts = Ledger::posts(laneJob);
    std::atomic<int> laneFailures { 0 };
    {
        std::vector<std::jthread> lanes;
        for (int lane = 0; lane < 8; ++lane) {
            lanes.emplace_back([&, lane] {
                try {
                    for (Ledger::Post post : lanePosts) {
                        if (post.webType != QStringLiteral("type%1").arg(lane))
                            continue;
                        Ledger::markSending(post.id, post.title, QStringLiteral("正文开头"));
                        post.state = Ledger::State::Sending;
                        Ledger::markSent(post, QStringLiteral("https://blog.example/q/%1").arg(post.id));
                    }
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "ledger_bench: lane %d: %s\n", lane, e.what());
                    ++laneFailures;
                }
                SQLiteHelper::CloseThreadConnections();
            });
        }
    }
    Ledger::setJobState(laneJob, Ledger::JobState::Finished);
    const double perLanePost = microsSince(laneStart) / Posts;
    const std::optional<Ledger::Job> laneRow = Ledger::job(laneJob);
    if (laneFailures > 0 || !laneRow || laneRow->sent != Posts || urlCount() != History + 2 * Posts) {
        std::fprintf(stderr, "ledger_bench: the ledger does not hold the lanes' %d sent posts\n", Posts);
        return 1;
    }
    curl_global_cleanup();

    // The look at the database file that precedes each commit (two stat calls), alone: a post
    // has two commits.
    constexpr int Checks = 20000;
    const auto checkStart = Clock::now();
    try {
        for (int i = 0; i < Checks; ++i)
            SQLiteHelper::CheckFileInPlace(GlobalConfig::dbConn);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ledger_bench: the database file was found out of place: %s\n", e.what());
        return 1;
    }
    const double perCheck = microsSince(checkStart) / Checks;

    const double ratio = perPost / request;
    std::printf("BENCH ledger_overhead_per_post %.0f us\n", perPost);
    std::printf("BENCH ledger_request_20ms_double %.0f us\n", request);
    std::printf("BENCH ledger_overhead_per_post_8_lanes %.0f us\n", perLanePost);
    std::printf("BENCH claim_check_1m_us %.1f us\n", claimCheck);
    std::printf("BENCH ledger_file_check_per_commit %.0f ns\n", perCheck * 1000);
    std::printf("BENCH ledger_file_check_share_of_post %.3f %%\n", 100 * 2 * perCheck / perPost);
    BenchCheck::ratio("ledger_overhead_vs_request", ratio, "<=", Goal, 3);
    return BenchCheck::exitCode();
}
