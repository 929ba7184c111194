#pragma once

// What every benchmark checks its own results with, so a fast wrong answer fails: a check
// that failed is said on stderr and counted, and the program's exit code reports it. A goal
// line is printed through ratio() or bench(), which count a missed goal the same way, so a
// benchmark run alone fails as tools/bench's summary would.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace BenchCheck {

inline int &failures()
{
    static int count = 0;
    return count;
}

inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "CHECK FAILED: %s\n", what);
        ++failures();
    }
}

// Whether `value` meets the goal `op` ("<=" or ">=") `limit`.
inline bool meets(double value, const char *op, double limit)
{
    return std::strcmp(op, ">=") == 0 ? value >= limit : value <= limit;
}

// Judged on the value as printed, as tools/bench reads it.
inline void countGoal(bool met, const char *name)
{
    if (!met) {
        std::fprintf(stderr, "GOAL MISSED: %s\n", name);
        ++failures();
    }
}

// "RATIO name value goal op limit", the value with `decimals` decimals.
inline void ratio(const char *name, double value, const char *op, double limit, int decimals = 2)
{
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", decimals, value);
    std::printf("RATIO %s %s goal %s %g\n", name, shown, op, limit);
    std::fflush(stdout);
    countGoal(meets(std::strtod(shown, nullptr), op, limit), name);
}

// "BENCH name value unit goal op limit", the value with `decimals` decimals.
inline void bench(const char *name, double value, const char *unit, const char *op, double limit, int decimals = 1)
{
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", decimals, value);
    std::printf("BENCH %s %s %s goal %s %g\n", name, shown, unit, op, limit);
    std::fflush(stdout);
    countGoal(meets(std::strtod(shown, nullptr), op, limit), name);
}

// The exit code of a benchmark: 0 when every check held and every goal was met.
inline int exitCode()
{
    return failures() == 0 ? 0 : 1;
}

// How long `work` took, in milliseconds.
inline double millis(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace BenchCheck
