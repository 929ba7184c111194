// The whole send path against its raw floor. A full job through the engine (synonyms,
// shuffle, 3 keyword links, 3 links to earlier posts, head and tail, the ledger, the log
// file) posts 5 KB articles through the DEV routine (HTML to Markdown, JSON) to a local
// stand-in that answers at once; all waits are 0. The floor is the same work done raw in the
// same run, per post: one plain libcurl POST of the same request body on a reused handle,
// the two durable SQLite commits of one row each that the ledger needs (WAL,
// synchronous=FULL), and one gumbo parse of the body. Then the same jobs with a million urls
// rows in the ledger, against the floor again: the rows must not make a post dearer.
//
// The data folder is made under POSTLOOM_BENCH_DIR, else /var/tmp (not a tmpfs here, so every
// commit reaches the disk as it would on the operator's machine).

#include "BenchCheck.h"
#include "BenchFolder.h"
#include "DevStandin.h"

#include "sdk/Helper/SynonymTable.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <curl/curl.h>
#include <gumbo.h>
#include <httplib.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Accounts = 100;
constexpr int Articles = 10;
constexpr int ArticleBytes = 5 * 1024;
// The job and the floor take turns, a slice each, so that both meet the same disk.
constexpr int Slices = 4;
constexpr double Goal = 2.0;
constexpr int LargeUrlRows = 1'000'000;
constexpr double UrlsGoal = 1.05;

using BenchCheck::check;

// Uses the steady clock, so a change of the system time during a slice cannot distort the result.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time of the calling thread (the job runs on it), in seconds.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Claims the whole block as taken, since libcurl ends the transfer with a write error on any
// smaller number. Without a callback libcurl would write each answer to stdout, among the BENCH
// lines.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// For the floor's set-up statements. It exits at once, because the timings would mean nothing
// without the right journal mode or table.
void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "send_bench: %s: %s\n", sql, error ? error : "?");
        std::exit(1);
    }
}

// Seconds for `rounds` posts of the raw floor: POST + two durable one-row commits + one gumbo parse.
double floorSeconds(
    int rounds, int port, const std::string &requestBody, const std::string &html, const QString &folder)
{
    CURL *easy = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/articles";
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "api-key: floorkey");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(requestBody.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);

    sqlite3 *db = nullptr;
    if (sqlite3_open((folder + QStringLiteral("/floor.db")).toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "send_bench: cannot open the floor database\n");
        std::exit(1);
    }
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "CREATE TABLE IF NOT EXISTS marks(id INTEGER PRIMARY KEY, state TEXT, url TEXT)");
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO marks(state) VALUES('sending')", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE marks SET state='sent', url=? WHERE id=?", -1, &update, nullptr);

    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 0;

    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
        check(output && output->root && output->root->v.element.children.length > 10, "floor: the body parsed");
        gumbo_destroy_output(&options, output);

        check(sqlite3_step(insert) == SQLITE_DONE, "floor: first commit");
        sqlite3_reset(insert);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);

        const CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        check(rc == CURLE_OK && status == 201, "floor: the POST was answered 201");

        sqlite3_bind_text(update, 1, "https://dev.to/bench/p-1", -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, id);
        check(sqlite3_step(update) == SQLITE_DONE, "floor: second commit");
        sqlite3_reset(update);
    }
    const double seconds = secondsSince(start);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return seconds;
}

// `rows` urls rows as earlier jobs leave them (title, address, site type, time, account, job,
// article), written raw in one transaction.
void addUrlRows(const QString &database, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(database.toUtf8().constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "send_bench: cannot open the data folder's database\n");
        std::exit(1);
    }
    // Room for the indexes' pages, so the one transaction is not spilled to the log again and again.
    exec(db, "PRAGMA cache_size = -262144");
    const std::string insert = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(rows - 1)
        + ") INSERT INTO urls (title, url, webtype, retime, userid, jobid, aid)"
          " SELECT '早先的文章 ' || (i % 50000), 'https://old.example/' || (i * 7919 % "
        + std::to_string(rows)
        + ") || '/p-' || i, CASE i % 3 WHEN 0 THEN 'devto' WHEN 1 THEN 'ghost' ELSE 'writeas' END,"
          " printf('2025-%02d-%02d %02d:%02d:%02d', 1 + i / 100000 % 12, 1 + i / 4000 % 28, i / 200 % 24,"
          " i / 20 % 60, i % 60), 1000 + i % 100000, 1 + i / 1000, 1 + i % 100000 FROM n";
    exec(db, "BEGIN");
    exec(db, insert.c_str());
    exec(db, "COMMIT");
    // Rows written over months were checkpointed long ago: the job does not pay for it.
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    const Bench::DataFolder folder("send-bench");
    if (!folder.isValid())
        return 1;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Bench::DevStandin standin;
    // The answers go uncompressed: compressing them is the stand-in's work, not the job's (the
    // floor's requests ask for none either).
    standin.server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        const_cast<httplib::Request &>(request).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    {
        QFile sites(folder.filePath(QStringLiteral("sites.ini")));
        check(sites.open(QIODevice::WriteOnly), "sites.ini written");
        sites.write(QStringLiteral("[devto]\nbase_url=http://127.0.0.1:%1\n").arg(standin.port).toUtf8());
    }
    Harbek::Helper::SynonymTable::readOrCreate(folder.path());

    for (int i = 1; i <= 20; ++i)
        SqlHelper::addKeyword(
            QStringLiteral("关键词%1").arg(i), QStringLiteral("https://kw.example/%1").arg(i), QString());
    for (int i = 1; i <= 200; ++i)
        SqlHelper::saveUrl(QStringLiteral("以前的文章 %1").arg(i),
            QStringLiteral("https://blog.example/post/%1").arg(i), QStringLiteral("devto"));

    SendJobRequest request;
    request.seed = 7;
    request.dataFolder = folder.path();
    request.allowRepeat = true;
    for (int i = 1; i <= Accounts; ++i) {
        const QString name = QStringLiteral("作者%1").arg(i);
        const QString key = QStringLiteral("key%1").arg(i);
        const qint64 id = SqlHelper::addAccount(name, key, QString(), QStringLiteral("devto"));
        request.users.append({ QString::number(id), name, key, QStringLiteral("devto") });
    }
    for (int i = 1; i <= Articles; ++i) {
        const QString body = Bench::article(i, ArticleBytes);
        const qint64 id = SqlHelper::addArticle(QStringLiteral("第%1篇文章").arg(i), body, QString(), QString());
        request.articles.append({ QString::number(id), QStringLiteral("第%1篇文章").arg(i), body, QString() });
    }

    configParam settings;
    settings.setA1(0);
    settings.setA2(0);
    settings.setA3(1);
    settings.setB1(true);
    settings.setB2(true);
    settings.setB3(true);
    settings.setB3_1(3);
    settings.setB4(true);
    settings.setB4_1(3);
    settings.setBlogHeadStr(QStringLiteral("<p>开头的话。</p>"));
    settings.setBlogEndStr(QStringLiteral("<p>结尾的话。</p>"));
    GlobalConfig::config.assignFrom(settings);

    const int posts = Accounts * Articles;
    const std::string html = Bench::article(1, ArticleBytes).toStdString();
    const QList<WebUserParam> users = request.users;
    const qsizetype perSlice = users.size() / Slices;
    double jobSeconds = 0;
    double jobCpu = 0; // of the thread that runs the job
    double floorTotal = 0;
    int floorPosts = 0;
    int sent = 0;
    std::vector<double> sliceRatios; // each slice's job over its floor
    // Each slice: a job, then the floor for as many posts, so that both meet the same load.
    const auto slice = [&](int index) {
        request.users = users.mid(index * perSlice, perSlice);
        const std::stop_source never;
        SendJobController jobs; // what the job reports to, and pauses on
        const auto start = Clock::now();
        const double cpuBefore = threadCpuSeconds();
        const SendJobResult result = SendJob::run(never.get_token(), request, jobs);
        jobCpu += threadCpuSeconds() - cpuBefore;
        const double sliceJob = secondsSince(start);
        jobSeconds += sliceJob;
        const int slicePosts = int(request.users.size()) * Articles;
        check(result.complete() && result.sent == slicePosts, "every post of the job was sent");
        const std::optional<Ledger::Job> job = Ledger::job(result.jobId);
        check(job && job->sent == slicePosts, "the ledger holds every post as sent");
        sent += result.sent;

        std::string requestBody;
        {
            std::lock_guard lock(standin.mutex);
            requestBody = standin.lastBody;
        }
        const double sliceFloor = floorSeconds(slicePosts, standin.port, requestBody, html, folder.path());
        floorTotal += sliceFloor;
        floorPosts += slicePosts;
        sliceRatios.push_back(sliceJob / sliceFloor);
    };
    for (int index = 0; index < Slices; ++index)
        slice(index);
    check(sent == posts, "every post was sent");
    check(standin.created == posts + floorPosts, "the stand-in received every post");
    check(standin.withLinks == standin.created, "every request carried the post's six links");

    const double floor = floorTotal / floorPosts;
    const double perPost = jobSeconds / sent;
    std::printf("BENCH send_posts_per_s %.0f posts/s\n", 1.0 / perPost);
    std::printf("BENCH send_cpu_per_post %.0f us\n", jobCpu / sent * 1e6);
    std::printf("BENCH send_floor_posts_per_s %.0f posts/s\n", 1.0 / floor);
    BenchCheck::ratio("send_vs_floor", perPost / floor, "<=", Goal);

    // The same jobs again with a million more urls rows in the ledger: each against the floor
    // measured beside it, so that a change of the machine's load between the two halves does
    // not pass for a cost of the rows.
    // The median slice of each half: a burst of the machine's other work in one slice moves it less.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    const double emptyVsFloor = median(sliceRatios);
    sliceRatios.clear();
    addUrlRows(GlobalConfig::databaseFilePath(), LargeUrlRows);
    jobSeconds = jobCpu = floorTotal = 0;
    floorPosts = sent = 0;
    const int createdBefore = standin.created;
    for (int index = 0; index < Slices; ++index)
        slice(index);
    check(sent == posts, "every post was sent with the urls rows");
    check(standin.created - createdBefore == posts + floorPosts, "the stand-in received every post");
    curl_global_cleanup();
    const double largeVsFloor = median(sliceRatios);
    std::printf("BENCH send_1m_urls_posts_per_s %.0f posts/s\n", sent / jobSeconds);
    BenchCheck::ratio("send_1m_urls_vs_empty", largeVsFloor / emptyVsFloor, "<=", UrlsGoal);
    return BenchCheck::exitCode();
}
