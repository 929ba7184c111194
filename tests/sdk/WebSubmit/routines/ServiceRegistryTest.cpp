#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "support/FakeService.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::Service;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using TestSupport::FakeService;

namespace {

std::shared_ptr<const FakeService> publishingAt(const QString &key, const QString &url)
{
    return std::make_shared<const FakeService>(
        key, [url](const WebUserParam &, const WebDataParam &) { return PostOutcome::ok(url); });
}

QString postedBy(const QString &key)
{
    const std::shared_ptr<const Service> service = ServiceRegistry::find(key);
    return service ? service->post({ QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("pw"), key }, {}).url
                   : QStringLiteral("(none)");
}

} // namespace

// Which service a site-type key reaches, and what a service counts as its own host.
class ServiceRegistryTest final : public QObject
{
    Q_OBJECT

private slots:
    // The table is what the registry serves; a fake in a key's place serves it while it lives,
    // nested fakes give the key back in turn, and the table's service comes back at the end.
    void overridesNestAndRestore()
    {
        const QString key = QStringLiteral("mataroa");
        const std::shared_ptr<const Service> real = ServiceRegistry::find(key);
        QCOMPARE(real, Routines::find(key)->service);
        {
            const ServiceRegistry::Override outer(key, publishingAt(key, QStringLiteral("https://outer.example/")));
            QCOMPARE(postedBy(key), QStringLiteral("https://outer.example/"));
            {
                const ServiceRegistry::Override inner(key, publishingAt(key, QStringLiteral("https://inner.example/")));
                QCOMPARE(postedBy(key), QStringLiteral("https://inner.example/"));
            }
            QCOMPARE(postedBy(key), QStringLiteral("https://outer.example/"));
        }
        QCOMPARE(ServiceRegistry::find(key), real);
        {
            const ServiceRegistry::Override made(QStringLiteral("made_up"),
                publishingAt(QStringLiteral("made_up"), QStringLiteral("https://m.example/")));
            QCOMPARE(postedBy(QStringLiteral("made_up")), QStringLiteral("https://m.example/"));
        }
        QVERIFY(!ServiceRegistry::find(QStringLiteral("made_up")));
    }

    void hostIsOneOf_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("own");
        const QStringList wp { QStringLiteral("wordpress.com") };
        QTest::newRow("the domain") << "wordpress.com" << wp << true;
        QTest::newRow("below it") << "alice.wordpress.com" << wp << true;
        QTest::newRow("two below it") << "www.alice.wordpress.com" << wp << true;
        QTest::newRow("case aside") << "Alice.WordPress.COM" << wp << true;
        QTest::newRow("run into another name") << "evilwordpress.com" << wp << false;
        QTest::newRow("as a label of another") << "wordpress.com.evil.example" << wp << false;
        QTest::newRow("empty host") << "" << wp << false;
        QTest::newRow("empty entries name nothing") << "evil.example" << QStringList { QString() } << false;
        QTest::newRow("the second of two")
            << "qiita.com" << QStringList { QStringLiteral("dev.to"), QStringLiteral("qiita.com") } << true;
    }
    void hostIsOneOf()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, hosts);
        QFETCH(bool, own);
        QCOMPARE(Harbek::WebSubmit::hostIsOneOf(host, hosts), own);
    }

    void hostsNamedIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("a name only") << "alice" << QStringList();
        QTest::newRow("a blog host") << "alice.blogspot.com" << QStringList { QStringLiteral("alice.blogspot.com") };
        QTest::newRow("a blog address") << "https://Blog.Example.com/path/"
                                        << QStringList { QStringLiteral("blog.example.com") };
        QTest::newRow("user/blog domain")
            << "alice/alice.hatenablog.com" << QStringList { QStringLiteral("alice.hatenablog.com") };
        QTest::newRow("user|site") << "alice@mail.example|notes.example.com"
                                   << QStringList { QStringLiteral("notes.example.com") };
        QTest::newRow("an e-mail names no blog") << "alice@mail.example" << QStringList();
        QTest::newRow("a blog id") << "1234567890" << QStringList();
    }
    void hostsNamedIn()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, hosts);
        QCOMPARE(Harbek::WebSubmit::hostsNamedIn(login), hosts);
    }

    // A service moved to another address (sites.ini base_url) publishes there too; without
    // one, only its own domains and the account's count.
    void theConfiguredAddressIsTheServicesToo()
    {
        TempDataFolder folder;
        const WebUserParam account { QStringLiteral("1"), QStringLiteral("alice"), QStringLiteral("k"),
            QStringLiteral("devto") };
        const std::shared_ptr<const Service> devto = ServiceRegistry::find(QStringLiteral("devto"));
        QCOMPARE(devto->addressHosts(account), QStringList { QStringLiteral("dev.to") });
        QFile ini(folder.file(QStringLiteral("sites.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[devto]\nbase_url=https://forem.example.org\n");
        ini.close();
        Harbek::WebSubmit::SiteConfig::readAgain();
        QCOMPARE(devto->addressHosts(account),
            QStringList({ QStringLiteral("dev.to"), QStringLiteral("forem.example.org") }));
    }
};

POSTLOOM_TEST(ServiceRegistryTest)
#include "ServiceRegistryTest.moc"
