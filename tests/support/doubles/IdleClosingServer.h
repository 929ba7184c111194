#pragma once

#include <httplib.h>

#include <atomic>

namespace Doubles {

// cpp-httplib's server, whose stop also ends the connections that wait, kept alive, for a next
// request. The library's own stop closes only the listening socket: each kept-alive
// connection then waits out the keep-alive time before its worker ends and the stop can
// return, although nothing will come on it (a test's client holds it idle in its connection
// cache). Here a stop ends such a wait at once, as a server that shuts down closes its idle
// connections. A request that has reached the server is still answered, and its connection
// closed after the answer.
//
// Otherwise each connection is served as the library serves it: the same keep-alive count and
// time, the same read and write timeouts, every request through the library's own processing.
class IdleClosingServer final : public httplib::Server
{
public:
    IdleClosingServer();
    ~IdleClosingServer() override;
    IdleClosingServer(const IdleClosingServer &) = delete;
    IdleClosingServer &operator=(const IdleClosingServer &) = delete;

    // Ends the idle connections, then stops as httplib::Server::stop does; the thread running
    // listen_after_bind returns once every connection's worker has ended. Call it once the
    // server listens (is_running()); from any thread; a second call does nothing.
    void shutDown();

    // How many connections are being served now (idle or in a request).
    int openConnections() const { return m_open.load(); }

private:
    int m_wake[2] = { -1, -1 }; // a pipe: its read end turns readable, and stays so, at shutDown
    std::atomic_bool m_stopping { false };
    std::atomic_int m_open { 0 };

    bool process_and_close_socket(socket_t sock) override;
    // Waits for the next request on `sock`: true when bytes (or the client's close) came,
    // false when the keep-alive time ran out first, the socket failed or the server stops.
    bool awaitRequest(socket_t sock) const;
};

} // namespace Doubles
