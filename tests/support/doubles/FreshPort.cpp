#include "support/doubles/FreshPort.h"

#include <httplib.h>

#include <sys/socket.h>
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
    // cpp-httplib's default socket options set SO_REUSEPORT, with which a second process can
    // bind the same port and the kernel then splits the connections between the two: a test
    // running beside another would now and then be answered by the other's double. Only
    // SO_REUSEADDR (a port left in TIME_WAIT may be bound again), so a bind claims the port.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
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
