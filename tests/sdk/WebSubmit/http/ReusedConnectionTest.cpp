// A request that can create something leaves this machine once. The server here keeps
// connections alive and, once, closes one after the double behind it has handled a request
// and before any byte of the answer leaves, as a kept-alive connection closed at the wrong
// moment does. On a connection that carried a request before, libcurl takes that for a
// connection that died while idle and sends the request again on a new one: harmless for a
// read, a second post for a publishing request.

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/KeepAliveFront.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

using namespace Harbek::WebSubmit;
using Doubles::EchoDouble;
using Doubles::KeepAliveFront;

class ReusedConnectionTest final : public QObject
{
    Q_OBJECT

private slots:
    void requestThatCanCreateLeavesOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("creates");
        QTest::addColumn<int>("arrivals"); // how often the double behind the front got it
        // The read shows the front does make libcurl send again; every other method must not.
        QTest::newRow("GET, a read: sent again") << QByteArray("GET") << false << 2;
        QTest::newRow("POST, the publishing request") << QByteArray("POST") << true << 1;
        QTest::newRow("POST, a login") << QByteArray("POST") << false << 1;
        QTest::newRow("PUT") << QByteArray("PUT") << false << 1;
        QTest::newRow("DELETE") << QByteArray("DELETE") << false << 1;
    }
    void requestThatCanCreateLeavesOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, creates);
        QFETCH(int, arrivals);
        TempDataFolder folder(false);
        EchoDouble echo;
        KeepAliveFront front(echo.port());
        std::atomic_bool lost = false;
        front.setLoseReply(
            [&lost](const KeepAliveFront::Seen &seen) { return seen.target == "/lose" && !lost.exchange(true); });

        std::optional<HttpResponse> answer;
        QString error;
        HttpJournal journal;
        Doubles::runOnThread([&] {
            // A read first, so that a kept-alive connection is there to be used again.
            HttpRequest read;
            read.url = QUrl(front.baseUrl() + QStringLiteral("/read"));
            HttpClient::send(read);
            HttpClient::resetJournal();
            HttpRequest request;
            request.method = method;
            request.url = QUrl(front.baseUrl() + QStringLiteral("/lose"));
            request.creates = creates;
            if (method == "POST" || method == "PUT") {
                request.contentType = QByteArrayLiteral("application/json");
                request.body = QByteArrayLiteral("{\"title\":\"一篇\"}");
            }
            try {
                answer = HttpClient::send(request);
            } catch (const HttpError &e) {
                error = e.message();
            }
            journal = HttpClient::journal();
        });

        const QList<KeepAliveFront::Seen> seen = front.seen();
        QVERIFY(lost);
        QCOMPARE(seen.size(), 1 + arrivals);
        QCOMPARE(seen[0].target, QByteArray("/read"));
        QCOMPARE(echo.requestCount(), 1 + arrivals);
        for (qsizetype i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i].method, method);
        if (arrivals == 2) {
            // The read went on the connection the first read left, lost its answer there, and
            // was sent again on a new connection, which answered.
            QCOMPARE(seen[1].connection, seen[0].connection);
            QCOMPARE(seen[1].onConnection, 2);
            QVERIFY(seen[2].connection != seen[1].connection);
            QVERIFY2(answer.has_value(), qPrintable(error));
            QCOMPARE(answer->status, 200);
            return;
        }
        // On a connection of its own, so a lost answer is an error, never a second request.
        QCOMPARE(seen[1].onConnection, 1);
        QVERIFY(seen[1].connection != seen[0].connection);
        QVERIFY(seen[1].lost);
        QVERIFY(!answer.has_value());
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1")), qPrintable(error));
        QCOMPARE(journal.delivered, 1);
        QCOMPARE(journal.deliveredPublishing, creates ? 1 : 0);
    }

    // Reads keep using the connection that is there; a publishing request takes its own, and
    // the read after it goes on on the readers' connection.
    void readsKeepTheirConnection()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        KeepAliveFront front(echo.port());
        Doubles::runOnThread([&] {
            HttpRequest read;
            read.url = QUrl(front.baseUrl() + QStringLiteral("/read"));
            HttpClient::send(read);
            HttpClient::send(read);
            HttpRequest publish;
            publish.method = QByteArrayLiteral("POST");
            publish.url = QUrl(front.baseUrl() + QStringLiteral("/publish"));
            publish.contentType = QByteArrayLiteral("application/json");
            publish.body = QByteArrayLiteral("{}");
            publish.creates = true;
            HttpClient::send(publish);
            HttpClient::send(read);
        });
        const QList<KeepAliveFront::Seen> seen = front.seen();
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[1].connection, seen[0].connection);
        QCOMPARE(seen[2].onConnection, 1);
        QVERIFY(seen[2].connection != seen[0].connection);
        QCOMPARE(seen[3].connection, seen[0].connection);
        QCOMPARE(seen[3].onConnection, 3);
    }

    // A connection that served a publishing request is closed after it, not left idle in the
    // cache, one more for each post, holding the service's connections while the client lives.
    void publishingRequestsLeaveNoIdleConnections()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        KeepAliveFront front(echo.port());
        std::promise<void> posted;
        Doubles::WorkerRun run([&] {
            for (int post = 0; post < 3; ++post) {
                HttpRequest publish;
                publish.method = QByteArrayLiteral("POST");
                publish.url = QUrl(front.baseUrl() + QStringLiteral("/publish"));
                publish.contentType = QByteArrayLiteral("application/json");
                publish.body = QByteArrayLiteral("{}");
                publish.creates = true;
                HttpClient::send(publish);
            }
            posted.set_value();
            // The thread, and its connection cache, live on until the test stops it.
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            stopped.wait(lock, Harbek::Helper::Cancellation::current(), [] { return false; });
        });
        QVERIFY(posted.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QCOMPARE(front.count("POST"), 3);
        QTRY_COMPARE_WITH_TIMEOUT(front.openConnections(), 0, 5000);
        run.requestStop();
        QVERIFY(run.waitFinished(std::chrono::seconds(10)));
    }
};

POSTLOOM_TEST(ReusedConnectionTest)
#include "ReusedConnectionTest.moc"
