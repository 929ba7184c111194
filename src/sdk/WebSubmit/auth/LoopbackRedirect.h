#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
class QTcpServer;

namespace Harbek::WebSubmit {

// Where the browser comes back at the end of a desktop authorisation: a small HTTP server
// on 127.0.0.1 and a port the system picks, waiting for one GET on one path. It lives on
// the thread that makes it and waits in an event loop of its own, so that thread needs no
// other event loop (a worker thread of the site settings dialog, a test's thread).
class LoopbackRedirect final
{
public:
    using Query = QMap<QString, QString>; // the redirect's query, decoded; the first of a name wins

    // What the browser shows once the redirect has arrived.
    struct Page
    {
        bool success = true;
        QString text;
        // False for a request that is not the awaited redirect (it does not carry this
        // authorisation's state: another program, a web page probing the port): it is
        // answered with the page and the wait goes on for the real one.
        bool ends = true;
    };

    // Listens at once; raises PostError when no loopback port can be opened.
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect &) = delete;
    LoopbackRedirect &operator=(const LoopbackRedirect &) = delete;

    // http://127.0.0.1:<port>/callback
    QUrl uri() const;

    // Waits for the browser's GET of uri()'s path, shows it `page(query)` and returns the
    // query. Other requests (a browser asks for /favicon.ico) get 404, a redirect whose page
    // says it does not end the wait gets that page, and the wait goes on.
    // Raises Helper::Cancelled as soon as the calling thread's stop token is stopped
    // (Helper::Cancellation), PostError when `timeout` passes first.
    Query wait(std::chrono::milliseconds timeout, const std::function<Page(const Query &)> &page);

private:
    // The loop is made first: it gives the thread the event dispatcher the server needs.
    std::unique_ptr<QEventLoop> m_loop;
    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
};

} // namespace Harbek::WebSubmit
