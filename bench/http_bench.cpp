// How long a stop of the send job takes to abort an HTTP transfer that the server has
// stalled: the time from request_stop() until the posting thread has left the transfer
// with Helper::Cancelled. The server is a local cpp-httplib endpoint that takes the request
// and never answers. Goal: at most 50 ms in every round.

#include "BenchCheck.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/HttpClient.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace Harbek::WebSubmit;

namespace {

constexpr int Rounds = 40;
constexpr double GoalMs = 50.0;

// One mutex guards both flags and one condition variable serves both directions: the handler
// announces an arrival, and the main thread announces the release.
struct StallServer
{
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    // Counts over all rounds and is never reset, so round 3 waits for a count of 3.
    int arrived = 0;
    bool released = false;
    int port = 0;

    StallServer()
    {
        server.set_tcp_nodelay(true);
        server.Post(".*", [this](const httplib::Request &, httplib::Response &response) {
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            // Waiting gives up the mutex, which lets waitForArrival() read the count while the
            // request hangs.
            cv.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
            response.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~StallServer()
    {
        // A handler still waiting would otherwise hold up the server's shutdown, and so the join,
        // until its 30 seconds ran out.
        release();
        server.stop();
        thread.join();
    }
    bool waitForArrival(int count)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
    void rearm()
    {
        // Without this the flag from the round before would still be set and the handler would
        // answer at once.
        std::lock_guard lock(mutex);
        released = false;
    }
};

} // namespace

int main()
{
    StallServer stall;
    if (stall.port <= 0) {
        std::fprintf(stderr, "http_bench: no free port on 127.0.0.1\n");
        return 1;
    }

    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/xmlrpc").arg(stall.port));
    request.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    request.body = QByteArrayLiteral("<?xml version=\"1.0\"?><methodCall><methodName>x</methodName></methodCall>");

    std::vector<double> ms;
    for (int round = 1; round <= Rounds; ++round) {
        stall.rearm();
        // The worker writes this and the time below without a lock; the main thread reads them
        // only after join().
        bool cancelled = false;
        Clock::time_point left;
        std::jthread worker([&](std::stop_token token) {
            // send() is given no token, so the stop has to reach it through this scope.
            Harbek::Helper::Cancellation::Scope scope(token);
            try {
                HttpClient::send(request);
            } catch (const Harbek::Helper::Cancelled &) {
                cancelled = true;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "http_bench: round %d: %s\n", round, e.what());
            }
            // Taken after the catch, so unwinding the exception counts but ending the thread does
            // not.
            left = Clock::now();
        });
        // Stopping only once the handler has the request keeps connecting and sending out of the
        // figure.
        if (!stall.waitForArrival(round)) {
            std::fprintf(stderr, "http_bench: round %d: the request never reached the server\n", round);
            return 1;
        }
        // Read before request_stop(), so stop callbacks that run inside that call are part of the
        // time.
        const Clock::time_point stop = Clock::now();
        worker.request_stop();
        worker.join();
        if (!cancelled) {
            std::fprintf(stderr, "http_bench: round %d: the transfer did not end by the stop\n", round);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(left - stop).count());
        // Only now may the handler answer; earlier, its reply could end the transfer instead of
        // the stop.
        stall.release();
    }

    std::sort(ms.begin(), ms.end());
    // With 40 rounds this is index 20, the upper of the two middle values.
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("BENCH stop_during_transfer %.2f ms\n", median);
    std::printf("BENCH stop_during_transfer_max %.2f ms\n", worst);
    // The slowest round alone decides: 40 ms gives 0.8 and meets the limit of 1, 60 ms gives 1.2
    // and misses it.
    BenchCheck::ratio("stop_during_transfer", worst / GoalMs, "<=", 1, 3);
    return BenchCheck::exitCode();
}
