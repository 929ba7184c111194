#include "support/doubles/FreshPort.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>

namespace Doubles {

namespace {

// The lowest port the kernel hands out on its own (Linux's default when the file is not there).
int ephemeralLow()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    if (range >> low && low > 2048)
        return low;
    return 32768;
}

} // namespace

int bindFreshPort(httplib::Server &server)
{
    return bindFreshPort([&server](int port) { return server.bind_to_port("127.0.0.1", port); });
}

int bindFreshPort(const std::function<bool(int port)> &bind)
{
    static const int high = ephemeralLow() - 1;
    static const int low = std::max(1024, high - 16000);
    static const int span = high - low + 1;
    // Test processes running side by side start at different places, so they rarely try
    // the same ports.
    static std::atomic<int> next { int((unsigned(getpid()) * 2654435761u) % unsigned(span)) };
    for (int attempt = 0; attempt < span; ++attempt) {
        const int port = low + next.fetch_add(1) % span;
        if (bind(port))
            return port;
    }
    throw std::runtime_error("test double: no free port on 127.0.0.1");
}

} // namespace Doubles
