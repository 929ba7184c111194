// An account's own proxy in the HTTP layer: the URL an operator types, every request of the
// account through it (HTTP forwarding and CONNECT, SOCKS5 with names resolved here or at
// the proxy, with and without credentials), and a proxy that fails told apart from the
// service: HttpError::Kind::Proxy, "代理不可用：…", and nothing counted as delivered.

#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/ProxyDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QFile>
#include <QTest>

#include <optional>

using namespace Harbek::WebSubmit;
using Doubles::EchoDouble;
using Doubles::ProxyDouble;

Q_DECLARE_METATYPE(ProxyDouble::Protocol)

namespace {

struct Sent
{
    std::optional<HttpResponse> response;
    std::optional<HttpError::Kind> errorKind;
    QString error;
    HttpJournal journal;
};

// One request on a thread of its own (its own handles, nothing left from another test),
// inside the account's proxy scope.
Sent sendThrough(const QString &proxyUrl, const QUrl &url, const QByteArray &method = "GET")
{
    Sent sent;
    Doubles::runOnThread([&] {
        HttpClient::resetJournal();
        HttpRequest request;
        request.method = method;
        request.url = url;
        if (method == "POST") {
            request.contentType = QByteArrayLiteral("text/plain");
            request.body = QByteArrayLiteral("body");
            request.creates = true;
        }
        try {
            const AccountProxy::Scope route(proxyUrl);
            sent.response = HttpClient::send(request);
        } catch (const HttpError &e) {
            sent.errorKind = e.kind();
            sent.error = e.message();
        } catch (const PostError &e) {
            sent.error = e.message();
        }
        sent.journal = HttpClient::journal();
    });
    return sent;
}

} // namespace

class AccountProxyTest final : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheOperatorsUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown"); // displayText: never the user or password
        QTest::addColumn<QString>("stored"); // storedText: the user, never the password
        QTest::addColumn<QString>("password");
        QTest::newRow("http with credentials")
            << "http://ann:s3cret@proxy.example:3128" << true << "http://proxy.example:3128"
            << "http://ann@proxy.example:3128"
            << "s3cret";
        QTest::newRow("socks5h, escaped password, spaces around")
            << "  socks5h://bob:p%40ss%3Aword@10.0.0.9:1080 " << true << "socks5h://10.0.0.9:1080"
            << "socks5h://bob@10.0.0.9:1080"
            << "p@ss:word";
        QTest::newRow("socks5 without credentials") << "socks5://127.0.0.1:9050" << true << "socks5://127.0.0.1:9050"
                                                    << "socks5://127.0.0.1:9050"
                                                    << "";
        QTest::newRow("https, upper-case scheme") << "HTTPS://p.example:443" << true << "https://p.example:443"
                                                  << "https://p.example:443"
                                                  << "";
        QTest::newRow("no port") << "http://proxy.example" << false << ""
                                 << ""
                                 << "";
        QTest::newRow("unknown scheme") << "ftp://u:pw@proxy.example:21" << false << ""
                                        << ""
                                        << "";
        QTest::newRow("socks4") << "socks4://proxy.example:1080" << false << ""
                                << ""
                                << "";
        QTest::newRow("a path") << "http://proxy.example:8080/x" << false << ""
                                << ""
                                << "";
        QTest::newRow("bare host and port") << "proxy.example:8080" << false << ""
                                            << ""
                                            << "";
    }
    void parsesTheOperatorsUrl()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, password);
        QString why;
        QCOMPARE(AccountProxy::isValid(typed, &why), valid);
        // Whatever it is, what a list shows of it never holds a password.
        QVERIFY(!AccountProxy::displayText(typed).contains(QStringLiteral("s3cret")));
        QVERIFY(!AccountProxy::displayText(typed).contains(QStringLiteral(":pw")));
        if (!valid) {
            QVERIFY2(!why.isEmpty(), qPrintable(typed));
            QVERIFY(!why.contains(QStringLiteral(":pw@")));
            return;
        }
        const ProxySetting proxy = AccountProxy::parse(typed);
        QCOMPARE(AccountProxy::displayText(proxy), shown);
        QCOMPARE(AccountProxy::displayText(typed), shown);
        QCOMPARE(AccountProxy::storedText(proxy), stored);
        QCOMPARE(proxy.password, password);
        // What is stored and the sealed password give back the whole proxy.
        QCOMPARE(AccountProxy::parse(AccountProxy::withPassword(stored, password)).password, password);
        QCOMPARE(AccountProxy::parse(AccountProxy::withPassword(stored, password)).host, proxy.host);
    }

    void requestsLeaveThroughTheAccountsProxy_data()
    {
        QTest::addColumn<ProxyDouble::Protocol>("protocol");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("serviceHost"); // as the request names the service
        QTest::addColumn<QString>("proxySees"); // the target the proxy is asked for
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QByteArray>("method");
        using P = ProxyDouble::Protocol;
        QTest::newRow("http, forwarded") << P::Http << "http"
                                         << ""
                                         << "127.0.0.1"
                                         << "127.0.0.1" << false << QByteArray("GET");
        QTest::newRow("http, forwarded, with credentials, a post") << P::Http << "http"
                                                                   << "ann"
                                                                   << "127.0.0.1"
                                                                   << "127.0.0.1" << false << QByteArray("POST");
        QTest::newRow("socks5, no credentials") << P::Socks5 << "socks5"
                                                << ""
                                                << "127.0.0.1"
                                                << "127.0.0.1" << false << QByteArray("GET");
        QTest::newRow("socks5, with credentials, a post") << P::Socks5 << "socks5"
                                                          << "bob"
                                                          << "127.0.0.1"
                                                          << "127.0.0.1" << false << QByteArray("POST");
        // socks5h: the name goes to the proxy as a name; socks5: it is resolved here first.
        QTest::newRow("socks5h resolves at the proxy") << P::Socks5 << "socks5h"
                                                       << "bob"
                                                       << "localhost"
                                                       << "localhost" << true << QByteArray("GET");
        QTest::newRow("socks5 resolves here") << P::Socks5 << "socks5"
                                              << ""
                                              << "localhost"
                                              << "127.0.0.1" << false << QByteArray("GET");
    }
    void requestsLeaveThroughTheAccountsProxy()
    {
        QFETCH(ProxyDouble::Protocol, protocol);
        QFETCH(QString, scheme);
        QFETCH(QString, user);
        QFETCH(QString, serviceHost);
        QFETCH(QString, proxySees);
        QFETCH(bool, byName);
        QFETCH(QByteArray, method);
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble proxy(protocol, user, user.isEmpty() ? QString() : QStringLiteral("pw:%1@x").arg(user));
        const QUrl url(QStringLiteral("http://%1:%2/through").arg(serviceHost).arg(service.port()));

        const Sent sent = sendThrough(proxy.url(scheme), url, method);
        QVERIFY2(sent.response.has_value(), qPrintable(sent.error));
        QCOMPARE(sent.response->status, 200);
        QVERIFY(sent.response->body.startsWith(QByteArray(method + " /through")));
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(sent.journal.delivered, 1);
        QVERIFY(sent.journal.proxyFailure.isEmpty());

        const QList<ProxyDouble::Connection> through = proxy.admitted();
        QCOMPARE(through.size(), 1);
        QCOMPARE(through[0].targetHost, proxySees);
        QCOMPARE(through[0].targetPort, service.port());
        QCOMPARE(through[0].targetByName, byName);
        QCOMPARE(through[0].user, user);
        QVERIFY2(through[0].firstBytes.startsWith(QByteArray(method + ' ')), through[0].firstBytes.constData());
    }

    // The site type's proxy (sites.ini) still leaves loopback alone, and a loopback service that
    // is down is then no proxy's failure; an account's own proxy takes the place of that one.
    void theAccountsProxyTakesThePlaceOfTheSiteTypes()
    {
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble siteProxy(ProxyDouble::Protocol::Socks5);
        ProxyDouble ownProxy(ProxyDouble::Protocol::Http);
        QFile ini(folder.file(QStringLiteral("sites.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[proxy]\ntype=socks5\nhost=127.0.0.1\nport=%1\n").arg(siteProxy.port()).toUtf8());
        ini.close();
        SiteConfig::readAgain();

        const QUrl url(service.baseUrl() + QStringLiteral("/here"));
        Sent sent = sendThrough(QString(), url);
        QVERIFY2(sent.response && sent.response->status == 200, qPrintable(sent.error));
        sent = sendThrough(QString(), QUrl(QStringLiteral("http://127.0.0.1:%1/down").arg(Doubles::refusingPort())));
        QCOMPARE(sent.errorKind, std::optional(HttpError::Kind::Network));
        QVERIFY(sent.journal.proxyFailure.isEmpty());
        QCOMPARE(siteProxy.connections().size(), 0);

        sent = sendThrough(ownProxy.url(), url);
        QVERIFY2(sent.response && sent.response->status == 200, qPrintable(sent.error));
        QCOMPARE(ownProxy.admitted().size(), 1);
        QCOMPARE(siteProxy.connections().size(), 0);
        SiteConfig::readAgain();
    }

    // An account without a proxy inside another's scope does not take that one's route.
    void anAccountWithoutAProxyNeverInheritsOne()
    {
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble proxy(ProxyDouble::Protocol::Socks5);
        Doubles::runOnThread([&] {
            const AccountProxy::Scope outer(proxy.url());
            {
                const AccountProxy::Scope inner { QString() };
                HttpRequest request;
                request.url = QUrl(service.baseUrl() + QStringLiteral("/direct"));
                QCOMPARE(HttpClient::send(request).status, 200);
            }
            QVERIFY(AccountProxy::current().has_value());
        });
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(proxy.connections().size(), 0);
    }

    void aFailingProxyIsNoServiceFailure_data()
    {
        QTest::addColumn<ProxyDouble::Protocol>("protocol");
        QTest::addColumn<QString>("offered"); // the user:password the account offers, or none
        QTest::addColumn<bool>("refusing"); // no proxy listens at all
        QTest::addColumn<QString>("serviceScheme");
        QTest::addColumn<QString>("why"); // what the message must say
        using P = ProxyDouble::Protocol;
        QTest::newRow("refused connection") << P::Http << "" << true << "http"
                                            << "无法连接代理";
        QTest::newRow("http forwarding, wrong password") << P::Http << "ann:wrong" << false << "http"
                                                         << "HTTP 407";
        QTest::newRow("http forwarding, no credentials") << P::Http << "" << false << "http"
                                                         << "HTTP 407";
        QTest::newRow("CONNECT, wrong password") << P::Http << "ann:wrong" << false << "https"
                                                 << "HTTP 407";
        QTest::newRow("socks5, wrong password") << P::Socks5 << "ann:wrong" << false << "http"
                                                << "拒绝";
        QTest::newRow("socks5, no credentials offered") << P::Socks5 << "" << false << "http"
                                                        << "拒绝";
    }
    void aFailingProxyIsNoServiceFailure()
    {
        QFETCH(ProxyDouble::Protocol, protocol);
        QFETCH(QString, offered);
        QFETCH(bool, refusing);
        QFETCH(QString, serviceScheme);
        QFETCH(QString, why);
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble proxy(protocol, QStringLiteral("ann"), QStringLiteral("right"));
        const QString scheme
            = protocol == ProxyDouble::Protocol::Http ? QStringLiteral("http") : QStringLiteral("socks5h");
        const int port = refusing ? Doubles::refusingPort() : proxy.port();
        const QString proxyUrl = scheme + QStringLiteral("://") + (offered.isEmpty() ? QString() : offered + '@')
            + QStringLiteral("127.0.0.1:") + QString::number(port);

        for (const QByteArray &method : { QByteArray("GET"), QByteArray("POST") }) {
            const Sent sent = sendThrough(proxyUrl,
                QUrl(QStringLiteral("%1://127.0.0.1:%2/never").arg(serviceScheme).arg(service.port())), method);
            QVERIFY(!sent.response);
            QVERIFY2(sent.errorKind == HttpError::Kind::Proxy, qPrintable(sent.error));
            QVERIFY2(sent.error.startsWith(QStringLiteral("代理不可用：")), qPrintable(sent.error));
            QVERIFY2(sent.error.contains(why), qPrintable(sent.error));
            QVERIFY(!sent.error.contains(QStringLiteral("wrong")));
            QCOMPARE(sent.journal.proxyFailure, sent.error);
            // Whatever went out went to the proxy: no request, and no post, reached the service.
            QCOMPARE(sent.journal.delivered, 0);
            QCOMPARE(sent.journal.deliveredPublishing, 0);
        }
        QCOMPARE(service.requestCount(), 0);
        QCOMPARE(proxy.admitted().size(), 0);
        if (!refusing)
            QCOMPARE(proxy.connections().size(), 2);
    }

    // A proxy that takes the connection and never answers: the request times out at the proxy
    // (the HTTP layer's timeout, capped for the test), before anything went to the service.
    void aProxyThatHangsTimesOutAsTheProxys_data()
    {
        QTest::addColumn<ProxyDouble::Protocol>("protocol");
        QTest::addColumn<QString>("serviceScheme");
        QTest::newRow("socks5h") << ProxyDouble::Protocol::Socks5 << "http";
        QTest::newRow("CONNECT for https") << ProxyDouble::Protocol::Http << "https";
    }
    void aProxyThatHangsTimesOutAsTheProxys()
    {
        QFETCH(ProxyDouble::Protocol, protocol);
        QFETCH(QString, serviceScheme);
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble proxy(protocol);
        proxy.setSilent(true);
        HttpClient::setTimeoutCap(std::chrono::milliseconds(500));
        const Sent sent = sendThrough(
            proxy.url(), QUrl(QStringLiteral("%1://127.0.0.1:%2/late").arg(serviceScheme).arg(service.port())), "POST");
        HttpClient::setTimeoutCap(std::chrono::milliseconds(0));
        QVERIFY2(sent.errorKind == HttpError::Kind::Proxy, qPrintable(sent.error));
        QVERIFY2(sent.error.startsWith(QStringLiteral("代理不可用：")), qPrintable(sent.error));
        QCOMPARE(sent.journal.deliveredPublishing, 0);
        QCOMPARE(service.requestCount(), 0);
        QCOMPARE(proxy.connections().size(), 1);
    }

    // The tunnel stood and what failed came after it (here a TLS handshake with a server that
    // speaks none): the service's side, not the proxy's.
    void aFailureBeyondTheTunnelIsNotTheProxys()
    {
        TempDataFolder folder(false);
        EchoDouble service;
        ProxyDouble proxy(ProxyDouble::Protocol::Http, QStringLiteral("ann"), QStringLiteral("right"));
        const Sent sent = sendThrough(QStringLiteral("http://ann:right@127.0.0.1:%1").arg(proxy.port()),
            QUrl(QStringLiteral("https://127.0.0.1:%1/tls").arg(service.port())));
        QVERIFY(!sent.response);
        QVERIFY(sent.errorKind.has_value());
        QVERIFY2(sent.errorKind != HttpError::Kind::Proxy, qPrintable(sent.error));
        QVERIFY(sent.journal.proxyFailure.isEmpty());
        const QList<ProxyDouble::Connection> through = proxy.admitted();
        QCOMPARE(through.size(), 1);
        QCOMPARE(through[0].method, QByteArray("CONNECT"));
        QCOMPARE(through[0].targetPort, service.port());
        QCOMPARE(through[0].user, QStringLiteral("ann"));
    }
};

POSTLOOM_TEST(AccountProxyTest)
#include "AccountProxyTest.moc"
