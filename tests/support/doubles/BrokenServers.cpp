/*
 * Each double fails at a different depth: a port without a listener, a body that stops halfway, a
 * complete answer with the caller's chosen content, a 404 page, or a self-signed certificate. The
 * plain HTTP ones only supply handle() and stop their server on destruction. TlsDouble runs its
 * own server instead: it makes the certificate, binds the port, then listens on a thread that its
 * destructor stops and joins.
 */
#include "support/doubles/BrokenServers.h"

#include "support/doubles/FreshPort.h"

#include <QHostAddress>
#include <QTcpServer>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace Doubles {

int refusingPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port, which serverPort() then reports; it has to be
    // read before close().
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test double: no free port on 127.0.0.1");
    const int port = probe.serverPort();
    probe.close();
    return port;
}

CutOffDouble::CutOffDouble(std::string contentType)
    : m_contentType(std::move(contentType))
{ }

CutOffDouble::~CutOffDouble()
{
    // handle() is virtual and reads m_contentType, so the server has to stop before this part of
    // the object is destroyed.
    stop();
}

void CutOffDouble::handle(const httplib::Request &, httplib::Response &response)
{
    // Static because the content provider runs after handle() has returned, when a local string
    // would be gone.
    static const std::string body = "<?xml version=\"1.0\"?><methodResponse><params><param><value><string>"
        + std::string(4000, 'x') + "</string></value></param></params></methodResponse>";
    // The full size is announced but only half is sent: of 4118 bytes the first call, at offset 0,
    // writes 2059, and the next call sees offset 2059 and returns false, which ends the
    // connection.
    response.set_content_provider(body.size(), m_contentType, [](size_t offset, size_t, httplib::DataSink &sink) {
        if (offset > 0)
            return false; // the rest never comes: the server drops the connection
        sink.write(body.data(), body.size() / 2);
        return true;
    });
}

GarbageDouble::GarbageDouble(std::string contentType, std::string body)
    : m_contentType(std::move(contentType))
    , m_body(std::move(body))
{ }

GarbageDouble::~GarbageDouble()
{
    stop();
}

void GarbageDouble::handle(const httplib::Request &, httplib::Response &response)
{
    response.status = 200;
    response.set_content(m_body, m_contentType);
}

NotFoundDouble::NotFoundDouble() = default;

NotFoundDouble::~NotFoundDouble()
{
    stop();
}

void NotFoundDouble::handle(const httplib::Request &, httplib::Response &response)
{
    response.status = 404;
    response.set_content("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>",
        "text/html; charset=utf-8");
}

namespace {

struct KeyAndCertificate
{
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;

    // Runs also when makeSelfSigned throws halfway; both free functions accept null.
    ~KeyAndCertificate()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// An EC P-256 key and a certificate for 127.0.0.1 (common name and address), valid from a
// minute ago for a day, signed with that same key.
void makeSelfSigned(KeyAndCertificate &out)
{
    out.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    out.certificate = X509_new();
    if (!out.key || !out.certificate)
        throw std::runtime_error("test double: cannot make a key");
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(out.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(out.certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(out.certificate), 24 * 3600);
    X509_set_pubkey(out.certificate, out.key);
    X509_NAME *name = X509_get_subject_name(out.certificate);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same in a self-signed certificate. The name is copied here, so
    // the common name must already be in it.
    X509_set_issuer_name(out.certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, out.certificate, out.certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(out.certificate, san, -1);
        X509_EXTENSION_free(san);
    }
    // The signature covers the fields and extensions set above, so signing comes last.
    if (X509_sign(out.certificate, out.key, EVP_sha256()) == 0)
        throw std::runtime_error("test double: cannot sign the certificate");
}

} // namespace

TlsDouble::TlsDouble()
{
    KeyAndCertificate made;
    makeSelfSigned(made);
    // The server context takes its own references to both.
    m_server = std::make_unique<httplib::SSLServer>(made.certificate, made.key);
    if (!m_server->is_valid())
        throw std::runtime_error("test double: the TLS server did not start");
    auto answer = [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        response.set_content("<?xml version=\"1.0\"?><methodResponse><params><param><value><string>1</string>"
                             "</value></param></params></methodResponse>",
            "text/xml");
    };
    m_server->Get(".*", answer);
    m_server->Post(".*", answer);
    m_port = bindFreshPort(*m_server);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The port is already bound, so m_port is final; this holds the constructor until the
    // listening thread runs, for ten seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

TlsDouble::~TlsDouble()
{
    // Stopping makes listen_after_bind return, which lets the join finish; destroying a thread
    // that is still joinable would terminate the program.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TlsDouble::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

} // namespace Doubles
