/*
 * Serves each accepted connection in a keep-alive loop that a stop can interrupt.
 * process_and_close_socket alternates between awaitRequest, which polls the client's socket
 * together with the read end of a pipe, and the library's process_request, which reads and writes
 * through a ConnectionStream. shutDown sets a flag, makes the pipe readable and then stops the
 * library's accept loop. The flag makes a request under way the last on its connection, while the
 * pipe wakes the workers that are idle.
 */
#include "support/doubles/IdleClosingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace Doubles {

namespace {

using Clock = std::chrono::steady_clock;

// A signal restarts the wait with the full timeout, so callers see a negative result only for a
// real failure.
int pollOnce(pollfd *fds, nfds_t count, int timeoutMs)
{
    int n;
    do {
        n = ::poll(fds, count, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n;
}

// 5 s and 250000 µs give 5250 ms; a remainder below one millisecond is dropped.
int msOf(time_t sec, time_t usec)
{
    return int(sec * 1000 + usec / 1000);
}

// For an address family other than these two the text becomes empty and the port keeps the
// caller's value.
void addressText(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// One accepted connection as cpp-httplib's request processing reads and writes it: reads wait
// at most the read timeout, writes the write timeout, and what arrives is read in blocks
// (the request line and headers are read a byte at a time).
class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock)
        , m_readTimeoutMs(readTimeoutMs)
        , m_writeTimeoutMs(writeTimeoutMs)
    { }

    bool is_readable() const override { return ready(POLLIN, m_readTimeoutMs); }
    bool is_writable() const override { return ready(POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char *ptr, size_t size) override
    {
        // Buffered bytes are handed out without polling, as the socket may have nothing more to
        // give. The result may be shorter than size.
        if (m_offset < m_filled) {
            const size_t n = std::min(size, m_filled - m_offset);
            std::memcpy(ptr, m_buffer + m_offset, n);
            m_offset += n;
            return ssize_t(n);
        }
        if (!is_readable())
            return -1;
        // A request at least as large as the buffer goes straight to the caller's memory and saves
        // a copy.
        if (size >= sizeof m_buffer)
            return receive(ptr, size);
        const ssize_t n = receive(m_buffer, sizeof m_buffer);
        if (n <= 0)
            return n;
        const size_t taken = std::min(size, size_t(n));
        std::memcpy(ptr, m_buffer, taken);
        // If one byte is asked for and 300 arrive, the offset becomes 1 and the next 299
        // single-byte reads need no system call.
        m_offset = taken;
        m_filled = size_t(n);
        return ssize_t(taken);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE and by default end the test process. The count sent may be less than size.
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressText(address, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressText(address, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    socket_t m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    char m_buffer[CPPHTTPLIB_RECV_BUFSIZ];
    size_t m_offset = 0;
    size_t m_filled = 0;

    bool ready(short events, int timeoutMs) const
    {
        pollfd fd { m_sock, events, 0 };
        // A hang-up or socket error also counts as ready; the recv or send that follows then
        // reports it.
        return pollOnce(&fd, 1, timeoutMs) > 0;
    }

    // Returns 0 once the peer has closed its side and -1 on an error, which read passes on
    // unchanged.
    ssize_t receive(char *ptr, size_t size)
    {
        ssize_t n;
        do {
            n = ::recv(m_sock, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }
};

} // namespace

IdleClosingServer::IdleClosingServer()
{
    // Close-on-exec keeps the pipe out of programs the test process starts.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("test double: no pipe for its stop");
}

// Workers poll the pipe, so the thread running listen_after_bind must have been joined before the
// descriptors are closed here.
IdleClosingServer::~IdleClosingServer()
{
    shutDown();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void IdleClosingServer::shutDown()
{
    // The exchange lets just one caller through, even when two threads call at once.
    if (m_stopping.exchange(true))
        return;
    const char byte = 1;
    // Nobody reads this byte, so the one write wakes all waiting workers and also those that start
    // to wait later.
    while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) { }
    // The library's stop, once: a second one could come while the accept loop still ends.
    stop();
}

bool IdleClosingServer::awaitRequest(socket_t sock) const
{
    // Fixed once before the loop, so a poll that returns early does not extend the keep-alive
    // time.
    const auto deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = { { sock, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        const int n = pollOnce(fds, 2, int(left));
        if (n < 0)
            return false;
        // A request that has arrived is served even while the server stops.
        if (fds[0].revents != 0)
            return true;
        if (fds[1].revents != 0)
            return false;
    }
}

bool IdleClosingServer::process_and_close_socket(socket_t sock)
{
    ++m_open;
    ConnectionStream stream(
        sock, msOf(read_timeout_sec_, read_timeout_usec_), msOf(write_timeout_sec_, write_timeout_usec_));
    bool served = false;
    // With a maximum count of 1 the first request already has left == 1, so it is processed as the
    // connection's last.
    for (size_t left = keep_alive_max_count_; left > 0 && awaitRequest(sock); --left) {
        bool closed = false;
        // Once the server stops, the request being read is its connection's last.
        served = process_request(stream, left == 1 || m_stopping, closed, nullptr);
        if (!served || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // Lowered after the close, so a connection no longer counted has already given up its socket.
    --m_open;
    return served;
}

} // namespace Doubles
