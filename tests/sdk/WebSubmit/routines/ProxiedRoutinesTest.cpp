// An account's own proxy carries everything its routine sends: the OAuth 2 token refresh and
// the post of a Blogger account, the OAuth 1 signed calls of a Tumblr account (signed for the
// service's address, forwarded by the proxy), and the check; another account of the same site
// type without a proxy leaves directly.

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/AccountCheck.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/ProxyDouble.h"
#include "support/doubles/RunOnThread.h"
#include "support/doubles/TumblrDouble.h"

#include <QTest>
#include <QVariant>

using namespace Harbek::WebSubmit;
using Doubles::ProxyDouble;

Q_DECLARE_METATYPE(ProxyDouble::Protocol)

namespace {

const QString BlogId = QStringLiteral("8070105920543249955");

struct Posted
{
    bool published = false;
    QString text;
};

Posted post(const WebUserParam &user)
{
    Posted posted;
    Doubles::runOnThread([&] {
        const WebDataParam article { QStringLiteral("1"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"),
            QStringLiteral("标签") };
        const SendOutcome outcome = ServiceRegistry::find(user.WebType)->post(user, article);
        posted.published = outcome.isSent();
        posted.text = outcome.isSent() ? outcome.url : outcome.reason;
    });
    return posted;
}

} // namespace

class ProxiedRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:
    void everyRequestOfTheAccountGoesThroughItsProxy_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<ProxyDouble::Protocol>("protocol");
        QTest::newRow("blogger through socks5h") << QStringLiteral("blogger") << ProxyDouble::Protocol::Socks5;
        QTest::newRow("blogger through an http proxy") << QStringLiteral("blogger") << ProxyDouble::Protocol::Http;
        QTest::newRow("tumblr through socks5h") << QStringLiteral("tumblr") << ProxyDouble::Protocol::Socks5;
        QTest::newRow("tumblr through an http proxy") << QStringLiteral("tumblr") << ProxyDouble::Protocol::Http;
    }
    void everyRequestOfTheAccountGoesThroughItsProxy()
    {
        QFETCH(QString, key);
        QFETCH(ProxyDouble::Protocol, protocol);
        TempDataFolder folder(false);
        Doubles::GoogleDouble google(QStringLiteral("cid.apps.googleusercontent.com"), QStringLiteral("g-secret"));
        Doubles::TumblrDouble tumblr(QStringLiteral("t-key"), QStringLiteral("t-secret"));
        google.addBlog(QStringLiteral("alice@gmail.com"), BlogId, QStringLiteral("https://alice.blogspot.com/"));
        google.addBlog(QStringLiteral("bob@gmail.com"), QStringLiteral("1000000000000000001"),
            QStringLiteral("https://bob.blogspot.com/"));
        tumblr.addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        tumblr.addUser(QStringLiteral("bob"), { QStringLiteral("bob-blog") });
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(QStringLiteral("blogger"), QStringLiteral("base_url"), google.baseUrl());
        ini.setValue(
            QStringLiteral("blogger"), QStringLiteral("client_id"), QStringLiteral("cid.apps.googleusercontent.com"));
        ini.setSecret(QStringLiteral("blogger"), QStringLiteral("client_secret"), QStringLiteral("g-secret"));
        ini.setValue(QStringLiteral("tumblr"), QStringLiteral("base_url"), tumblr.baseUrl());
        ini.setValue(QStringLiteral("tumblr"), QStringLiteral("consumer_key"), QStringLiteral("t-key"));
        ini.setSecret(QStringLiteral("tumblr"), QStringLiteral("consumer_secret"), QStringLiteral("t-secret"));
        QVERIFY(ini.save());
        ProxyDouble proxy(protocol, QStringLiteral("alice-proxy"), QStringLiteral("pw"));

        const bool blogger = key == QLatin1String("blogger");
        const WebUserParam alice { QStringLiteral("1"), blogger ? BlogId : QStringLiteral("alice-blog"),
            blogger ? google.grantRefreshToken(QStringLiteral("alice@gmail.com"))
                    : tumblr.grantAccess(QStringLiteral("alice")),
            key, proxy.url() };
        const WebUserParam bob { QStringLiteral("2"),
            blogger ? QStringLiteral("1000000000000000001") : QStringLiteral("bob-blog"),
            blogger ? google.grantRefreshToken(QStringLiteral("bob@gmail.com"))
                    : tumblr.grantAccess(QStringLiteral("bob")),
            key };
        const auto serviceRequests = [&] { return blogger ? google.requestCount() : tumblr.requestCount(); };

        const Posted first = post(alice);
        QVERIFY2(first.published, qPrintable(first.text));
        const int aliceRequests = serviceRequests();
        QVERIFY(aliceRequests >= 2); // Blogger: the token refresh and the post; Tumblr: the post and its address
        // Each of Alice's requests reached the service through her proxy: one connection each.
        QCOMPARE(int(proxy.admitted().size()), aliceRequests);
        for (const ProxyDouble::Connection &c : proxy.admitted())
            QCOMPARE(c.user, QStringLiteral("alice-proxy"));
        if (blogger) {
            QCOMPARE(google.tokensGranted(QStringLiteral("refresh_token")), 1);
            bool refreshedThrough = false;
            for (const ProxyDouble::Connection &c : proxy.admitted())
                refreshedThrough = refreshedThrough || c.firstBytes.contains("refresh_token");
            QVERIFY(refreshedThrough);
        } else {
            QCOMPARE(tumblr.refusedSignatures(), 0);
        }

        // Bob, of the same site type and without a proxy, leaves directly.
        const Posted second = post(bob);
        QVERIFY2(second.published, qPrintable(second.text));
        QVERIFY(serviceRequests() > aliceRequests);
        QCOMPARE(int(proxy.admitted().size()), aliceRequests);

        // The check of Alice's account goes the same way.
        AccountHealth health;
        Doubles::runOnThread([&] { health = AccountCheck::run(key, alice); });
        QVERIFY2(health.isOk(), qPrintable(health.reason));
        QVERIFY(int(proxy.admitted().size()) > aliceRequests);
    }
};

POSTLOOM_TEST(ProxiedRoutinesTest)
#include "ProxiedRoutinesTest.moc"
