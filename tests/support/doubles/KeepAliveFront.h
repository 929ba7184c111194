#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Doubles {

// A keep-alive HTTP/1.1 server in front of another double: it takes each request on a
// connection it keeps open between requests, passes it on to the double behind it, and
// answers with what that double answered. It can instead close the connection after the
// double has done its work and before a single byte of the answer leaves, the way a server
// does that closes a kept-alive connection (a restart, an idle limit) just as a request
// arrives on it. A client that meets this on a connection it had used before cannot tell it
// from a connection that died while idle: libcurl then sends the request again on a new
// connection by itself, and a post the double stored is stored twice.
//
// Listens on 127.0.0.1 (a port no earlier double of the process had); one thread per
// connection, with blocking Qt sockets. Request bodies must come with a Content-Length.
class KeepAliveFront final
{
public:
    // One request as it reached the front.
    struct Seen
    {
        QByteArray method;
        QByteArray target;
        int connection = 0; // the connection it came on, numbered from 1 in order of arrival
        int onConnection = 0; // 1 for the first request of its connection, 2 for the next …
        bool lost = false; // its answer was dropped and the connection closed
    };
    // Asked after the double behind has answered `seen`: true drops the answer and closes
    // the connection. Runs on the connection's thread, one call at a time, without the
    // front's lock held, so it may look at the double behind.
    using LoseReply = std::function<bool(const Seen &seen)>;

    explicit KeepAliveFront(int backendPort);
    ~KeepAliveFront();
    KeepAliveFront(const KeepAliveFront &) = delete;
    KeepAliveFront &operator=(const KeepAliveFront &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:<port>

    void setLoseReply(LoseReply loseReply);
    QList<Seen> seen() const;
    // How many of the requests seen had `method`.
    int count(const QByteArray &method) const;
    // How many connections are open (the client has not closed them yet).
    int openConnections() const { return m_open.load(); }

private:
    const int m_backendPort;
    int m_port = 0;
    std::atomic_bool m_stopping { false };
    std::thread m_accept;
    mutable std::mutex m_mutex;
    std::mutex m_loseMutex; // one call of m_loseReply at a time
    std::list<std::thread> m_connections;
    int m_connectionCount = 0;
    std::atomic_int m_open { 0 };
    LoseReply m_loseReply;
    QList<Seen> m_seen;

    void accepted(qintptr descriptor);
    void serve(qintptr descriptor, int connection);
};

} // namespace Doubles
