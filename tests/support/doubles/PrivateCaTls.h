#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace Doubles {

// A certificate authority of the test's own, made for this run: an EC P-256 key and a
// self-signed CA certificate (basicConstraints CA:TRUE, keyCertSign). No system trusts it.
class TestAuthority final
{
public:
    explicit TestAuthority(const QString &name);
    ~TestAuthority();
    TestAuthority(const TestAuthority &) = delete;
    TestAuthority &operator=(const TestAuthority &) = delete;

    // The CA certificate, PEM.
    QByteArray certificatePem() const;
    // Writes certificatePem() to `path`; false when it cannot.
    bool writeCertificate(const QString &path) const;

    struct Impl;
    const Impl &impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// HTTPS on 127.0.0.1 in front of a plain service double: the server certificate (for
// 127.0.0.1 and localhost) is signed by `authority`, and every request that gets through
// the handshake is passed on to http://127.0.0.1:<backendPort> as it came, its answer
// passed back; requestCount() says how many got through.
class TlsFront final
{
public:
    TlsFront(const TestAuthority &authority, int backendPort);
    ~TlsFront();
    TlsFront(const TlsFront &) = delete;
    TlsFront &operator=(const TlsFront &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // https://127.0.0.1:<port>
    int requestCount() const { return m_requests.load(); }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    int m_backendPort = 0;
    std::atomic_int m_requests { 0 };
};

} // namespace Doubles
