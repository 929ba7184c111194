#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QEventLoop;
class QTcpServer;

namespace Harbek::WebSubmit {

// Addresses the operator pastes in place of the browser's return. On a server without a
// desktop the consent happens in a browser on another machine, whose redirect to this
// machine's loopback port never arrives; the address it ended on (its address bar, or the
// error page it shows) carries the same query, and pasting it here ends the wait as the
// redirect would have, after the same checks. Shared by the thread that reads what is
// pasted (standard input) and the waiting one; paste() is thread-safe.
class PastedRedirects final
{
public:
    // `refused` hears, on the waiting thread, why a pasted address did not end the wait (it
    // is not this authorisation's, or holds no query at all); the wait goes on.
    explicit PastedRedirects(std::function<void(const QString &why)> refused = {});

    // A whole address (http://127.0.0.1:<port>/callback?code=…&state=…) or its query alone.
    // Taken by the wait that runs, or by the next one to begin.
    void paste(const QString &address);

    // The query of a pasted text: what follows its '?' (or the whole text when it has none
    // and looks like a query), its fragment left out; empty when there is none.
    static QByteArray queryOf(const QString &address);

private:
    friend class LoopbackRedirect;
    std::mutex m_mutex;
    QStringList m_pending;
    std::function<void()> m_wake; // set while a wait runs; called with m_mutex held
    std::function<void(const QString &)> m_refused;
};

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
    // An address pasted into `pasted` (when given) is taken as such a GET of the callback:
    // `page` judges it the same way, and only one it says ends the wait ends it.
    // Raises Helper::Cancelled as soon as the calling thread's stop token is stopped
    // (Helper::Cancellation), PostError when `timeout` passes first.
    Query wait(std::chrono::milliseconds timeout, const std::function<Page(const Query &)> &page,
        PastedRedirects *pasted = nullptr);

private:
    // The loop is made first: it gives the thread the event dispatcher the server needs.
    std::unique_ptr<QEventLoop> m_loop;
    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
};

} // namespace Harbek::WebSubmit
