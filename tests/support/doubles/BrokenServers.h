#pragma once

#include "support/doubles/HttpDouble.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace Doubles {

// Servers that fail below the protocol, for the fault tests of the HTTP layer and the
// routines. All of them listen on 127.0.0.1 only.

// A port on 127.0.0.1 where nothing listens: a connection to it is refused. (Taken from a
// listener that is closed again at once; nothing else of the test binds it meanwhile.)
int refusingPort();

// Answers every request with a status line, headers and the first part of a body, then
// drops the connection while the rest is still announced: a response cut off mid-way.
// `contentType` is what the cut response claims to be.
class CutOffDouble final : public HttpDouble
{
public:
    explicit CutOffDouble(std::string contentType = "text/xml");
    ~CutOffDouble() override;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    std::string m_contentType;
};

// Answers 200 with a body of `contentType` that is not what it says (JSON cut short, HTML
// where JSON or XML is due).
class GarbageDouble final : public HttpDouble
{
public:
    GarbageDouble(std::string contentType, std::string body);
    ~GarbageDouble() override;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;

private:
    std::string m_contentType;
    std::string m_body;
};

// A web server that is not the service a setting points at: every request is answered 404
// with an HTML page, as any site answers a path it does not have.
class NotFoundDouble final : public HttpDouble
{
public:
    NotFoundDouble();
    ~NotFoundDouble() override;

protected:
    void handle(const httplib::Request &request, httplib::Response &response) override;
};

// HTTPS on 127.0.0.1 with a certificate made for this run and signed by itself, as a man in
// the middle or a service set up wrong would present. Every request that gets through is
// answered 200 with a well-formed XML-RPC success, so a client that trusted the certificate
// would carry on as if nothing were wrong; requestCount() says whether any got through.
class TlsDouble final
{
public:
    TlsDouble();
    ~TlsDouble();
    TlsDouble(const TlsDouble &) = delete;
    TlsDouble &operator=(const TlsDouble &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // https://127.0.0.1:<port>
    int requestCount() const { return m_requests.load(); }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic_int m_requests { 0 };
};

} // namespace Doubles
