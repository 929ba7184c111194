#include "support/doubles/PrivateCaTls.h"

#include "support/doubles/FreshPort.h"

#include <httplib.h>

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace Doubles {

namespace {

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("test authority: bad extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509 *newCertificate(EVP_PKEY *key, const char *commonName, long serial)
{
    X509 *certificate = X509_new();
    if (!certificate)
        throw std::runtime_error("test authority: cannot make a certificate");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return certificate;
}

} // namespace

struct TestAuthority::Impl
{
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    ~Impl()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

TestAuthority::TestAuthority(const QString &name)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!m_impl->key)
        throw std::runtime_error("test authority: cannot make a key");
    const QByteArray cn = name.toUtf8();
    m_impl->certificate = newCertificate(m_impl->key, cn.constData(), 1);
    X509_set_issuer_name(m_impl->certificate, X509_get_subject_name(m_impl->certificate));
    addExtension(m_impl->certificate, m_impl->certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_impl->certificate, m_impl->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(m_impl->certificate, m_impl->certificate, NID_subject_key_identifier, "hash");
    if (X509_sign(m_impl->certificate, m_impl->key, EVP_sha256()) == 0)
        throw std::runtime_error("test authority: cannot sign");
}

TestAuthority::~TestAuthority() = default;

QByteArray TestAuthority::certificatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_impl->certificate);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    return pem;
}

bool TestAuthority::writeCertificate(const QString &path) const
{
    QFile file(path);
    const QByteArray pem = certificatePem();
    return file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size();
}

TlsFront::TlsFront(const TestAuthority &authority, int backendPort)
    : m_backendPort(backendPort)
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key)
        throw std::runtime_error("test front: cannot make a key");
    X509 *certificate = newCertificate(key, "127.0.0.1", 2);
    X509_set_issuer_name(certificate, X509_get_subject_name(authority.impl().certificate));
    addExtension(certificate, authority.impl().certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate, authority.impl().certificate, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, authority.impl().certificate, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(certificate, authority.impl().key, EVP_sha256()) == 0)
        throw std::runtime_error("test front: cannot sign");
    // The server context takes its own references to both.
    m_server = std::make_unique<httplib::SSLServer>(certificate, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!m_server->is_valid())
        throw std::runtime_error("test front: the TLS server did not start");

    auto pass = [this](const httplib::Request &request, httplib::Response &response) {
        ++m_requests;
        httplib::Client backend("127.0.0.1", m_backendPort);
        httplib::Headers headers;
        for (const auto &[name, value] : request.headers) {
            // What describes this hop's connection stays with it.
            // The answer comes back decoded: no encoding is asked for on the way.
            if (name == "Host" || name == "Content-Length" || name == "Connection" || name == "Accept-Encoding"
                || name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
                continue;
            headers.emplace(name, value);
        }
        httplib::Request out;
        out.method = request.method;
        out.path = request.target;
        out.headers = headers;
        out.body = request.body;
        httplib::Result result = backend.send(out);
        if (!result) {
            response.status = 502;
            return;
        }
        response.status = result->status;
        for (const auto &[name, value] : result->headers) {
            if (name == "Content-Length" || name == "Connection" || name == "Keep-Alive" || name == "Content-Encoding")
                continue;
            response.headers.emplace(name, value);
        }
        response.body = result->body;
    };
    m_server->Get(".*", pass);
    m_server->Post(".*", pass);
    m_server->Put(".*", pass);
    m_server->Delete(".*", pass);
    m_port = bindFreshPort(*m_server);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

TlsFront::~TlsFront()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TlsFront::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

} // namespace Doubles
