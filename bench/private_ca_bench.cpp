// What a site type's private CA costs its requests. With `ca_file` set, HttpClient hands
// libcurl the system store's bundle and the file's certificates as one PEM text, which
// OpenSSL reads again for every new connection, and a publishing request opens one each time.
// Measured on loopback, one POST of a 5 KB article over TLS answered 201 at once, through
// HttpClient on a thread of its own as a post is sent, the median of many:
//   publish_private_ca_tls_us     the site type names the server's CA in ca_file (the
//                                 system bundle read with it)
//   publish_full_store_tls_us     no ca_file, the CA added to a copy of the system bundle that
//                                 stands for the system store: what any TLS request costs
//                                 with a system store of that size
//   publish_one_anchor_tls_us     the CA alone as the system store: the floor, TLS with one
//                                 trusted certificate
//   private_ca_vs_full_store      the first over the second: what ca_file adds to a request
//                                 beyond reading a system store
// The server checks every request it gets (the article, a connection of its own for each).

#include "BenchCheck.h"
#include "BenchPublish.h"
#include "sdk/GlobalConfig.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteScope.h"

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace Harbek::WebSubmit;

namespace {

constexpr int Warmup = 20;
constexpr int Rounds = 300;
constexpr size_t ArticleBytes = 5 * 1024;
const QString Site = QStringLiteral("ghost");

using BenchCheck::check;

// A P-256 key and a CA certificate for 127.0.0.1 signed with it (a CA that signs its own
// server certificate: one anchor, as an in-house CA's leaf and root would be), and its PEM.
struct Certificate
{
    EVP_PKEY *key = nullptr;
    X509 *x509 = nullptr;
    QByteArray pem;

    Certificate()
    {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        x509 = X509_new();
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 7);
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
        pem = QByteArray(data, qsizetype(length));
        BIO_free(bio);
    }
    ~Certificate()
    {
        X509_free(x509);
        EVP_PKEY_free(key);
    }
};

struct Endpoint
{
    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<int> ports;
    size_t expectedBytes = 0;
    int refused = 0;

    Endpoint(const Certificate &certificate, size_t bodyBytes)
        : server(certificate.x509, certificate.key)
        , expectedBytes(bodyBytes)
    {
        server.set_tcp_nodelay(true);
        server.Post("/ghost/api/admin/posts/", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex);
            if (request.body.size() != expectedBytes) {
                ++refused;
                response.status = 422;
                return;
            }
            ports.push_back(request.remote_port);
            response.status = 201;
            response.set_content(R"({"posts":[{"url":"https://ghost.example/bench/"}]})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~Endpoint()
    {
        server.stop();
        thread.join();
    }
    bool eachOnItsOwn()
    {
        std::lock_guard lock(mutex);
        for (size_t i = 1; i < ports.size(); ++i) {
            if (ports[i] == ports[i - 1])
                return false;
        }
        const bool ok = ports.size() == size_t(Warmup + Rounds);
        ports.clear();
        return ok;
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The median of `Rounds` publishing POSTs of `Site` through HttpClient (after `Warmup` more).
double medianPublish(int port, const QByteArray &body)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/ghost/api/admin/posts/").arg(port));
    request.contentType = QByteArrayLiteral("application/json");
    request.body = body;
    request.creates = true;
    return Bench::medianPublishMicros(request, Warmup, Rounds, "private_ca_bench", Site);
}

} // namespace

int main()
{
    QTemporaryDir folder;
    Harbek::GlobalConfig::SetDataFolder(folder.path());
    const Certificate certificate;
    const QString caPath = QDir(folder.path()).filePath(QStringLiteral("inhouse-ca.pem"));
    check(writeFile(caPath, certificate.pem), "the CA file is written");
    QByteArray body = R"({"posts":[{"title":"Bench","html":")";
    while (body.size() < qsizetype(ArticleBytes))
        body += "A paragraph of the article, long enough to be one. ";
    body += R"("}]})";
    Endpoint endpoint(certificate, size_t(body.size()));
    if (endpoint.port <= 0 || !endpoint.server.is_valid()) {
        std::fprintf(stderr, "private_ca_bench: the local server did not start\n");
        return 1;
    }
    const QString sites = QDir(folder.path()).filePath(QStringLiteral("sites.ini"));

    check(writeFile(sites, QStringLiteral("[%1]\nca_file=inhouse-ca.pem\n").arg(Site).toUtf8()), "sites.ini");
    const double privateCa = medianPublish(endpoint.port, body);
    check(endpoint.eachOnItsOwn(), "ca_file: every request reached the server, each on a connection of its own");

    check(writeFile(sites, QByteArray("; no ca_file\n")), "sites.ini without ca_file");
    // The bundle libcurl reads as the system store.
    char *builtIn = nullptr;
    CURL *probe = curl_easy_init();
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &builtIn);
    QFile system(QFile::decodeName(builtIn ? builtIn : ""));
    curl_easy_cleanup(probe);
    QByteArray bundle = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
    check(bundle.count("BEGIN CERTIFICATE") > 10, "the system bundle is read");
    const QString fullStore = QDir(folder.path()).filePath(QStringLiteral("full-store.pem"));
    check(writeFile(fullStore, bundle + '\n' + certificate.pem), "the full store is written");
    HttpClient::setSystemTrustFile(fullStore);
    const double full = medianPublish(endpoint.port, body);
    check(endpoint.eachOnItsOwn(), "full store: every request reached the server, each on a connection of its own");
    HttpClient::setSystemTrustFile(caPath);
    const double oneAnchor = medianPublish(endpoint.port, body);
    HttpClient::setSystemTrustFile(QString());
    check(endpoint.eachOnItsOwn(), "one anchor: every request reached the server, each on a connection of its own");
    check(endpoint.refused == 0, "every request carried the article");

    std::printf("BENCH publish_private_ca_tls_us %.1f us\n", privateCa);
    std::printf("BENCH publish_full_store_tls_us %.1f us\n", full);
    std::printf("BENCH publish_one_anchor_tls_us %.1f us\n", oneAnchor);
    std::printf("BENCH private_ca_vs_full_store %.2f x\n", full > 0 ? privateCa / full : 0.0);
    return BenchCheck::exitCode();
}
