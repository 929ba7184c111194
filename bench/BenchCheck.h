#pragma once

// What every benchmark checks its own results with, so a fast wrong answer fails: a check
// that failed is said on stderr and counted, and the program's exit code reports it.

#include <chrono>
#include <cstdio>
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

// The exit code of a benchmark: 0 when every check held.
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
