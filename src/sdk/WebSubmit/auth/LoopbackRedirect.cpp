#include "sdk/WebSubmit/auth/LoopbackRedirect.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/auth/OAuthSupport.h"
#include "sdk/WebSubmit/http/PostError.h"

#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <optional>
#include <stop_token>

namespace Harbek::WebSubmit {

namespace {

const QString CallbackPath = QStringLiteral("/callback");
constexpr qsizetype MaxRequestBytes = 16 * 1024;

QByteArray pageHtml(const LoopbackRedirect::Page &page)
{
    const QString title = page.success ? QStringLiteral("授权已完成") : QStringLiteral("授权没有完成");
    // The two-argument arg() fills both places in one pass, so a "%1" inside the page text stays
    // as it is. Both texts are escaped because the page text may quote what came in with the
    // request.
    return QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                          "<title>Postloom %1</title></head><body style=\"font-family:sans-serif;margin:3em\">"
                          "<h2>%1</h2><p>%2</p><p>现在可以关闭此页面，回到 Postloom。</p></body></html>")
        .arg(title.toHtmlEscaped(), page.text.toHtmlEscaped())
        .toUtf8();
}

void respond(
    QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    // The body is already UTF-8 here, so this counts bytes, as HTTP requires, and not characters.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    // On loopback this returns at once; the close then sends everything before its FIN.
    socket->waitForBytesWritten(2000);
    socket->disconnectFromHost();
}

LoopbackRedirect::Query queryFrom(const QByteArray &encoded)
{
    LoopbackRedirect::Query query;
    for (const auto &[name, value] : OAuthSupport::parseForm(encoded)) {
        if (!query.contains(name))
            query.insert(name, value);
    }
    return query;
}

} // namespace

PastedRedirects::PastedRedirects(std::function<void(const QString &why)> refused)
    : m_refused(std::move(refused))
{ }

void PastedRedirects::paste(const QString &address)
{
    std::lock_guard lock(m_mutex);
    m_pending.append(address);
    if (m_wake)
        m_wake();
}

QByteArray PastedRedirects::queryOf(const QString &address)
{
    QString text = address.trimmed();
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0)
        text.truncate(hash);
    if (const qsizetype mark = text.indexOf(QLatin1Char('?')); mark >= 0)
        return text.mid(mark + 1).toUtf8();
    if (text.contains(QLatin1Char('=')) && !text.contains(QStringLiteral("://")))
        return text.toUtf8();
    return QByteArray();
}

LoopbackRedirect::LoopbackRedirect()
    : m_loop(std::make_unique<QEventLoop>())
    , m_server(std::make_unique<QTcpServer>())
{
    // Port 0 lets the system choose a free port, so the real number is known only after listen()
    // succeeds.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw PostError(
            QStringLiteral("无法在本机回环地址上打开端口来接收浏览器的授权回应：%1").arg(m_server->errorString()));
    m_port = m_server->serverPort();
}

LoopbackRedirect::~LoopbackRedirect() = default;

QUrl LoopbackRedirect::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The literal address matches the IPv4 socket opened above; the name "localhost" could resolve
    // to ::1, where nothing listens.
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(CallbackPath);
    return url;
}

LoopbackRedirect::Query LoopbackRedirect::wait(
    std::chrono::milliseconds timeout, const std::function<Page(const Query &)> &page, PastedRedirects *pasted)
{
    if (Helper::Cancellation::stopRequested())
        throw Helper::Cancelled();

    std::optional<Query> received;
    bool timedOut = false;
    std::atomic_bool stopped = false;
    QHash<QTcpSocket *, QByteArray> buffers;
    QObject context; // ends every connection made below when the wait ends

    const auto handle = [&](QTcpSocket *socket) {
        if (received || socket->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray &buffer = buffers[socket];
        buffer += socket->read(MaxRequestBytes + 1 - buffer.size());
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer.size() > MaxRequestBytes) {
                buffers.remove(socket);
                respond(socket, 431, "Request Header Fields Too Large", "text/plain", "too large");
            }
            return;
        }
        // One request per connection: its buffer goes now, before another socket can be
        // made at the same address and inherit it.
        const QByteArray head = buffer.left(headEnd);
        buffers.remove(socket);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() != 3 || requestLine[0] != "GET") {
            respond(socket, 405, "Method Not Allowed", "text/plain", "GET only");
            return;
        }
        const QByteArray &target = requestLine[1];
        const qsizetype mark = target.indexOf('?');
        const QByteArray path = mark < 0 ? target : target.left(mark);
        if (path != CallbackPath.toLatin1()) {
            respond(socket, 404, "Not Found", "text/plain", "not found");
            return;
        }
        Query query = queryFrom(mark < 0 ? QByteArray() : target.mid(mark + 1));
        const Page shown = page(query);
        respond(socket, shown.ends ? 200 : 400, shown.ends ? "OK" : "Bad Request", "text/html; charset=utf-8",
            pageHtml(shown));
        if (!shown.ends)
            return; // not the awaited redirect: keep waiting until the timeout
        received = std::move(query);
        m_loop->quit();
    };
    const auto accept = [&] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, &context, [&handle, socket] { handle(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->bytesAvailable() > 0)
                handle(socket);
        }
    };
    QObject::connect(m_server.get(), &QTcpServer::newConnection, &context, accept);

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [&] {
        timedOut = true;
        m_loop->quit();
    });
    timer.start(timeout);

    const auto judgePasted = [&](const QString &address, const QByteArray &encoded) -> Page {
        if (encoded.isEmpty())
            return { false, QStringLiteral("这不是授权结束时浏览器地址栏中的地址（其中没有“?”后的参数）。"), false };
        // The consent page's own address carries this authorisation's state too: taken for
        // the return, it would end the wait without a code.
        const QUrl url(address.trimmed());
        const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
        if (web && url.path() != CallbackPath)
            return { false,
                QStringLiteral("这是 %1 的地址，不是授权结束后浏览器打开的 %2 地址。")
                    .arg(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(), uri().toString()),
                false };
        return page(queryFrom(encoded));
    };
    // What was pasted, judged as the browser's return is; runs on this thread.
    const auto takePasted = [&] {
        QStringList addresses;
        {
            std::lock_guard lock(pasted->m_mutex);
            addresses.swap(pasted->m_pending);
        }
        for (const QString &address : std::as_const(addresses)) {
            if (received)
                return;
            const QByteArray encoded = PastedRedirects::queryOf(address);
            const Page shown = judgePasted(address, encoded);
            if (shown.ends) {
                received = queryFrom(encoded);
                m_loop->quit();
            } else if (pasted->m_refused) {
                pasted->m_refused(shown.text);
            }
        }
    };
    // Ends the pasting's way into this wait before `context`, which it posts to, goes.
    struct PasteLink
    {
        PastedRedirects *pasted;
        ~PasteLink()
        {
            if (pasted) {
                std::lock_guard lock(pasted->m_mutex);
                pasted->m_wake = nullptr;
            }
        }
    } pasteLink { pasted };
    if (pasted) {
        std::lock_guard lock(pasted->m_mutex);
        // Runs on the pasting thread: a queued call to `context` brings it here.
        pasted->m_wake
            = [&context, &takePasted] { QMetaObject::invokeMethod(&context, takePasted, Qt::QueuedConnection); };
    }

    QEventLoop *loop = m_loop.get();
    // Runs on the stopping thread: a queued call is the one safe way into this loop.
    const std::stop_callback onStop(Helper::Cancellation::current(), [&stopped, loop] {
        stopped = true;
        QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    accept(); // connections that came in before the wait began
    if (pasted)
        takePasted(); // and addresses pasted before it
    if (!received && !stopped)
        m_loop->exec();

    if (received)
        return *received;
    if (stopped)
        throw Helper::Cancelled();
    if (timedOut)
        throw PostError(QStringLiteral("等待浏览器中的授权超时（%1 分钟），已放弃")
                            .arg(std::chrono::duration_cast<std::chrono::minutes>(timeout).count()));
    throw PostError(QStringLiteral("等待浏览器中的授权时意外中断"));
}

} // namespace Harbek::WebSubmit
