// The test doubles' server stops at once: a connection a client keeps alive and idle (none
// sent yet, or after one or several answers on it) is closed by the stop, however long the
// keep-alive time, and the stop ends while the client still holds it open. A request the
// server is answering when the stop comes is answered whole, and its connection closed then.

#include "support/doubles/IdleClosingServer.h"
#include "support/TestRegistry.h"
#include "support/doubles/FreshPort.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>
#include <utility>

namespace {

// The server under test on 127.0.0.1, listening on a thread of its own. It keeps an idle
// connection an hour, so that a stop that waited for the keep-alive to run out would not end
// within the test; `listenEnded` turns true once the stop has ended every connection's work.
struct RunningServer
{
    Doubles::IdleClosingServer server;
    std::thread listening;
    std::atomic_bool listenEnded = false;
    std::atomic_int slowEntered = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedSet = false;
    int port = 0;

    RunningServer()
    {
        server.set_keep_alive_timeout(3600);
        server.set_keep_alive_max_count(100);
        server.Get("/ok",
            [](const httplib::Request &, httplib::Response &response) { response.set_content("ok", "text/plain"); });
        // Answers once the test lets it.
        server.Get("/slow", [this](const httplib::Request &, httplib::Response &response) {
            ++slowEntered;
            released.wait();
            response.set_content("slow answer", "text/plain");
        });
        port = Doubles::bindFreshPort(server);
        listening = std::thread([this] {
            server.listen_after_bind();
            listenEnded = true;
        });
        while (!server.is_running() && !listenEnded)
            std::this_thread::yield();
    }
    ~RunningServer()
    {
        letSlowAnswer();
        server.shutDown();
        listening.join();
    }
    void letSlowAnswer()
    {
        if (!std::exchange(releasedSet, true))
            release.set_value();
    }
};

// The length of the whole response (headers, then Content-Length bytes) at the front of
// `buffer`; 0 while it has not all arrived.
qsizetype responseLength(const QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    const QByteArray head = buffer.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    if (at < 0)
        return 0;
    const qsizetype lineEnd = head.indexOf("\r\n", at);
    const qsizetype length = head.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
    return buffer.size() < end + 4 + length ? 0 : end + 4 + length;
}

// Reads what `client` has into `buffer`; true once a whole response is there. (Asked again and
// again by QTRY_VERIFY, so it takes nothing off the buffer.)
bool responseArrived(QTcpSocket &client, QByteArray &buffer)
{
    buffer += client.readAll();
    return responseLength(buffer) > 0;
}

QByteArray takeResponse(QByteArray &buffer)
{
    const qsizetype length = responseLength(buffer);
    const QByteArray response = buffer.left(length);
    buffer.remove(0, length);
    return response;
}

QByteArray request(const char *path)
{
    return QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

class IdleClosingServerTest final : public QObject
{
    Q_OBJECT

private slots:
    void stopClosesIdleConnections_data()
    {
        QTest::addColumn<int>("requests"); // answered on the connection before it goes idle
        QTest::newRow("connected, nothing sent") << 0;
        QTest::newRow("idle after one answer") << 1;
        QTest::newRow("idle after three answers on it") << 3;
    }
    void stopClosesIdleConnections()
    {
        QFETCH(int, requests);
        RunningServer running;
        // Declared after the server, so that it goes first: should the stop hang, the closed
        // client lets it end.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(running.port));
        QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
        QByteArray buffer;
        for (int i = 0; i < requests; ++i) {
            client.write(request("/ok"));
            QTRY_VERIFY(responseArrived(client, buffer));
            const QByteArray answer = takeResponse(buffer);
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
            QVERIFY(answer.endsWith("\r\n\r\nok"));
            QCOMPARE(client.state(), QAbstractSocket::ConnectedState); // kept alive for the next
        }
        QTRY_COMPARE(running.server.openConnections(), 1);

        running.server.shutDown();
        QTRY_VERIFY(running.listenEnded.load());
        QCOMPARE(running.server.openConnections(), 0);
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState); // the server closed it
        QVERIFY(buffer.isEmpty());
    }

    void stopLetsTheRequestUnderwayFinish()
    {
        RunningServer running;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(running.port));
        QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
        client.write(request("/slow"));
        QTRY_COMPARE(running.slowEntered.load(), 1);

        running.server.shutDown();
        QVERIFY(!running.listenEnded); // the answer is still being made
        running.letSlowAnswer();
        QByteArray buffer;
        QTRY_VERIFY(responseArrived(client, buffer));
        const QByteArray answer = takeResponse(buffer);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.endsWith("\r\n\r\nslow answer"));
        QTRY_VERIFY(running.listenEnded.load());
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    }
};

POSTLOOM_TEST(IdleClosingServerTest)
#include "IdleClosingServerTest.moc"
