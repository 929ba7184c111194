#include "support/doubles/KeepAliveFront.h"

#include "support/doubles/FreshPort.h"

#include <httplib.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>
#include <optional>
#include <utility>

namespace Doubles {

namespace {

// A connection left idle this long (in slices, so a stop is seen between them) is closed, as
// a server's keep-alive timeout would.
constexpr int IdleSliceMs = 100;
// 100 slices of 100 ms give up after about 10 seconds without new bytes. The count starts again
// with each readMore call, so it limits one silence and not the whole request.
constexpr int IdleSlices = 100;

// Hands each accepted descriptor on instead of queueing a socket: the socket is made on the
// connection's own thread, which alone uses it.
class Listener final : public QTcpServer
{
public:
    explicit Listener(std::function<void(qintptr)> accepted)
        : m_accepted(std::move(accepted))
    { }

protected:
    void incomingConnection(qintptr descriptor) override { m_accepted(descriptor); }

private:
    std::function<void(qintptr)> m_accepted;
};

struct Incoming
{
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// More of the connection into `buffer`; false when the client closed it, it stayed idle too
// long, or the front stops.
bool readMore(QTcpSocket &socket, QByteArray &buffer, const std::atomic_bool &stopping)
{
    // Bytes already received are taken before the state is looked at, so data sent just before the
    // client closed is still read. A stop is noticed within one slice, about 100 ms.
    for (int slice = 0; slice < IdleSlices && !stopping; ++slice) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(IdleSliceMs)) {
            buffer += socket.readAll();
            return true;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return false;
}

// Takes one request off the front of `buffer`, which the caller must keep between calls: bytes
// read past the end of this request belong to the next one. An empty result means the connection
// cannot go on.
std::optional<Incoming> readRequest(QTcpSocket &socket, QByteArray &buffer, const std::atomic_bool &stopping)
{
    qsizetype headEnd = -1;
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!readMore(socket, buffer, stopping))
            return std::nullopt;
    }
    // Splitting on '\n' leaves a '\r' on the lines, which trimmed() removes. For "GET /a
    // HTTP/1.1\r\nHost: x\r\n\r\n" headEnd is 24, and 28 bytes are removed below, blank line
    // included.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    Incoming in { requestLine[0], requestLine[1], {}, {} };
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return std::nullopt; // not taken: a body comes with its length
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
        in.headers.append({ name, value });
    }
    buffer.remove(0, headEnd + 4);
    while (buffer.size() < length) {
        if (!readMore(socket, buffer, stopping))
            return std::nullopt;
    }
    // Exactly `length` bytes are the body. Without a Content-Length that is 0, so what follows the
    // head stays in the buffer as the next request.
    in.body = buffer.left(length);
    buffer.remove(0, length);
    return in;
}

// Headers of one hop (client to front, front to double), which each side sets for itself.
bool hopHeader(const QByteArray &name)
{
    for (const char *hop : { "Host", "Connection", "Keep-Alive", "Content-Length", "Transfer-Encoding",
             "Accept-Encoding", "Content-Encoding", "Expect" }) {
        if (name.compare(hop, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool writeAll(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    // write() only queues the bytes. This thread runs no event loop, so the blocking wait is what
    // sends them; each wait may take up to 10 seconds.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(10'000))
            return false;
    }
    return true;
}

} // namespace

KeepAliveFront::KeepAliveFront(int backendPort)
    : m_backendPort(backendPort)
{
    std::promise<int> bound;
    std::future<int> port = bound.get_future();
    // The listener is created and used on this thread alone, and the promise carries the port or
    // the failure back. Capturing `bound` by reference works because the constructor waits for the
    // result.
    m_accept = std::thread([this, &bound] {
        Listener listener([this](qintptr descriptor) { accepted(descriptor); });
        int taken = 0;
        try {
            taken = bindFreshPort(
                [&listener](int candidate) { return listener.listen(QHostAddress::LocalHost, quint16(candidate)); });
        } catch (...) {
            bound.set_exception(std::current_exception());
            return;
        }
        bound.set_value(taken);
        while (!m_stopping)
            listener.waitForNewConnection(-1);
    });
    try {
        m_port = port.get();
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread ends the process, so the thread is joined first.
        m_accept.join();
        throw;
    }
}

KeepAliveFront::~KeepAliveFront()
{
    // Set before the wake connection is made; otherwise the accept loop could test the flag too
    // early and go back to waiting without a limit.
    m_stopping = true;
    {
        // The accept loop waits for a connection: this one lets it see the stop.
        QTcpSocket wake;
        wake.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        wake.waitForConnected(5000);
        // Joined before the thread list is taken, so accepted() can add no further connection
        // after the swap.
        m_accept.join();
    }
    std::list<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    // Joined without m_mutex, because serve takes it to finish its request and would deadlock with
    // a destructor holding it.
    for (std::thread &connection : connections)
        connection.join();
}

QString KeepAliveFront::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void KeepAliveFront::setLoseReply(LoseReply loseReply)
{
    std::lock_guard lock(m_mutex);
    m_loseReply = std::move(loseReply);
}

QList<KeepAliveFront::Seen> KeepAliveFront::seen() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

int KeepAliveFront::count(const QByteArray &method) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Seen &seen : m_seen)
        n += seen.method == method ? 1 : 0;
    return n;
}

void KeepAliveFront::accepted(qintptr descriptor)
{
    // Runs on the accept thread, called by the listener. The thread is stored under the lock and
    // stays in the list after it has finished, until the destructor joins it.
    std::lock_guard lock(m_mutex);
    const int connection = ++m_connectionCount;
    m_connections.emplace_back([this, descriptor, connection] { serve(descriptor, connection); });
}

void KeepAliveFront::serve(qintptr descriptor, int connection)
{
    ++m_open;
    // Lowers the count on each way out. Declared before the socket, it is destroyed after it, so
    // the count falls only once the socket is gone.
    struct Closed
    {
        std::atomic_int &open;
        ~Closed() { --open; }
    } closed { m_open };
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    httplib::Client backend("127.0.0.1", m_backendPort);
    backend.set_keep_alive(true);
    backend.set_url_encode(false); // the target goes on as it came
    QByteArray buffer;
    for (int onConnection = 1;; ++onConnection) {
        const std::optional<Incoming> in = readRequest(socket, buffer, m_stopping);
        if (!in)
            return;
        httplib::Request forward;
        forward.method = in->method.toStdString();
        forward.path = in->target.toStdString();
        for (const auto &[name, value] : in->headers) {
            if (!hopHeader(name))
                forward.headers.emplace(name.toStdString(), value.toStdString());
        }
        forward.body = in->body.toStdString();
        const httplib::Result answer = backend.send(forward);

        Seen seen { in->method, in->target, connection, onConnection, false };
        LoseReply loseReply;
        {
            // Copied under the lock and called after its release, so the callback may itself use
            // seen() or count(). The current request is not in the log yet at that point.
            std::lock_guard lock(m_mutex);
            loseReply = m_loseReply;
        }
        if (answer && loseReply) {
            std::lock_guard lock(m_loseMutex);
            seen.lost = loseReply(seen);
        }
        {
            std::lock_guard lock(m_mutex);
            // Logged before the reply is written, so a client holding its answer can already find
            // the request in seen(). A request the backend failed to answer is logged too, with
            // lost false.
            m_seen.append(seen);
        }
        if (!answer || seen.lost) {
            socket.close(); // not a byte of the answer has left
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer->status) + " \r\n";
        for (const auto &[name, value] : answer->headers) {
            const QByteArray headerName = QByteArray::fromStdString(name);
            if (!hopHeader(headerName))
                out += headerName + ": " + QByteArray::fromStdString(value) + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(qsizetype(answer->body.size())) + "\r\n\r\n";
        // A HEAD answer must carry no body: on a kept connection the client would read those bytes
        // as the start of the next answer.
        if (in->method != "HEAD")
            out += QByteArray::fromStdString(answer->body);
        if (!writeAll(socket, out))
            return;
    }
}

} // namespace Doubles
