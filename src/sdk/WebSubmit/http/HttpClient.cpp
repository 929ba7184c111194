#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/WipingAllocator.h"

#include "sdk/WebSubmit/http/RateLimit.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/PrivateCa.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SiteScope.h"

#include <QFile>

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace Harbek::WebSubmit {

namespace {

using Clock = std::chrono::steady_clock;

std::once_flag g_globalInit;
std::atomic<long long> g_timeoutCapMs { 0 };
std::mutex g_systemTrustMutex;
QString g_systemTrustFile; // empty: libcurl's own

// The calling thread's handles, made on first use and kept until the thread ends.
struct ThreadHandles
{
    CURL *easy = nullptr;
    CURLM *multi = nullptr;

    ThreadHandles()
    {
        std::call_once(g_globalInit, [] { WipingAllocator::initialiseCurl(); });
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    ~ThreadHandles()
    {
        if (multi)
            curl_multi_cleanup(multi);
        if (easy)
            curl_easy_cleanup(easy);
    }
    ThreadHandles(const ThreadHandles &) = delete;
    ThreadHandles &operator=(const ThreadHandles &) = delete;
};

ThreadHandles &threadHandles()
{
    // A libcurl handle must not be used by two threads at once, hence one pair for each thread.
    // Keeping the pair also keeps its open connections for the next request.
    thread_local ThreadHandles handles;
    if (!handles.easy || !handles.multi)
        throw HttpError(HttpError::Kind::Network, QStringLiteral("无法初始化 HTTP 组件（libcurl）"));
    return handles;
}

// What one transfer collects.
struct Sink
{
    QByteArray body;
    HttpHeaders headers;
    bool tooLarge = false;

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *sink = static_cast<Sink *>(user);
        const size_t n = size * count;
        // Tested before the append, so the body never grows past the limit; a body of exactly the
        // limit passes. libcurl hands over decoded bytes, so a small compressed answer that
        // unpacks too far is stopped as well.
        if (sink->body.size() + qint64(n) > HttpLimits::MaxResponseBytes) {
            sink->tooLarge = true;
            return 0; // makes libcurl end the transfer with CURLE_WRITE_ERROR
        }
        sink->body.append(data, qsizetype(n));
        return n;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *sink = static_cast<Sink *>(user);
        const size_t n = size * count;
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // Without this the headers of an interim answer would stand before the final ones, and
            // HttpResponse::header returns the first match.
            sink->headers.clear(); // a new response begins (after 100 Continue, say)
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Headers beyond 500 are ignored, which bounds the memory a server can make this use.
            if (sink->headers.size() < 500)
                sink->headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        // Ignored lines are reported as handled too; any other count would make libcurl abort the
        // transfer.
        return n;
    }
};

// Owns the header list. libcurl does not copy a list given to CURLOPT_HTTPHEADER, so the guard has
// to outlive the transfer.
struct SlistGuard
{
    curl_slist *list = nullptr;
    ~SlistGuard() { curl_slist_free_all(list); }
    void add(const QByteArray &line)
    {
        // The append copies the text, so a temporary line is fine. On failure it returns null and
        // leaves the old list intact, which is why the result is tested before it replaces the
        // pointer.
        curl_slist *next = curl_slist_append(list, line.constData());
        if (!next)
            throw std::bad_alloc();
        list = next;
    }
};

// Keeps the easy handle in the multi handle only for the length of one transfer.
struct MultiMembership
{
    CURLM *multi;
    CURL *easy;
    MultiMembership(CURLM *m, CURL *e)
        : multi(m)
        , easy(e)
    {
        // When this throws, the destructor does not run, which is right: there is nothing to
        // remove.
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            throw HttpError(HttpError::Kind::Network, QStringLiteral("无法开始 HTTP 传输"));
    }
    ~MultiMembership() { curl_multi_remove_handle(multi, easy); }
};

struct Hop
{
    QByteArray method;
    QUrl url;
    QByteArray contentType;
    QByteArray body;
    HttpHeaders headers;
    bool creates; // the publishing request itself (not the GET a 303 turns it into)
};

// Whether a request may go out on a connection an earlier request used. When a server closes
// a kept-alive connection just as a request arrives on it, no byte of an answer comes back,
// and libcurl, which cannot tell that from a connection that died while idle, sends the same
// request again on a new connection by itself (as RFC 9112 §9.3.1 allows only for
// idempotent requests). It does so only for a request that went out on a reused connection;
// one that opened its own is never sent twice, its lost answer is an error. So every request
// that can change something on the service (any method but GET and HEAD: a publishing call,
// but also an XML-RPC login whose challenge a second copy would find used) opens its own
// connection; reads keep reusing theirs. Its connection is closed after it: left in the
// cache it would wait there idle, holding one of the service's connections, while the next
// such request opens another (the cache keeps four), and reads have their own to reuse.
bool mayReuseConnection(const Hop &hop)
{
    return !hop.creates && (hop.method == "GET" || hop.method == "HEAD");
}

QString hostText(const QUrl &url)
{
    return UrlPolicy::displayText(url);
}

// Never below 1, because libcurl reads a timeout of 0 as no timeout at all. A deadline already
// passed gives 1 ms and so ends in a timeout error.
long msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 1 ? 1 : long(left);
}

// What the requests of one site type trust: the system store (libcurl's bundle, or the file
// that stands for it), and with it the site type's private CA when it names one.
struct Trust
{
    QString siteKey; // the site type whose requests these are; empty outside any
    QString systemFile; // set only when something other than libcurl's bundle stands for the system store
    QByteArray pem; // system store and private CA as one text; empty: the system store alone

    // What a failed verification adds to its message: where the operator can put it right.
    QString verificationHint() const
    {
        if (siteKey.isEmpty())
            return QString();
        if (pem.isEmpty())
            return QStringLiteral("（如果该站点的证书由私有证书颁发机构签发，请在 sites.ini 的 [%1] 中用 ca_file "
                                  "指定该机构的 PEM 证书）")
                .arg(siteKey);
        return QStringLiteral("（已信任系统证书和 sites.ini 中 [%1] 的 ca_file，对方的证书不由其中任何一个签发）")
            .arg(siteKey);
    }
};

[[noreturn]] void throwTransferError(
    CURLcode code, const Sink &sink, const char *detail, const QUrl &url, const Trust &trust)
{
    const QString where = hostText(url);
    const QString why = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        throw HttpError(HttpError::Kind::Timeout, QStringLiteral("请求 %1 超时：%2").arg(where, why));
    case CURLE_FILESIZE_EXCEEDED:
        throw HttpError(HttpError::Kind::TooLarge,
            QStringLiteral("%1 的响应超过 %2 MiB 上限，已中止").arg(where).arg(HttpLimits::MaxResponseBytes >> 20));
    case CURLE_WRITE_ERROR:
        if (sink.tooLarge)
            throw HttpError(HttpError::Kind::TooLarge,
                QStringLiteral("%1 的响应超过 %2 MiB 上限，已中止").arg(where).arg(HttpLimits::MaxResponseBytes >> 20));
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        throw HttpError(HttpError::Kind::Network,
            QStringLiteral("与 %1 的 TLS 连接校验失败：%2%3").arg(where, why, trust.verificationHint()));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw HttpError(HttpError::Kind::Network, QStringLiteral("无法解析 %1 的主机名：%2").arg(where, why));
    case CURLE_COULDNT_CONNECT:
        throw HttpError(HttpError::Kind::Network, QStringLiteral("无法连接 %1：%2").arg(where, why));
    default:
        break;
    }
    throw HttpError(HttpError::Kind::Network, QStringLiteral("与 %1 通信失败：%2").arg(where, why));
}

// Whether a transfer through `proxy` that ended with `code` failed at the proxy, and if so
// why, in the operator's words; empty when the failure is the service's (or the route's
// beyond the proxy's reach to tell). libcurl connects only to the proxy, so a refused or
// unresolvable connection is the proxy's; so is a SOCKS error (CURLE_PROXY), a CONNECT the
// proxy answered with anything but 2xx (407: credentials refused; 502/503: it could not
// reach the service), and a timeout before anything could go to the service: before the
// connection to the proxy was made, inside a SOCKS handshake (nothing was ready to send), or
// while a CONNECT waited for the proxy's answer. A forwarded plain-http request that times out
// may have reached the service through the proxy: that one stays the service's timeout.
QString proxyFailureOf(CURL *easy, CURLcode code, const char *detail, const ProxySetting &proxy, const QUrl &target)
{
    const QString where = QStringLiteral("%1://%2:%3").arg(proxy.type, proxy.host).arg(proxy.port);
    const QString why = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_off_t connected = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("代理不可用：无法解析代理 %1 的主机名（%2）").arg(where, why);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("代理不可用：无法连接代理 %1（%2）").arg(where, why);
    case CURLE_PROXY:
        return QStringLiteral("代理不可用：代理 %1 拒绝了请求（%2）").arg(where, why);
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t ready = 0;
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
        const bool socks = proxy.type.startsWith(QLatin1String("socks"));
        const bool tunnel = !socks && target.scheme() == QLatin1String("https");
        if (connected == 0)
            return QStringLiteral("代理不可用：连接代理 %1 超时（%2）").arg(where, why);
        if ((socks && ready == 0) || (tunnel && connectCode == 0))
            return QStringLiteral("代理不可用：代理 %1 没有回应（%2）").arg(where, why);
        break;
    }
    default:
        break;
    }
    if (connectCode == 407)
        return QStringLiteral("代理不可用：代理 %1 拒绝了代理账号或密码（HTTP 407）").arg(where);
    if (connectCode >= 300)
        return QStringLiteral("代理不可用：代理 %1 未能建立到服务的连接（HTTP %2）").arg(where).arg(connectCode);
    return QString();
}

// The proxy a request goes through: the account's own, else the site type's.
struct Route
{
    std::optional<ProxySetting> proxy;
    bool account = false; // the account's own: loopback goes through it as well
};

void setProxy(CURL *easy, const Route &route, QByteArray &keepUrl, QByteArray &keepUser, QByteArray &keepPassword)
{
    const std::optional<ProxySetting> &proxy = route.proxy;
    if (!proxy) {
        // An empty proxy also keeps libcurl from taking one from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    keepUrl = proxy->curlUrl();
    curl_easy_setopt(easy, CURLOPT_PROXY, keepUrl.constData());
    // Also keeps libcurl from reading no_proxy from the environment for an account's proxy.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, route.account ? "" : "localhost,127.0.0.0/8,::1");
    if (!proxy->user.isEmpty()) {
        keepUser = proxy->user.toUtf8();
        keepPassword = proxy->password.toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, keepUser.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, keepPassword.constData());
    }
}

// Counts add up over hops and requests of the thread until resetJournal, while lastStatus and
// retryAfter describe the latest transfer only.
thread_local HttpJournal t_journal;

// Notes in the journal whether the transfer's request went out, however the transfer ends
// (an answer, a transport error, a stop).
struct DeliveryNote
{
    CURL *easy;
    bool creates;
    bool atProxy = false; // failed at the proxy: what went out (a CONNECT) never reached the service
    ~DeliveryNote()
    {
        long sent = 0;
        if (!atProxy && curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0) {
            ++t_journal.delivered;
            if (creates)
                ++t_journal.deliveredPublishing;
        }
    }
};

HttpResponse performHop(
    const Hop &hop, const HttpRequest &request, Clock::time_point deadline, const Route &given, const Trust &trust)
{
    // The site type's proxy leaves loopback alone: a failure there is no proxy's.
    Route route = given;
    if (!route.account && route.proxy && UrlPolicy::isLoopbackHost(hop.url.host()))
        route.proxy.reset();
    if (Helper::Cancellation::stopRequested())
        throw Helper::Cancelled();

    ThreadHandles &handles = threadHandles();
    CURL *easy = handles.easy;
    curl_easy_reset(easy); // keeps the connection cache, drops every option

    Sink sink;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = hop.url.toEncoded();
    const QByteArray agent = HttpClient::userAgent();
    QByteArray proxyUrl, proxyUser, proxyPassword;

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // redirects are followed below, each one checked
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    const QByteArray systemFile = QFile::encodeName(trust.systemFile);
    if (!systemFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, systemFile.constData());
    if (!trust.pem.isEmpty()) {
        // A blob, not a callback that adds to OpenSSL's store: libcurl compares blobs when it
        // picks a cached connection or TLS session, so one verified under this site type's
        // CA never serves another site type's request to the same address.
        curl_blob blob { const_cast<char *>(trust.pem.constData()), size_t(trust.pem.size()), CURL_BLOB_COPY };
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    const long left = msLeft(deadline);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, left);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(left, long(request.connectTimeout.count())));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(HttpLimits::MaxResponseBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Sink::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Sink::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    const long ownConnection = mayReuseConnection(hop) ? 0L : 1L;
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, ownConnection);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, ownConnection);
    setProxy(easy, route, proxyUrl, proxyUser, proxyPassword);

    SlistGuard headerList;
    headerList.add(QByteArrayLiteral("Expect:")); // no 100-continue round trip before a body
    if (!hop.contentType.isEmpty())
        headerList.add("Content-Type: " + hop.contentType);
    for (const auto &[name, value] : hop.headers)
        headerList.add(name + ": " + value);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.list);

    if (hop.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (hop.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hop.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.constData());
    }

    std::atomic_bool stopped = false;
    CURLcode result = CURLE_OK;
    t_journal.lastStatus = 0;
    t_journal.retryAfter.reset();
    t_journal.proxyFailure.clear();
    QString proxyFailure;
    {
        DeliveryNote note { easy, hop.creates };
        MultiMembership membership(handles.multi, easy);
        CURLM *multi = handles.multi;
        // Runs on the stopping thread; curl_multi_wakeup is the one call made for that.
        std::stop_callback onStop(Helper::Cancellation::current(), [&stopped, multi] {
            stopped = true;
            curl_multi_wakeup(multi);
        });
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                throw HttpError(HttpError::Kind::Network, QStringLiteral("HTTP 传输出错（%1）").arg(hostText(hop.url)));
            if (stopped)
                throw Helper::Cancelled();
            if (running == 0)
                break;
            if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                throw HttpError(HttpError::Kind::Network, QStringLiteral("HTTP 传输出错（%1）").arg(hostText(hop.url)));
            if (stopped)
                throw Helper::Cancelled();
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        }
        long answered = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answered);
        if (route.proxy && result != CURLE_OK) {
            proxyFailure = proxyFailureOf(easy, result, errorText, *route.proxy, hop.url);
        } else if (route.proxy && answered == 407 && route.proxy->type.startsWith(QLatin1String("http"))
            && hop.url.scheme() == QLatin1String("http")) {
            // A plain-http request an HTTP proxy forwards (no tunnel): a 407 can only be the
            // proxy's own answer, the request went no further.
            proxyFailure = QStringLiteral("代理不可用：代理 %1://%2:%3 拒绝了代理账号或密码（HTTP 407）")
                               .arg(route.proxy->type, route.proxy->host)
                               .arg(route.proxy->port);
        }
        note.atProxy = !proxyFailure.isEmpty();
    }
    if (!proxyFailure.isEmpty()) {
        t_journal.proxyFailure = proxyFailure;
        throw HttpError(HttpError::Kind::Proxy, proxyFailure);
    }
    if (result != CURLE_OK)
        throwTransferError(result, sink, errorText, hop.url, trust);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = int(status);
    response.body = std::move(sink.body);
    response.headers = std::move(sink.headers);
    response.url = hop.url;
    t_journal.lastStatus = response.status;
    t_journal.retryAfter = RateLimit::parseRetryAfter(
        response.header(QByteArrayLiteral("Retry-After")), QDateTime::currentDateTimeUtc());
    return response;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An unset port compares as -1, so a URL that spells out its default port counts as another
    // origin than one that does not. That only brings in the stricter redirect rules.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

// Headers that may follow a redirect to another origin; every other one may carry a
// credential of the first origin.
bool carriesNoCredential(const QByteArray &name)
{
    for (const char *safe : { "Accept", "Accept-Language", "Accept-Encoding", "User-Agent" }) {
        if (name.compare(safe, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Methods that must name a Content-Type in send. Anything not listed counts, so PUT and PATCH need
// one even with an empty body.
bool bodyMethod(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "DELETE";
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // The first match wins, and a missing header looks the same as an empty one.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

void HttpClient::setTimeoutCap(std::chrono::milliseconds cap)
{
    g_timeoutCapMs.store(cap.count());
}

void HttpClient::setSystemTrustFile(const QString &path)
{
    std::lock_guard lock(g_systemTrustMutex);
    g_systemTrustFile = path;
}

HttpJournal HttpClient::journal()
{
    return t_journal;
}

void HttpClient::resetJournal()
{
    t_journal = HttpJournal();
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Postloom/" POSTLOOM_VERSION);
}

HttpResponse HttpClient::send(const HttpRequest &request)
{
    if (bodyMethod(request.method) && request.contentType.isEmpty())
        throw std::logic_error("an HTTP request with a body needs an explicit Content-Type");

    const std::chrono::milliseconds cap(g_timeoutCapMs.load());
    const Clock::time_point deadline
        = Clock::now() + (cap.count() > 0 ? std::min(request.totalTimeout, cap) : request.totalTimeout);
    const SiteConfig config = SiteConfig::load();
    Trust trust;
    trust.siteKey = SiteScope::current();
    {
        std::lock_guard lock(g_systemTrustMutex);
        trust.systemFile = g_systemTrustFile;
    }
    if (!trust.siteKey.isEmpty()) {
        QString bundle = trust.systemFile;
        if (bundle.isEmpty()) {
            char *builtIn = nullptr;
            if (curl_easy_getinfo(threadHandles().easy, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn)
                bundle = QFile::decodeName(builtIn);
        }
        trust.pem = PrivateCa::trustFor(config, trust.siteKey, bundle);
    }
    Route route;
    if (const std::optional<ProxySetting> &own = AccountProxy::current()) {
        route.proxy = own;
        route.account = true;
    } else {
        route.proxy = config.proxy();
    }

    Hop hop { request.method, request.url, request.contentType, request.body, request.headers, request.creates };
    UrlPolicy::check(hop.url);
    for (int redirects = 0;; ++redirects) {
        HttpResponse response = performHop(hop, request, deadline, route, trust);
        const QByteArray location = response.header(QByteArrayLiteral("Location"));
        if (!isRedirect(response.status) || location.isEmpty())
            return response;
        if (redirects == HttpLimits::MaxRedirects)
            throw HttpError(HttpError::Kind::TooManyRedirects,
                QStringLiteral("%1 重定向超过 %2 次，已停止").arg(hostText(request.url)).arg(HttpLimits::MaxRedirects));
        const QUrl next = hop.url.resolved(QUrl::fromEncoded(location));
        UrlPolicy::check(next);
        if (hop.url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
            throw PostError(QStringLiteral("已拒绝 %1 到 %2 的重定向：不允许从 https 降到 http")
                                .arg(hostText(hop.url), hostText(next)));
        if (hop.creates && !sameOrigin(hop.url, next)) {
            // Only the service can confirm its post: whatever another site answers (a page
            // saying "ok", reached without the account's credentials) says nothing of it. The
            // publishing request has reached the service, so the post may exist all the same.
            throw PostError(
                QStringLiteral("%1 把发布请求重定向到另一个站点 %2（HTTP %3），未跟随：那里的回应不能证明文章"
                               "已发布，而文章可能已经建立")
                    .arg(hostText(hop.url), hostText(next))
                    .arg(response.status));
        }
        if (!sameOrigin(hop.url, next)) {
            // Another origin never receives what was meant for this one: a body (an XML-RPC
            // call carries the password) is not sent again, and of the headers only those
            // that carry no credential go along (api-key, X-WSSE, Authorization, Cookie and
            // any a routine adds stay behind).
            if (response.status != 303 && !hop.body.isEmpty())
                throw PostError(QStringLiteral("已拒绝 %1 到 %2 的重定向（HTTP %3）：请求内容不会转发到另一个站点")
                                    .arg(hostText(hop.url), hostText(next))
                                    .arg(response.status));
            hop.headers.removeIf([](const auto &header) { return !carriesNoCredential(header.first); });
        }
        // An API call keeps its method through 301/302/307/308 (the call would be lost as a
        // GET); 303 means "fetch the answer elsewhere".
        if (response.status == 303 && hop.method != "HEAD") {
            hop.method = QByteArrayLiteral("GET");
            hop.body.clear();
            hop.contentType.clear();
            hop.creates = false; // the answer is read elsewhere; nothing is sent again
        }
        hop.url = next;
    }
}

} // namespace Harbek::WebSubmit
