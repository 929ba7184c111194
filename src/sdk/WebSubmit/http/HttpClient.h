#pragma once

#include "sdk/WebSubmit/http/PostError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace Harbek::WebSubmit {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The rules every routine's traffic follows.
struct HttpLimits final
{
    static constexpr std::chrono::milliseconds ConnectTimeout { 15'000 };
    static constexpr std::chrono::milliseconds TotalTimeout { 120'000 };
    static constexpr int MaxRedirects = 5;
    static constexpr qint64 MaxResponseBytes = 8 * 1024 * 1024;
};

struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    // Required whenever the request carries a body: no request leaves with a type that
    // libcurl picked for it.
    QByteArray contentType;
    QByteArray body;
    HttpHeaders headers;
    // The publishing request: the one whose arrival makes the post exist on the service
    // (wp.newPost, POST /api/articles, createPage …). Each routine or protocol client marks
    // its own. The journal counts it apart from every other request (see HttpJournal), and a
    // redirect of it to another origin is not followed.
    bool creates = false;
    // The whole request, redirects included, must end within totalTimeout.
    std::chrono::milliseconds connectTimeout = HttpLimits::ConnectTimeout;
    std::chrono::milliseconds totalTimeout = HttpLimits::TotalTimeout;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    HttpHeaders headers; // of the final response, in arrival order
    QUrl url; // where the final response came from

    // The first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// A transfer that did not produce a response.
class HttpError final : public PostError
{
public:
    // Proxy: the proxy the request was to go through failed it (refused or dropped the
    // connection, refused its credentials, timed out, could not reach the service); the
    // service itself was not reached.
    enum class Kind { Network, Timeout, TooLarge, TooManyRedirects, Proxy };
    HttpError(Kind kind, const QString &message)
        : PostError(message)
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What this thread's requests came to since its last reset. The send engine resets it
// before a post and reads it afterwards, to tell a post that may exist on the service (its
// publishing request went out and no answer settled it) from one that never got that far
// (a login, a token refresh or a discovery call failed first), whatever words the routine
// wrapped the failure in.
struct HttpJournal
{
    int delivered = 0; // requests whose bytes went out to the server
    int deliveredPublishing = 0; // of those, publishing requests (HttpRequest::creates)
    int lastStatus = 0; // the status of the last response; 0 when none came
    std::optional<std::chrono::seconds> retryAfter; // the last response's Retry-After
    // The operator's line ("代理不可用：…") when the last transfer failed at its proxy
    // (HttpError::Kind::Proxy), however the routine worded what it raised; empty otherwise.
    QString proxyFailure;
};

// HTTP(S) over libcurl. Each thread keeps one easy handle (so connections are reused from
// post to post) and one multi handle that drives it. Only reads (GET, HEAD) reuse a
// connection: every other request, and a publishing request always, opens its own and
// closes it after, so that it never goes out twice (libcurl sends a request again by itself
// when a reused connection closes before any answer). While a transfer runs, the calling thread's stop token
// (Helper::Cancellation) is watched: a stop wakes the multi handle and the transfer is
// abandoned at once with Helper::Cancelled.
//
// Every request is checked against UrlPolicy, also after each redirect; TLS verification is
// always on, against the system's trust store and, for the requests of a site type whose
// section of `sites.ini` names a `ca_file` (the thread's SiteScope), that file's
// certificates as well (PrivateCa); the account's proxy (AccountProxy::Scope) applies to
// everything, else the proxy of `sites.ini` to everything but loopback; the response body
// is capped at HttpLimits::MaxResponseBytes after decoding. No cookie engine runs: the handle
// serves many accounts, so a routine that needs a session cookie sends it itself.
//
// Throws HttpError for transport failures (Kind::Proxy for those of the proxy, which a
// request that failed there was never delivered for), PostError for a refused address, proxy
// setting, unusable ca_file or redirect (a publishing request is never followed to another origin), Helper::Cancelled
// when stopped. Any HTTP status is returned, not thrown.
struct HttpClient final
{
    static HttpResponse send(const HttpRequest &request);
    static QByteArray userAgent();

    // Caps the time every request may take, its own limits notwithstanding, so that a test
    // sees a stalled service time out; zero (the default) leaves the limits as they are.
    static void setTimeoutCap(std::chrono::milliseconds cap);
    // The PEM file that stands for the system's trust store (libcurl's bundle), so that a
    // test can make a CA of its own count as a public one; empty (the default) restores
    // libcurl's bundle.
    static void setSystemTrustFile(const QString &path);

    // This thread's journal, and its reset.
    static HttpJournal journal();
    static void resetJournal();
};

} // namespace Harbek::WebSubmit
