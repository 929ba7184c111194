// Listing benchmark: the command line's `urls`, `export urls` and `posts` over a data folder
// with a long history, each run as the program it is (a child process whose stdout is read
// to the end), against the sqlite3 command printing the same rows of the same file in the
// same run (the raw limit of reading and printing them).
//
//   cli_urls_1m / cli_export_urls_1m / cli_posts_100k   the listing's time over sqlite3's
//   cli_*_memory_mb                                      the listing's peak resident memory
//
// Usage: cli_list_bench [urls rows] [posts]   (default 1000000 and 100000)

#include "BenchCheck.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using BenchCheck::check;

struct Output
{
    double ms = 0;
    double peakMb = 0;
    long long bytes = 0;
    long long lines = 0;
    bool ok = false;
    std::string head; // the first bytes, to check what was printed
};

// Runs `args` with `home` as its home (the key file and the settings land there, never in the
// user's), stdout read to its end, stderr discarded.
Output run(const std::vector<std::string> &args, const std::string &home)
{
    Output out;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return out;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS" })
            unsetenv(name);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return out;
    }
    std::vector<char> buffer(1 << 16);
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer.data(), buffer.size())) > 0) {
        if (out.head.size() < 256)
            out.head.append(buffer.data(), std::min<size_t>(size_t(got), 256 - out.head.size()));
        out.bytes += got;
        out.lines += std::count(buffer.data(), buffer.data() + got, '\n');
    }
    close(pipeEnds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    out.peakMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// The best of `times` runs (the machine is shared: the least disturbed one), with the highest
// peak memory of them.
Output best(const std::vector<std::string> &args, const std::string &home, int times)
{
    Output kept;
    double peak = 0;
    for (int i = 0; i < times; ++i) {
        const Output one = run(args, home);
        peak = std::max(peak, one.peakMb);
        if (i == 0 || (one.ok && one.ms < kept.ms))
            kept = one;
        if (!one.ok)
            kept.ok = false;
    }
    kept.peakMb = peak;
    return kept;
}

bool exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "cli_list_bench: %s\n", error ? error : "?");
    sqlite3_free(error);
    return ok;
}

// A year of published URLs (a new one every 31 seconds, Chinese titles, three site types) and
// one finished job of `posts` sent posts, their times written as the ledger writes them.
bool fill(const std::string &database, long long urls, long long posts)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok
        && exec(db,
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                + std::to_string(urls)
                + ") INSERT INTO urls (title, url, webtype, retime) SELECT '标题 ' || i || ' 的文章',"
                  " 'https://dev.to/writer/post-' || i, CASE i % 3 WHEN 0 THEN 'devto' WHEN 1 THEN 'hashnode' ELSE"
                  " 'ghost' END, strftime('%Y-%m-%d %H:%M:%S', '2026-01-01 00:00:00', '+' || (i * 31) || ' seconds')"
                  " FROM n;"
                  "INSERT INTO jobs (started, ended, origin, schedule, settings, state) VALUES"
                  " ('2026-06-01T08:00:00+00:00', '2026-06-02T08:00:00+00:00', 'command', 0, '{}', 'finished');"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                + std::to_string(posts)
                + ") INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, url, sent_title,"
                  " body_start, sending_at, changed)"
                  " SELECT (SELECT max(jobid) FROM jobs), i, i % 1000 + 1, 'writer' || (i % 1000), 'devto', i % 500 + "
                  "1,"
                  " '文章 ' || i, 'sent', 'https://dev.to/writer/p-' || i, '文章 ' || i, '正文的开头 ' || i,"
                  " strftime('%Y-%m-%dT%H:%M:%S', '2026-06-01 08:00:00', '+' || i || ' seconds') || '.250+00:00',"
                  " strftime('%Y-%m-%dT%H:%M:%S', '2026-06-01 08:00:00', '+' || i || ' seconds') || '+00:00' FROM n;"
                  "COMMIT;");
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const long long urls = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const long long posts = argc > 2 ? std::atoll(argv[2]) : 100000;
    if (urls < 1 || posts < 1) {
        std::fprintf(stderr, "cli_list_bench: rows must be at least 1\n");
        return 2;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string rootName = std::string(tmp && *tmp ? tmp : "/tmp") + "/cli_list_bench.XXXXXX";
    char *root = rootName.data();
    if (!mkdtemp(root)) {
        std::fprintf(stderr, "cli_list_bench: no temporary folder\n");
        return 2;
    }
    const std::string folder = std::string(root) + "/data";
    const std::string home = std::string(root) + "/home";
    const std::string database = folder + "/postloom.db";
    const std::string program = POSTLOOM_EXECUTABLE;
    const auto postloom = [&](std::vector<std::string> words) {
        words.insert(words.begin(), { program, "--data", folder });
        return words;
    };
    // The program makes its data folder; the history goes in behind its back, as years would.
    check(run(postloom({ "urls" }), home).ok, "the data folder made");
    check(fill(database, urls, posts), "the history written");

    const int times = 3;
    const Output listing = best(postloom({ "urls" }), home, times);
    const Output rawListing = best({ "sqlite3", "-readonly", "-separator", "\t", database,
                                       "SELECT urlid, title, url, webtype, retime FROM urls ORDER BY urlid" },
        home, times);
    const Output exported = best(postloom({ "export", "urls" }), home, times);
    const Output rawExport = best({ "sqlite3", "-readonly", "-csv", database,
                                      "SELECT urlid, title, url, webtype, retime FROM urls ORDER BY urlid" },
        home, times);
    const Output postList = best(postloom({ "posts", "1" }), home, times);
    const Output rawPosts = best({ "sqlite3", "-readonly", "-separator", "\t", database,
                                     "SELECT postid, username, webtype, title, state, url, reason, changed, userid, aid"
                                     " FROM posts WHERE jobid = 1 ORDER BY ord" },
        home, times);

    check(listing.ok && rawListing.ok && exported.ok && rawExport.ok && postList.ok && rawPosts.ok,
        "every listing ran to its end (postloom and sqlite3)");
    // The same rows: one line each and a header; the listing's only other difference from
    // sqlite3's is the time, shown with a T and its offset (six more characters a row), except
    // the few of a local zone's gaps (the hour skipped in spring is no local time and is shown
    // as stored).
    check(listing.lines == urls + 1 && rawListing.lines == urls, "urls: one line per row");
    const long long added = listing.bytes - rawListing.bytes - long(std::strlen("id\ttitle\turl\ttype\ttime\n"));
    check(added % 6 == 0 && added <= 6 * urls && added >= 6 * (urls - urls / 100),
        "urls: the rows as sqlite3 reads them, each time with its offset");
    check(listing.head.find("\t2026-01-01T00:00:31+") != std::string::npos, "urls: the first time in ISO 8601");
    check(exported.lines == urls + 1 && rawExport.lines == urls, "export urls: one line per row");
    check(exported.head.rfind("\xEF\xBB\xBFid,title,url,type,time\r\n", 0) == 0, "export urls: its mark and header");
    check(postList.lines == posts + 1 && rawPosts.lines == posts, "posts: one line per post");

    std::printf("BENCH cli_urls_1m_ms %.0f ms\n", listing.ms);
    std::printf("BENCH cli_urls_1m_sqlite3_ms %.0f ms\n", rawListing.ms);
    std::printf("BENCH cli_export_urls_1m_ms %.0f ms\n", exported.ms);
    std::printf("BENCH cli_export_urls_1m_sqlite3_ms %.0f ms\n", rawExport.ms);
    std::printf("BENCH cli_posts_100k_ms %.0f ms\n", postList.ms);
    std::printf("BENCH cli_posts_100k_sqlite3_ms %.0f ms\n", rawPosts.ms);
    BenchCheck::bench("cli_urls_1m_memory_mb", listing.peakMb, "MB", "<=", 64);
    BenchCheck::bench("cli_export_urls_1m_memory_mb", exported.peakMb, "MB", "<=", 64);
    BenchCheck::ratio("cli_urls_1m", listing.ms / rawListing.ms, "<=", 3);
    BenchCheck::ratio("cli_export_urls_1m", exported.ms / rawExport.ms, "<=", 3);
    BenchCheck::ratio("cli_posts_100k", postList.ms / rawPosts.ms, "<=", 3);

    std::system((std::string("rm -rf '") + root + "'").c_str());
    return BenchCheck::exitCode();
}
