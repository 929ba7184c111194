#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <optional>

using namespace Harbek::WebSubmit;
using Doubles::EchoDouble;
using Doubles::HttpDouble;

// Lets the two enums serve as column types for QTest::addColumn and QFETCH in failsCleanly. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Doubles::HttpDouble::Failure)
Q_DECLARE_METATYPE(Harbek::WebSubmit::HttpError::Kind)

namespace {

// The default body is not empty, so a plain post(url) still counts as a call with a body and needs
// its content type.
HttpRequest post(const QString &url, const QByteArray &body = QByteArrayLiteral("<x/>"))
{
    HttpRequest r;
    r.method = QByteArrayLiteral("POST");
    r.url = QUrl(url);
    r.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    r.body = body;
    return r;
}

// Sends on a thread of its own, as a post does.
HttpResponse sendOnThread(const HttpRequest &request)
{
    // Filled through a reference from the other thread, so runOnThread has to finish before this
    // returns. Callers also rely on an exception from send coming out of here.
    HttpResponse response;
    Doubles::runOnThread([&] { response = HttpClient::send(request); });
    return response;
}

// Returns void because QVERIFY leaves the function it stands in with a bare return.
void writeSitesIni(const TempDataFolder &folder, const QByteArray &text)
{
    QFile file(folder.file(QStringLiteral("sites.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out the buffered bytes, so it must come before readAgain; otherwise the next
    // load could find an empty or partial file.
    file.close();
    // A hand edit is seen within a second (handEditIsSeenWithinASecond); these cases want it at once.
    SiteConfig::readAgain();
}

} // namespace

class WebSubmitHttpTest final : public QObject
{
    Q_OBJECT

private slots:
    void sendsWhatTheRulesSay()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        const HttpResponse response = sendOnThread(post(echo.baseUrl() + QStringLiteral("/x?q=1"), "正文"));
        QCOMPARE(response.status, 200);
        // The double answers with the method, the target, a newline and the body it received, so
        // this one comparison covers the query string and the UTF-8 bytes.
        QCOMPARE(response.body, QByteArray("POST /x?q=1\n") + QStringLiteral("正文").toUtf8());
        QCOMPARE(response.header("content-type"), QByteArray("text/plain"));
        const auto seen = echo.requests();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].header("User-Agent"), QByteArray("Postloom/" POSTLOOM_VERSION));
        QCOMPARE(seen[0].header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QVERIFY(seen[0].header("Expect").isEmpty());

        // A body without a content type is a mistake in the calling code, so it raises
        // std::logic_error instead of an HttpError.
        HttpRequest untyped = post(echo.baseUrl());
        untyped.contentType.clear();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, HttpClient::send(untyped));
    }

    void returnsServerErrorsAsStatuses()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        // An error status is still an answer: send returns it with its body and does not throw.
        echo.setFailure(HttpDouble::Failure::Http500);
        const HttpResponse response = sendOnThread(post(echo.baseUrl()));
        QCOMPARE(response.status, 500);
        QVERIFY(response.body.contains("Internal Server Error"));
    }

    void failsCleanly_data()
    {
        QTest::addColumn<HttpDouble::Failure>("failure");
        QTest::addColumn<HttpError::Kind>("kind");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("timeoutMs");
        // Five redirects are followed, so the double sees the first request plus five more, 6 in
        // total, before the call gives up.
        QTest::newRow("redirect loop") << HttpDouble::Failure::RedirectLoop << HttpError::Kind::TooManyRedirects << 6
                                       << 0;
        // The double compresses what it sends: the cap holds for the decoded size.
        QTest::newRow("oversized, announced") << HttpDouble::Failure::Oversized << HttpError::Kind::TooLarge << 1 << 0;
        // A chunked answer announces no length, so its size only shows while the body arrives.
        QTest::newRow("oversized, chunked")
            << HttpDouble::Failure::OversizedChunked << HttpError::Kind::TooLarge << 1 << 0;
        // The stalling double never answers.
        QTest::newRow("timeout") << HttpDouble::Failure::Stall << HttpError::Kind::Timeout << 1 << 300;
    }
    void failsCleanly()
    {
        QFETCH(HttpDouble::Failure, failure);
        QFETCH(HttpError::Kind, kind);
        QFETCH(int, requests);
        QFETCH(int, timeoutMs);
        TempDataFolder folder(false);
        EchoDouble echo;
        echo.setFailure(failure);
        HttpRequest request = post(echo.baseUrl() + QStringLiteral("/api"));
        // Zero keeps the request's own default timeout; only the stall row shortens it, to 300 ms.
        if (timeoutMs > 0)
            request.totalTimeout = std::chrono::milliseconds(timeoutMs);
        // Stays empty if send returns normally, which the first check below reports as a failure.
        // Catching inside the worker keeps both the kind and the message for the checks.
        std::optional<HttpError::Kind> raised;
        QString message;
        Doubles::runOnThread([&] {
            try {
                HttpClient::send(request);
            } catch (const HttpError &e) {
                raised = e.kind();
                message = e.message();
            }
        });
        QVERIFY(raised.has_value());
        QVERIFY2(*raised == kind, qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1")), qPrintable(message));
        // The count also shows that a failed call is not tried again: the oversized and timeout
        // rows allow one request.
        QCOMPARE(echo.requestCount(), requests);
    }

    void followsRedirectsKeepingTheCall()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        // Each hop counts down by one, so /hop/5 takes five redirects to reach /hop/0, just within
        // the limit. Method and body must survive them all, and the answer's url is the final
        // address, not the one asked for.
        const HttpResponse kept = sendOnThread(post(echo.baseUrl() + QStringLiteral("/hop/5"), "call"));
        QCOMPARE(kept.body, QByteArray("POST /hop/0\ncall"));
        QCOMPARE(kept.url, QUrl(echo.baseUrl() + QStringLiteral("/hop/0")));

        // See-other turns the POST into a GET and drops the body, so nothing follows the newline
        // in the echo.
        const HttpResponse seeOther = sendOnThread(post(echo.baseUrl() + QStringLiteral("/see-other"), "call"));
        QCOMPARE(seeOther.body, QByteArray("GET /hop/0\n"));

        // Six redirects are one more than the limit.
        QVERIFY_THROWS_EXCEPTION(HttpError, sendOnThread(post(echo.baseUrl() + QStringLiteral("/hop/6"))));
    }

    // A redirect to another scheme, host or port: no credential header goes along, and a
    // body is never sent again (the call is refused, the other origin receives nothing).
    void keepsCredentialsWithTheirOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("refused");
        // What decides is whether following the redirect would send a body to the other origin.
        // The 301 and 302 rows are refused too, rather than being turned into a GET.
        QTest::newRow("307 with a body") << 307 << QByteArray("POST") << true;
        QTest::newRow("308 with a body") << 308 << QByteArray("POST") << true;
        QTest::newRow("301 with a body") << 301 << QByteArray("POST") << true;
        QTest::newRow("302 with a body") << 302 << QByteArray("PUT") << true;
        // A 303 drops the body, so the call may go on although it began as a POST.
        QTest::newRow("303 becomes a plain GET") << 303 << QByteArray("POST") << false;
        QTest::newRow("307 without a body") << 307 << QByteArray("GET") << false;
    }
    void keepsCredentialsWithTheirOrigin()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(bool, refused);
        TempDataFolder folder(false);
        EchoDouble first;
        // Both doubles listen on this machine at the same time and so differ in port, which is
        // enough to make the second another origin.
        EchoDouble second;
        first.setAwayTarget(second.baseUrl() + QStringLiteral("/landing"));
        HttpRequest request = post(first.baseUrl() + QStringLiteral("/away/%1").arg(status),
            method == "GET" ? QByteArray() : QByteArray("{\"access_token\":\"secret\"}"));
        request.method = method;
        // The GET row has no body, so it goes without a content type as well.
        if (method == "GET")
            request.contentType.clear();
        // Four headers carry credentials and must be dropped on the way; Accept is the harmless
        // one that must still arrive, so dropping every header would fail the test.
        request.headers = { { "Cookie", "ljsession=v2:secret" }, { "Authorization", "Bearer secret" },
            { "api-key", "DEVTOKEY_secret" }, { "X-WSSE", "UsernameToken Username=\"a\"" },
            { "Accept", "application/json" } };
        QString message;
        try {
            const HttpResponse response = sendOnThread(request);
            QVERIFY(!refused);
            QCOMPARE(response.body, QByteArray("GET /landing\n"));
        } catch (const PostError &e) {
            message = e.message();
        }
        // Shows that the credential did go out to the first origin; without this, its absence at
        // the second would prove nothing.
        QCOMPARE(first.requests().at(0).header("api-key"), QByteArray("DEVTOKEY_secret"));
        if (refused) {
            QVERIFY2(message.contains(QStringLiteral("已拒绝")), qPrintable(message));
            QCOMPARE(second.requestCount(), 0);
            return;
        }
        // An empty message means that no PostError was caught, so the redirect was followed.
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(second.requestCount(), 1);
        const auto landed = second.requests().at(0);
        for (const char *secret : { "Cookie", "Authorization", "api-key", "X-WSSE" })
            QVERIFY2(landed.header(secret).isEmpty(), secret);
        QVERIFY(landed.body.isEmpty());
        QCOMPARE(landed.header("Accept"), QByteArray("application/json"));
    }

    // Whatever another site answers says nothing of a post: the publishing request is not
    // followed there, for any redirect status; to its own service it is.
    void publishingRequestStaysWithItsService_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("303 to another site") << 303 << false;
        QTest::newRow("307 to another site") << 307 << false;
        QTest::newRow("302 to another site") << 302 << false;
        QTest::newRow("303 on the same site") << 303 << true;
    }
    void publishingRequestStaysWithItsService()
    {
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        TempDataFolder folder(false);
        EchoDouble service;
        EchoDouble elsewhere;
        service.setAwayTarget((sameOrigin ? service.baseUrl() : elsewhere.baseUrl()) + QStringLiteral("/landing"));
        HttpRequest request = post(service.baseUrl() + QStringLiteral("/away/%1").arg(status), "{\"title\":\"一篇\"}");
        request.creates = true;
        QString message;
        std::optional<HttpResponse> response;
        HttpJournal journal;
        Doubles::runOnThread([&] {
            HttpClient::resetJournal();
            try {
                response = HttpClient::send(request);
            } catch (const PostError &e) {
                message = e.message();
            }
            journal = HttpClient::journal();
        });
        QCOMPARE(journal.deliveredPublishing, 1);
        QCOMPARE(elsewhere.requestCount(), 0);
        if (sameOrigin) {
            QVERIFY2(response.has_value(), qPrintable(message));
            QCOMPARE(response->body, QByteArray("GET /landing\n"));
            QCOMPARE(service.requestCount(), 2);
            return;
        }
        QVERIFY(!response.has_value());
        QVERIFY2(
            message.contains(elsewhere.baseUrl()) && message.contains(QString::number(status)), qPrintable(message));
        QCOMPARE(service.requestCount(), 1);
    }

    void refusesPlainHttpBeyondLoopback()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        // Directly, and as a redirect target: neither leaves the machine.
        QVERIFY_THROWS_EXCEPTION(PostError, sendOnThread(post(QStringLiteral("http://example.com/xmlrpc.php"))));
        echo.setAwayTarget(QStringLiteral("http://example.com/elsewhere"));
        QString message;
        try {
            sendOnThread(post(echo.baseUrl() + QStringLiteral("/away")));
        } catch (const PostError &e) {
            message = e.message();
        }
        // The message has to name the address that was refused, here the redirect target and not
        // the URL first called, and give the loopback rule as the reason.
        QVERIFY2(message.contains(QStringLiteral("http://example.com/elsewhere"))
                && message.contains(QStringLiteral("回环")),
            qPrintable(message));
        // The one request is the call that was answered with the redirect; the direct attempt
        // above never involved the double.
        QCOMPARE(echo.requestCount(), 1);
    }

    void goesThroughTheConfiguredProxy()
    {
        TempDataFolder folder(false);
        EchoDouble proxy;
        writeSitesIni(folder,
            QStringLiteral("[proxy]\ntype=http\nhost=127.0.0.1\nport=%1\nuser=op\npassword=pw\n")
                .arg(proxy.port())
                .toUtf8());
        // An https address makes the client ask the proxy for a tunnel with CONNECT, so the double
        // sees the host name and the default port 443 but nothing of the request itself.
        HttpRequest request = post(QStringLiteral("https://blog.example.org/xmlrpc.php"));
        QVERIFY_THROWS_EXCEPTION(HttpError, sendOnThread(request)); // the double refuses to tunnel
        const auto seen = proxy.requests();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].method, QByteArray("CONNECT"));
        QCOMPARE(seen[0].target, QByteArray("blog.example.org:443"));
        // The credentials come with the very first CONNECT, without waiting for the proxy to ask
        // for them.
        QCOMPARE(seen[0].header("Proxy-Authorization"), QByteArray("Basic ") + QByteArray("op:pw").toBase64());

        // Loopback never goes through the proxy.
        EchoDouble direct;
        QCOMPARE(sendOnThread(post(direct.baseUrl())).status, 200);
        QCOMPARE(proxy.requestCount(), 1);

        // An unknown proxy type fails even a loopback call, which would not have used the proxy: a
        // broken setting is reported, not passed over.
        writeSitesIni(folder, "[proxy]\ntype=gopher\nhost=127.0.0.1\nport=1\n");
        QVERIFY_THROWS_EXCEPTION(PostError, sendOnThread(post(direct.baseUrl())));
    }

    // The file is kept between loads and looked at again at most once a second: an edit made
    // behind its back shows within about a second, and not before the second has passed.
    void handEditIsSeenWithinASecond()
    {
        TempDataFolder folder(false);
        // Starts from a fresh read, since writeSitesIni ends with readAgain. The load below then
        // gives the value that is kept.
        writeSitesIni(folder, "[devto]\nbase_url=http://127.0.0.1:1001\n");
        const QString key = QStringLiteral("devto");
        const QString name = QStringLiteral("base_url");
        QCOMPARE(SiteConfig::load().value(key, name), QStringLiteral("http://127.0.0.1:1001"));
        // Taken before the write, so the time measured below is never shorter than the age of the
        // edit.
        const auto edited = std::chrono::steady_clock::now();
        {
            // Written directly, because writeSitesIni would call readAgain and hide the delay
            // under test. The inner block closes the file before the next load.
            QFile file(folder.file(QStringLiteral("sites.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[devto]\nbase_url=http://127.0.0.1:10002\n");
        }
        const QString seenAtOnce = SiteConfig::load().value(key, name);
        // On a slow machine the second may already be over and the new value would be right, so
        // the old one is only demanded within 500 ms of the edit.
        if (std::chrono::steady_clock::now() - edited < std::chrono::milliseconds(500))
            QCOMPARE(seenAtOnce, QStringLiteral("http://127.0.0.1:1001")); // not read for every load
        // Loads again and again until the new value shows, for at most 3 seconds, which leaves
        // room beyond the one second promised.
        QTRY_COMPARE_WITH_TIMEOUT(SiteConfig::load().value(key, name), QStringLiteral("http://127.0.0.1:10002"), 3000);

        // Another data folder is another file, read at once.
        TempDataFolder other(false);
        // Nothing wrote a sites.ini into the new folder, so the lookup must come back empty and
        // not with the value kept from the first folder.
        QCOMPARE(SiteConfig::load().value(key, name), QString());
    }

    void stopAbortsAStalledTransfer()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        echo.setFailure(HttpDouble::Failure::Stall);
        HttpRequest request = post(echo.baseUrl());
        request.totalTimeout = std::chrono::minutes(5); // only the stop can end it
        bool cancelled = false;
        Doubles::WorkerRun run([&] {
            try {
                HttpClient::send(request);
            } catch (const Harbek::Helper::Cancelled &) {
                cancelled = true;
            }
        });
        // Wait until the transfer hangs before stopping it; an earlier stop could land before the
        // request and test the other case, stopBeforeTheRequestSendsNothing.
        QVERIFY(echo.waitForStall(std::chrono::seconds(10)));
        run.requestStop();
        QVERIFY(run.waitFinished(std::chrono::seconds(10)));
        // A plain bool written by the worker, so it is read only after waitFinished has reported
        // the end.
        QVERIFY(cancelled);

        // The thread's handles stay usable for the next post.
        echo.setFailure(HttpDouble::Failure::None);
        QCOMPARE(sendOnThread(post(echo.baseUrl())).status, 200);
    }

    void stopBeforeTheRequestSendsNothing()
    {
        TempDataFolder folder(false);
        EchoDouble echo;
        std::stop_source source;
        // The stop comes first, so the token is already stopped when the scope takes it and send
        // has to notice before it contacts the server.
        source.request_stop();
        bool cancelled = false;
        Doubles::runOnThread([&] {
            // Made inside the lambda so that it is set up on the same thread that calls send.
            Harbek::Helper::Cancellation::Scope scope(source.get_token());
            try {
                HttpClient::send(post(echo.baseUrl()));
            } catch (const Harbek::Helper::Cancelled &) {
                cancelled = true;
            }
        });
        QVERIFY(cancelled);
        QCOMPARE(echo.requestCount(), 0);
    }
};

POSTLOOM_TEST(WebSubmitHttpTest)
#include "WebSubmitHttpTest.moc"
