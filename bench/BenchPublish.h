#pragma once

// The median time of a publishing request sent as a routine sends it: through HttpClient, on
// a thread of its own as a post is sent, each answer checked (a 201 that names the post's
// "url"), so a fast wrong answer fails the benchmark instead of timing it.

#include "BenchCheck.h"

#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteScope.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace Bench {

// Microseconds, the median of `rounds` requests after `warmup` more; 0 when one failed (said
// on stderr as `name`'s and counted by BenchCheck). `site`, when given, is the site type the
// requests are made for (SiteScope: its sites.ini settings apply).
inline double medianPublishMicros(const Harbek::WebSubmit::HttpRequest &request, int warmup, int rounds,
    const char *name, const QString &site = QString())
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    std::thread poster([&] {
        const Harbek::WebSubmit::SiteScope scope(site);
        for (int round = 0; round < warmup + rounds; ++round) {
            const Clock::time_point start = Clock::now();
            Harbek::WebSubmit::HttpResponse response;
            try {
                response = Harbek::WebSubmit::HttpClient::send(request);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s: HttpClient: %s\n", name, e.what());
                ++BenchCheck::failures();
                return;
            }
            const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            if (response.status != 201 || !response.body.contains("\"url\"")) {
                std::fprintf(stderr, "%s: HttpClient: HTTP %d\n", name, response.status);
                ++BenchCheck::failures();
                return;
            }
            if (round >= warmup)
                micros.push_back(took);
        }
    });
    poster.join();
    if (micros.empty())
        return 0;
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

} // namespace Bench
