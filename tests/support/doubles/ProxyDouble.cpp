#include "support/doubles/ProxyDouble.h"

#include "support/doubles/FreshPort.h"

#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace Doubles {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto HoldLimit = std::chrono::seconds(60);
constexpr qsizetype FirstBytesKept = 4096;

// Waits until `fd` is readable (or closed); false when the proxy stops or the time is up.
bool awaitReadable(int fd, int wake, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
}

bool readExact(int fd, int wake, char *into, std::size_t count, Clock::time_point deadline)
{
    std::size_t got = 0;
    while (got < count) {
        if (!awaitReadable(fd, wake, deadline))
            return false;
        const ssize_t n = ::recv(fd, into + got, count - got, 0);
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads up to and including the blank line that ends an HTTP head; `rest` gets what came
// after it in the same reads.
bool readHead(int fd, int wake, QByteArray &head, QByteArray &rest, Clock::time_point deadline)
{
    QByteArray buffer;
    char chunk[4096];
    while (buffer.size() < 64 * 1024) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            head = buffer.left(end + 4);
            rest = buffer.mid(end + 4);
            return true;
        }
        if (!awaitReadable(fd, wake, deadline))
            return false;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
    return false;
}

int connectTo(const QString &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

bool isName(const QString &host)
{
    unsigned char address[16];
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')))
        bare = bare.mid(1, bare.size() - 2);
    const QByteArray text = bare.toLatin1();
    return ::inet_pton(AF_INET, text.constData(), address) != 1
        && ::inet_pton(AF_INET6, text.constData(), address) != 1;
}

QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

ProxyDouble::ProxyDouble(Protocol protocol, QString user, QString password)
    : m_protocol(protocol)
    , m_user(std::move(user))
    , m_password(std::move(password))
{
    if (::pipe(m_wake) != 0)
        qFatal("ProxyDouble: no pipe");
    m_port = bindFreshPort([this](int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            return false;
        }
        m_listen = fd;
        return true;
    });
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ProxyDouble::~ProxyDouble()
{
    m_stopping = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QString ProxyDouble::url(const QString &scheme) const
{
    QUrl url;
    url.setScheme(!scheme.isEmpty()
            ? scheme
            : (m_protocol == Protocol::Http ? QStringLiteral("http") : QStringLiteral("socks5h")));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    if (!m_user.isEmpty()) {
        url.setUserName(m_user);
        url.setPassword(m_password);
    }
    return url.toString();
}

QList<ProxyDouble::Connection> ProxyDouble::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

QList<ProxyDouble::Connection> ProxyDouble::admitted() const
{
    QList<Connection> result;
    for (const Connection &c : connections())
        if (c.admitted)
            result << c;
    return result;
}

void ProxyDouble::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = { { m_listen, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(fds, 2, 1000) <= 0 || fds[1].revents)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, client] {
            serve(client);
            ::close(client);
        });
    }
}

std::size_t ProxyDouble::begin(const Connection &connection)
{
    std::lock_guard lock(m_mutex);
    m_connections << connection;
    return std::size_t(m_connections.size() - 1);
}

void ProxyDouble::record(const Connection &connection, std::size_t index)
{
    std::lock_guard lock(m_mutex);
    m_connections[qsizetype(index)] = connection;
}

void ProxyDouble::noteFirstBytes(std::size_t index, const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    m_connections[qsizetype(index)].firstBytes = bytes.left(FirstBytesKept);
}

void ProxyDouble::serve(int client)
{
    if (m_silent) {
        begin(Connection {});
        char buffer[4096];
        const auto deadline = Clock::now() + HoldLimit;
        while (awaitReadable(client, m_wake[0], deadline) && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
        return;
    }
    if (m_protocol == Protocol::Http)
        serveHttp(client);
    else
        serveSocks(client);
}

void ProxyDouble::serveHttp(int client)
{
    const auto deadline = Clock::now() + HoldLimit;
    QByteArray head, rest;
    if (!readHead(client, m_wake[0], head, rest, deadline))
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3)
        return;
    Connection connection;
    connection.method = requestLine[0];
    const QByteArray target = requestLine[1];
    if (connection.method == "CONNECT") {
        const qsizetype colon = target.lastIndexOf(':');
        connection.targetHost = QString::fromUtf8(target.left(colon));
        connection.targetPort = target.mid(colon + 1).toInt();
    } else {
        const QUrl url = QUrl::fromEncoded(target);
        connection.targetHost = url.host();
        connection.targetPort = url.port(80);
    }
    connection.targetByName = isName(connection.targetHost);
    const QByteArray authorization = headerValue(head, "Proxy-Authorization");
    if (authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6));
        const qsizetype colon = pair.indexOf(':');
        connection.user = QString::fromUtf8(pair.left(colon));
        connection.password = QString::fromUtf8(pair.mid(colon + 1));
    }
    const std::size_t index = begin(connection);
    if (!m_user.isEmpty() && (connection.user != m_user || connection.password != m_password)) {
        writeAll(client,
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"double\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const int upstream = connectTo(connection.targetHost, connection.targetPort);
    if (upstream < 0) {
        writeAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    connection.admitted = true;
    record(connection, index);
    if (connection.method == "CONNECT") {
        noteFirstBytes(index, rest);
        if (writeAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") && writeAll(upstream, rest))
            relay(client, upstream, index, rest);
    } else {
        // Origin form, the proxy's own headers dropped, and one request per connection.
        const QUrl url = QUrl::fromEncoded(target);
        QByteArray origin = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (origin.isEmpty())
            origin = "/";
        QByteArray forwarded = connection.method + ' ' + origin + ' ' + requestLine[2] + "\r\n";
        const QList<QByteArray> lines = head.split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name.startsWith("proxy-") || name == "connection")
                continue;
            forwarded += line + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n";
        noteFirstBytes(index, forwarded + rest);
        if (writeAll(upstream, forwarded + rest))
            relay(client, upstream, index, forwarded + rest);
    }
    ::close(upstream);
}

void ProxyDouble::serveSocks(int client)
{
    const auto deadline = Clock::now() + HoldLimit;
    const int wake = m_wake[0];
    unsigned char greeting[2];
    if (!readExact(client, wake, reinterpret_cast<char *>(greeting), 2, deadline) || greeting[0] != 5)
        return;
    QByteArray methods(greeting[1], '\0');
    if (!readExact(client, wake, methods.data(), std::size_t(methods.size()), deadline))
        return;
    Connection connection;
    connection.method = "SOCKS";
    const char wanted = m_user.isEmpty() ? '\x00' : '\x02';
    // Each refusal is recorded before it is sent: the client may look at the record as soon as
    // it has the answer.
    if (!methods.contains(wanted)) {
        begin(connection);
        writeAll(client, QByteArray("\x05\xff", 2));
        return;
    }
    writeAll(client, QByteArray("\x05", 1) + wanted);
    if (wanted == '\x02') {
        // RFC 1929: VER 1, ULEN, UNAME, PLEN, PASSWD.
        unsigned char head[2];
        if (!readExact(client, wake, reinterpret_cast<char *>(head), 2, deadline) || head[0] != 1)
            return;
        QByteArray user(head[1], '\0');
        unsigned char passLength = 0;
        if (!readExact(client, wake, user.data(), std::size_t(user.size()), deadline)
            || !readExact(client, wake, reinterpret_cast<char *>(&passLength), 1, deadline))
            return;
        QByteArray password(passLength, '\0');
        if (!readExact(client, wake, password.data(), std::size_t(password.size()), deadline))
            return;
        connection.user = QString::fromUtf8(user);
        connection.password = QString::fromUtf8(password);
        if (connection.user != m_user || connection.password != m_password) {
            begin(connection);
            writeAll(client, QByteArray("\x01\x01", 2));
            return;
        }
        writeAll(client, QByteArray("\x01\x00", 2));
    }
    // VER 5, CMD 1 (CONNECT), RSV, ATYP, address, port.
    unsigned char request[4];
    if (!readExact(client, wake, reinterpret_cast<char *>(request), 4, deadline) || request[1] != 1)
        return;
    if (request[3] == 1 || request[3] == 4) {
        char address[16];
        const std::size_t length = request[3] == 1 ? 4 : 16;
        if (!readExact(client, wake, address, length, deadline))
            return;
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(request[3] == 1 ? AF_INET : AF_INET6, address, text, sizeof text);
        connection.targetHost = QString::fromLatin1(text);
    } else if (request[3] == 3) {
        unsigned char length = 0;
        if (!readExact(client, wake, reinterpret_cast<char *>(&length), 1, deadline))
            return;
        QByteArray name(length, '\0');
        if (!readExact(client, wake, name.data(), length, deadline))
            return;
        connection.targetHost = QString::fromUtf8(name);
        connection.targetByName = true;
    } else {
        return;
    }
    unsigned char port[2];
    if (!readExact(client, wake, reinterpret_cast<char *>(port), 2, deadline))
        return;
    connection.targetPort = (port[0] << 8) | port[1];
    const std::size_t index = begin(connection);
    const int upstream = connectTo(connection.targetHost, connection.targetPort);
    if (upstream < 0) {
        writeAll(client, QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10)); // connection refused
        return;
    }
    connection.admitted = true;
    record(connection, index);
    if (writeAll(client, QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10)))
        relay(client, upstream, index, QByteArray());
    ::close(upstream);
}

void ProxyDouble::relay(int client, int target, std::size_t index, QByteArray alreadyFromClient)
{
    const auto deadline = Clock::now() + HoldLimit;
    // `alreadyFromClient` was passed on, and noted, by the caller; what follows is noted
    // before it is passed on, so the record never lags behind what the service received.
    QByteArray seen = alreadyFromClient.left(FirstBytesKept);
    const auto keep = [&] { noteFirstBytes(index, seen); };
    char buffer[16 * 1024];
    while (Clock::now() < deadline) {
        pollfd fds[3] = { { client, POLLIN, 0 }, { target, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(fds, 3, 1000) < 0 && errno != EINTR)
            return;
        if (fds[2].revents)
            return;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents)
                continue;
            const int from = side == 0 ? client : target;
            const int to = side == 0 ? target : client;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            if (side == 0 && seen.size() < FirstBytesKept) {
                seen.append(buffer, std::min<qsizetype>(n, FirstBytesKept - seen.size()));
                keep();
            }
            if (!writeAll(to, QByteArray::fromRawData(buffer, n)))
                return;
        }
    }
}

} // namespace Doubles
