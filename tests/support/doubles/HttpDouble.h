#pragma once

#include "support/doubles/IdleClosingServer.h"

#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Doubles {

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent (authority form for CONNECT)
    httplib::Headers headers;
    QByteArray body;

    QByteArray header(const char *name) const;
};

// A local HTTP server for one test: cpp-httplib on 127.0.0.1 and a free port, nodelay,
// keep-alive not capped. It records every request and can be told to answer the next ones
// with a transport-level failure instead of the protocol's answer. It stops by itself when
// it goes out of scope, at once: the connections a client keeps alive are closed then (see
// IdleClosingServer), and a request held by Stall is let go then at the latest (and never
// held longer than a minute).
class HttpDouble
{
public:
    enum class Failure {
        None,
        Http500, // 500 with an HTML page
        Malformed, // 200 text/xml that is not XML
        Oversized, // 200 with 9 MiB and a Content-Length
        OversizedChunked, // 9 MiB sent chunked, no length announced
        Stall, // holds the request without answering
        RedirectLoop, // 302 back to the same address, forever
        RateLimited, // 429 Too Many Requests with Retry-After (setRetryAfter), nothing done
        LostReply, // the request is handled (a post is created), then the connection drops
                   // before a whole answer is sent, like a server that fell over mid-reply
    };

    HttpDouble();
    virtual ~HttpDouble();
    HttpDouble(const HttpDouble &) = delete;
    HttpDouble &operator=(const HttpDouble &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:<port>

    // The next `times` requests (every request when negative) get `failure`.
    void setFailure(Failure failure, int times = -1);
    // The Retry-After value of RateLimited ("2" unless set).
    void setRetryAfter(const QByteArray &value);
    // Called (on a server thread, without the double's lock, so it may call the double) after
    // each request the double's protocol handled, before the answer leaves: a test can act
    // at the moment the service has done its work.
    void setAfterHandled(std::function<void()> hook);
    // Asked in the same place (after the hook): true loses that answer as LostReply does,
    // after the service has done its work. A test can so lose the answer to whichever
    // request made the post, without knowing which one that is.
    void setLoseReplyWhen(std::function<bool()> lose);
    // Changes each answer the protocol gave before it leaves, as a proxy, a cut connection
    // or another version of the service would (a field left out, a body cut short). Runs
    // on a server thread with the double's lock held; an empty function ends it.
    using Rewrite = std::function<void(const httplib::Request &, httplib::Response &)>;
    void setRewrite(Rewrite rewrite);
    // Waits until a request is being held by Stall; false when none arrives in time.
    bool waitForStall(std::chrono::milliseconds timeout);
    void releaseStalls();

    int requestCount() const;
    QList<RecordedRequest> requests() const;

protected:
    // Answers a request that no failure took; called on a server thread with m_mutex held.
    virtual void handle(const httplib::Request &request, httplib::Response &response) = 0;
    // Derived doubles call this first in their destructor, so no handler runs on a half-
    // destroyed object.
    void stop();

    mutable std::mutex m_mutex;

private:
    IdleClosingServer m_server;
    std::thread m_thread;
    int m_port = 0;
    Failure m_failure = Failure::None;
    Rewrite m_rewrite;
    int m_failTimes = 0;
    std::condition_variable m_cv;
    bool m_released = false;
    int m_stalled = 0;
    bool m_stopped = false;
    QByteArray m_retryAfter = QByteArrayLiteral("2");
    std::function<void()> m_afterHandled;
    std::function<bool()> m_loseReplyWhen;
    QList<RecordedRequest> m_requests;

    void dispatch(const httplib::Request &request, httplib::Response &response);
    // Announces the whole of `response`, sends a little of it, then gives up on the connection.
    static void loseReply(httplib::Response &response);
};

} // namespace Doubles
