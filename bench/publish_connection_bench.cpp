// What a connection of its own costs a publishing request. HttpClient sends every request but
// GET and HEAD on a new connection, closed after it, because libcurl sends a request a second
// time by itself when the kept-alive connection it went out on closes before any answer;
// before, a publish went out on the connection the previous request had left open. Measured
// on loopback, one POST of a 5 KB article answered 201 at once, the median of many:
//   publish_fresh_connection_us       on a connection of its own, plain HTTP
//   publish_reused_connection_us      on the connection the previous request left, plain HTTP
//   publish_fresh_connection_tls_us   the same two over TLS (a P-256 certificate made for
//   publish_reused_connection_tls_us  the run, trusted by the client alone)
// These four go through plain libcurl with the options HttpClient sets, differing only in
// CURLOPT_FRESH_CONNECT and CURLOPT_FORBID_REUSE. Also the publishing request as HttpClient
// itself sends it, over plain HTTP (it trusts no certificate but the system's):
//   publish_http_client_us
// The server checks every request it gets (the article, the connection it came on: a new one
// for each in the fresh runs, one for all in the reused runs).

#include "BenchCheck.h"
#include "BenchPublish.h"
#include "sdk/WebSubmit/http/HttpClient.h"

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace Harbek::WebSubmit;

namespace {

constexpr int Warmup = 20;
constexpr int Rounds = 400;
constexpr size_t ArticleBytes = 5 * 1024;

using BenchCheck::check;

std::string article()
{
    std::string body = R"({"article":{"title":"Bench","published":true,"body_markdown":")";
    while (body.size() < ArticleBytes)
        body += "A paragraph of the article, long enough to be one. ";
    return body + R"("}})";
}

// The article endpoint, and the client port each request came from.
template<typename Server> struct Endpoint
{
    std::unique_ptr<Server> server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<int> ports;
    size_t expectedBytes = 0;
    int refused = 0;

    explicit Endpoint(std::unique_ptr<Server> made, size_t bodyBytes)
        : server(std::move(made))
        , expectedBytes(bodyBytes)
    {
        server->set_tcp_nodelay(true);
        server->set_keep_alive_max_count(100000);
        server->Post("/api/articles", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex);
            if (request.body.size() != expectedBytes || request.get_header_value("Content-Type").empty()) {
                ++refused;
                response.status = 422;
                return;
            }
            ports.push_back(request.remote_port);
            response.status = 201;
            response.set_content(R"({"id":1,"url":"https://dev.example/bench/1"})", "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::yield();
    }
    ~Endpoint()
    {
        server->stop();
        thread.join();
    }
    std::vector<int> takePorts()
    {
        std::lock_guard lock(mutex);
        std::vector<int> taken;
        taken.swap(ports);
        return taken;
    }
};

// Whether each request came on a connection of its own (no two in a row from one client
// port), or all on one.
bool eachOnItsOwn(const std::vector<int> &ports)
{
    for (size_t i = 1; i < ports.size(); ++i) {
        if (ports[i] == ports[i - 1])
            return false;
    }
    return ports.size() > 1;
}

bool allOnOne(const std::vector<int> &ports)
{
    return !ports.empty() && std::all_of(ports.begin(), ports.end(), [&](int p) { return p == ports.front(); });
}

size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// A P-256 key and a certificate for 127.0.0.1 signed with it, and the certificate as PEM.
struct Certificate
{
    EVP_PKEY *key = nullptr;
    X509 *x509 = nullptr;
    std::string pem;

    Certificate()
    {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        x509 = X509_new();
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -60);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_set_pubkey(x509, key);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(x509, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        for (const auto &[nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" },
                 std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
            if (X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
                X509_add_ext(x509, extension, -1);
                X509_EXTENSION_free(extension);
            }
        }
        X509_sign(x509, key, EVP_sha256());
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, x509);
        char *data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        pem.assign(data, size_t(length));
        BIO_free(bio);
    }
    ~Certificate()
    {
        X509_free(x509);
        EVP_PKEY_free(key);
    }
};

// The median of `Rounds` POSTs through one easy handle (after `Warmup` more), each on a
// connection of its own, closed after it, when `fresh`.
double medianCurl(const std::string &url, const std::string &body, bool fresh, const std::string *trusted)
{
    CURL *easy = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "Accept: application/json");
    std::string answer;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Postloom/" POSTLOOM_VERSION);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
    curl_blob blob {};
    if (trusted) {
        blob = { const_cast<char *>(trusted->data()), trusted->size(), CURL_BLOB_COPY };
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    std::vector<double> micros;
    for (int round = 0; round < Warmup + Rounds; ++round) {
        answer.clear();
        const Clock::time_point start = Clock::now();
        const CURLcode result = curl_easy_perform(easy);
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 201 || answer.find("\"url\"") == std::string::npos) {
            std::fprintf(stderr, "publish_connection_bench: %s: %s (HTTP %ld)\n", url.c_str(),
                curl_easy_strerror(result), status);
            ++BenchCheck::failures();
            break;
        }
        if (round >= Warmup)
            micros.push_back(took);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (micros.empty())
        return 0;
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

// The same POST as a routine's publishing request, through HttpClient, on a thread of its own
// as a post is sent.
double medianHttpClient(int port, const std::string &body)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/articles").arg(port));
    request.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    request.body = QByteArray::fromStdString(body);
    request.headers = { { QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") } };
    request.creates = true;
    return Bench::medianPublishMicros(request, Warmup, Rounds, "publish_connection_bench");
}

} // namespace

int main()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string body = article();
    const Certificate certificate;
    Endpoint<httplib::Server> plain(std::make_unique<httplib::Server>(), body.size());
    Endpoint<httplib::SSLServer> tls(
        std::make_unique<httplib::SSLServer>(certificate.x509, certificate.key), body.size());
    if (plain.port <= 0 || tls.port <= 0 || !tls.server->is_valid()) {
        std::fprintf(stderr, "publish_connection_bench: the local servers did not start\n");
        return 1;
    }
    const std::string plainUrl = "http://127.0.0.1:" + std::to_string(plain.port) + "/api/articles";
    const std::string tlsUrl = "https://127.0.0.1:" + std::to_string(tls.port) + "/api/articles";

    const double fresh = medianCurl(plainUrl, body, true, nullptr);
    check(eachOnItsOwn(plain.takePorts()), "plain, fresh: a connection of its own for each request");
    const double reused = medianCurl(plainUrl, body, false, nullptr);
    check(allOnOne(plain.takePorts()), "plain, reused: every request on the one connection");
    const double freshTls = medianCurl(tlsUrl, body, true, &certificate.pem);
    check(eachOnItsOwn(tls.takePorts()), "TLS, fresh: a connection of its own for each request");
    const double reusedTls = medianCurl(tlsUrl, body, false, &certificate.pem);
    check(allOnOne(tls.takePorts()), "TLS, reused: every request on the one connection");
    const double client = medianHttpClient(plain.port, body);
    check(eachOnItsOwn(plain.takePorts()), "HttpClient: the publishing request on a connection of its own");
    check(plain.refused == 0 && tls.refused == 0, "every request carried the article");

    std::printf("BENCH publish_fresh_connection_us %.1f us\n", fresh);
    std::printf("BENCH publish_reused_connection_us %.1f us\n", reused);
    std::printf("BENCH publish_fresh_connection_tls_us %.1f us\n", freshTls);
    std::printf("BENCH publish_reused_connection_tls_us %.1f us\n", reusedTls);
    std::printf("BENCH publish_http_client_us %.1f us\n", client);
    curl_global_cleanup();
    return BenchCheck::exitCode();
}
