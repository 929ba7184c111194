/*
 * Runs an HTTP server inside a test process and lets the test choose between the protocol's answer
 * and a staged failure. The constructor binds a port and starts the accept thread; routed requests
 * then go through dispatch, which records them and either stages a failure or calls the derived
 * class's handle, followed by the rewrite and the hooks. One mutex guards the settings, the
 * counters and the record, so handlers run one at a time. A stalled request gives that mutex up
 * while it waits on the condition variable, so the test can still reach the double.
 */
#include "support/doubles/HttpDouble.h"

#include "support/doubles/FreshPort.h"

namespace Doubles {

// A missing header and one sent with an empty value both come back as an empty array.
QByteArray RecordedRequest::header(const char *name) const
{
    const auto it = headers.find(name); // httplib's header map compares case-insensitively
    return it == headers.end() ? QByteArray() : QByteArray::fromStdString(it->second);
}

HttpDouble::HttpDouble()
{
    m_server.set_tcp_nodelay(true);
    m_server.set_keep_alive_max_count(100000);
    m_server.set_keep_alive_timeout(2);
    // A larger body is refused by the library before dispatch runs, so such a request is not
    // recorded.
    m_server.set_payload_max_length(16 * 1024 * 1024);
    // A proxy's CONNECT takes no route: record it before routing, and refuse it, as a
    // double is no proxy. (Routing reads the body only after this handler.)
    m_server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (request.method != "CONNECT")
            return httplib::Server::HandlerResponse::Unhandled;
        std::lock_guard lock(m_mutex);
        m_requests.append({ QByteArray::fromStdString(request.method), QByteArray::fromStdString(request.target),
            request.headers, QByteArray() });
        response.status = 403;
        response.set_content("not a proxy", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    auto route = [this](const httplib::Request &request, httplib::Response &response) { dispatch(request, response); };
    // The pattern takes any path, so telling paths apart is left to handle. Another method needs
    // its own line here to reach dispatch.
    m_server.Get(".*", route);
    m_server.Post(".*", route);
    m_server.Put(".*", route);
    m_server.Delete(".*", route);
    // Bound before the thread starts: if no port is free the exception leaves no running thread
    // behind.
    m_port = bindFreshPort(m_server);
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so do not hand the double out before.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

HttpDouble::~HttpDouble()
{
    stop();
}

void HttpDouble::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        // Stalled requests must be let go before the join below, which waits for their workers.
        // The lock is dropped first because those workers need it to leave their wait.
        m_released = true;
    }
    m_cv.notify_all();
    m_server.shutDown();
    if (m_thread.joinable())
        m_thread.join();
}

QString HttpDouble::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HttpDouble::setRetryAfter(const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    m_retryAfter = value;
}

void HttpDouble::setAfterHandled(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_afterHandled = std::move(hook);
}

void HttpDouble::setLoseReplyWhen(std::function<bool()> lose)
{
    std::lock_guard lock(m_mutex);
    m_loseReplyWhen = std::move(lose);
}

void HttpDouble::loseReply(httplib::Response &response)
{
    const std::string body = response.body;
    const std::string type = response.get_header_value("Content-Type");
    response.body.clear();
    // For a 20-byte body 1044 bytes are announced and 8 are sent; the next call comes with a
    // non-zero offset and returns false, which ends the connection short. An empty body fails on
    // the first call.
    response.set_content_provider(
        body.size() + 1024, type.empty() ? "text/plain" : type, [body](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0 && !body.empty())
                sink.write(body.data(), std::min<size_t>(body.size(), 8));
            return offset == 0 && !body.empty() ? true : false;
        });
}

void HttpDouble::setRewrite(Rewrite rewrite)
{
    std::lock_guard lock(m_mutex);
    m_rewrite = std::move(rewrite);
}

// With times = 2 the next two requests fail and the third is handled; 0 fails none. Clearing
// m_released makes a new Stall hold again after an earlier release.
void HttpDouble::setFailure(Failure failure, int times)
{
    std::lock_guard lock(m_mutex);
    m_failure = failure;
    m_failTimes = times;
    m_released = false;
}

bool HttpDouble::waitForStall(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The count is tested before waiting, so a request already held makes this return at once.
    return m_cv.wait_for(lock, timeout, [this] { return m_stalled > 0; });
}

void HttpDouble::releaseStalls()
{
    {
        std::lock_guard lock(m_mutex);
        // Stays set until the next setFailure, so later requests under the same Stall are not held
        // either.
        m_released = true;
    }
    m_cv.notify_all();
}

int HttpDouble::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

QList<RecordedRequest> HttpDouble::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpDouble::dispatch(const httplib::Request &request, httplib::Response &response)
{
    std::unique_lock lock(m_mutex);
    m_requests.append({ QByteArray::fromStdString(request.method), QByteArray::fromStdString(request.target),
        request.headers, QByteArray::fromStdString(request.body) });
    Failure failure = Failure::None;
    if (m_failure != Failure::None && m_failTimes != 0) {
        failure = m_failure;
        // A negative count is left alone, so that failure lasts until setFailure changes it.
        if (m_failTimes > 0 && --m_failTimes == 0)
            m_failure = Failure::None;
    }
    switch (failure) {
    case Failure::None: {
        // The mutex is held here and is not recursive: a handler that called requestCount or
        // another locking method would deadlock.
        handle(request, response);
        if (m_rewrite)
            m_rewrite(request, response);
        // Copied under the lock, since a setter may replace the members while the copies run
        // without it.
        const std::function<void()> hook = m_afterHandled;
        const std::function<bool()> lose = m_loseReplyWhen;
        lock.unlock(); // the hook may call the double
        if (hook)
            hook();
        if (lose && lose())
            loseReply(response);
        return;
    }
    case Failure::RateLimited:
        response.status = 429;
        response.set_header("Retry-After", m_retryAfter.toStdString());
        response.set_content("Too Many Requests", "text/plain");
        return;
    case Failure::LostReply: {
        handle(request, response);
        // The rewrite and m_loseReplyWhen are not consulted on this path; the answer is lost in
        // any case.
        loseReply(response);
        const std::function<void()> hook = m_afterHandled;
        lock.unlock();
        if (hook)
            hook();
        return;
    }
    case Failure::Http500:
        response.status = 500;
        response.set_content(
            "<html><body><h1>Internal Server Error</h1><p>upstream unavailable</p></body></html>", "text/html");
        return;
    case Failure::Malformed:
        response.set_content("<?xml version=\"1.0\"?><methodResponse><params><param><value><string>cut", "text/xml");
        return;
    case Failure::Oversized:
        response.set_content(std::string(9 * 1024 * 1024, 'x'), "text/xml");
        return;
    case Failure::OversizedChunked:
        // The counter lives in the lambda, so each response starts from zero: 144 blocks of 64 KiB
        // make 9 MiB, and the 145th call ends the body.
        response.set_chunked_content_provider("text/xml", [sent = size_t(0)](size_t, httplib::DataSink &sink) mutable {
            const std::string block(64 * 1024, 'y');
            if (sent >= 9u * 1024 * 1024) {
                sink.done();
                return true;
            }
            sent += block.size();
            return sink.write(block.data(), block.size());
        });
        return;
    case Failure::RedirectLoop:
        response.status = 302;
        response.set_header("Location", request.path);
        return;
    case Failure::Stall:
        ++m_stalled;
        m_cv.notify_all();
        // Waiting releases the mutex, so other requests and releaseStalls can proceed; it is held
        // again when m_stalled is lowered.
        m_cv.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
        --m_stalled;
        response.status = 503;
        response.set_content("released", "text/plain");
        return;
    }
}

} // namespace Doubles
