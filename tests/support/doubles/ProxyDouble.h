#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Doubles {

// A small real proxy on 127.0.0.1 and a fresh port, for the requests of an account that
// leaves through a proxy. It speaks one protocol:
// - Http: CONNECT tunnels (RFC 9110 §9.3.6) and plain-http forwarding (an absolute-form
//   request line, passed on in origin form with `Connection: close`), credentials by
//   Proxy-Authorization: Basic, a 407 with Proxy-Authenticate when they are missing or wrong;
// - Socks5: RFC 1928 CONNECT with IPv4, IPv6 or a domain name (resolved here, as the
//   client asked), without authentication or with RFC 1929 user and password, which it then
//   requires (a wrong pair is answered with status 1 and the connection closed).
// Every connection is recorded: the target asked for, whether it came as a name, the
// credentials offered, and the first bytes the client sent the service through it (a plain
// http request there shows whose request it was). It stops by itself when it goes out of
// scope; a connection is held at most a minute.
class ProxyDouble final
{
public:
    enum class Protocol { Http, Socks5 };

    struct Connection
    {
        QByteArray method; // CONNECT, GET, POST … (Http); SOCKS for Socks5
        QString targetHost; // as the client named it
        int targetPort = 0;
        bool targetByName = false; // Socks5: sent as a domain name (ATYP 3), not an address
        QString user; // offered; empty when none
        QString password;
        bool admitted = false; // credentials accepted (or none required) and target reached
        QByteArray firstBytes; // the start of what reached the service through it (up to 4 KiB)
    };

    // `user` non-empty: every client must present this user and password.
    explicit ProxyDouble(Protocol protocol, QString user = QString(), QString password = QString());
    ~ProxyDouble();
    ProxyDouble(const ProxyDouble &) = delete;
    ProxyDouble &operator=(const ProxyDouble &) = delete;

    int port() const { return m_port; }
    // From now on every connection is accepted and read, and never answered (a proxy that
    // hangs): held until the double stops, at most a minute.
    void setSilent(bool silent) { m_silent = silent; }
    // The proxy's URL for an account: scheme://[user:password@]127.0.0.1:port, `scheme`
    // defaulting to http or socks5h by the protocol.
    QString url(const QString &scheme = QString()) const;
    QList<Connection> connections() const;
    // The connections that reached a service (credentials accepted, target connected).
    QList<Connection> admitted() const;

private:
    void acceptLoop();
    void serve(int client);
    void serveHttp(int client);
    void serveSocks(int client);
    void record(const Connection &connection, std::size_t index);
    std::size_t begin(const Connection &connection);
    void noteFirstBytes(std::size_t index, const QByteArray &bytes);
    // Passes bytes both ways until a side closes; `alreadyFromClient` (passed on by the caller)
    // opens the record of what reached the service.
    void relay(int client, int target, std::size_t index, QByteArray alreadyFromClient);

    const Protocol m_protocol;
    const QString m_user;
    const QString m_password;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = { -1, -1 };
    std::atomic_bool m_stopping { false };
    std::atomic_bool m_silent { false };
    mutable std::mutex m_mutex;
    QList<Connection> m_connections;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace Doubles
