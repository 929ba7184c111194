// A send job through the real routines and HTTP layer while one service fails beneath its
// protocol: refused, cut off mid-answer, stalled past the timeout, answering 5xx, garbage,
// too much, redirecting in a loop, or presenting a certificate nobody signed. The post to it
// fails with one clear line, nothing is recorded for it, and the job goes on to the next.

#include "SendingFakes.h"

#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/InstalledJobs.h"
#include "support/JobFixtures.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MetaWeblogDouble.h"

#include <QFile>
#include <QTest>

#include <memory>

using Doubles::HttpDouble;
using Harbek::WebSubmit::HttpClient;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Each value has one case in build() and one row in the data table below. The switch in build()
// has no default, so a value added here without a case would leave baseUrl empty, and without a
// row it would not be tested.
enum class Fault { Refused, CutOff, Stall, ServerError, MalformedXml, MalformedJson, Oversized, RedirectLoop, Tls };

// The failing service and what it stands on; the healthy one is always LiveJournal.
struct Scene
{
    // Set only for the faults the WordPress double can produce itself: Stall, ServerError,
    // MalformedXml, Oversized and RedirectLoop. The test takes a non-null pointer as its cue to
    // check that no post was created.
    std::unique_ptr<Doubles::MetaWeblogDouble> wordpress;
    // Held through the base class because two different doubles go here: CutOffDouble and
    // GarbageDouble.
    std::unique_ptr<HttpDouble> broken;
    std::unique_ptr<Doubles::TlsDouble> tls;
    // Must equal account.WebType, since it is the key under which the test points the site type at
    // baseUrl. Only MalformedJson changes it.
    QString siteType = QStringLiteral("wordpress_com");
    QString baseUrl;
    WebUserParam account;
};

// Fills the scene with at most one double. Refused creates none, so all three pointers stay null
// there. The Scene owns the double, so it has to outlive the send job.
void build(Scene &scene, Fault fault)
{
    scene.account = { QStringLiteral("1"), QStringLiteral("wpuser"), QStringLiteral("wp-Pa55word"),
        QStringLiteral("wordpress_com") };
    // Registers the same user and password that the account holds, plus a site, before setting the
    // failure, so a wrong login or a missing blog cannot be what makes the post fail.
    auto healthyWordPress = [&](HttpDouble::Failure failure) {
        scene.wordpress = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::WordPress);
        scene.wordpress->addUser(QStringLiteral("wpuser"), QStringLiteral("wp-Pa55word"));
        scene.wordpress->addSite(QStringLiteral("wpuser"), QStringLiteral("wpuser.wordpress.com"), QStringLiteral("7"));
        scene.wordpress->setFailure(failure);
        scene.baseUrl = scene.wordpress->baseUrl();
    };
    switch (fault) {
    case Fault::Refused:
        scene.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(Doubles::refusingPort());
        break;
    case Fault::CutOff:
        scene.broken = std::make_unique<Doubles::CutOffDouble>();
        scene.baseUrl = scene.broken->baseUrl();
        break;
    case Fault::Stall:
        healthyWordPress(HttpDouble::Failure::Stall);
        break;
    case Fault::ServerError:
        healthyWordPress(HttpDouble::Failure::Http500);
        break;
    case Fault::MalformedXml:
        healthyWordPress(HttpDouble::Failure::Malformed);
        break;
    case Fault::Oversized:
        healthyWordPress(HttpDouble::Failure::Oversized);
        break;
    case Fault::RedirectLoop:
        healthyWordPress(HttpDouble::Failure::RedirectLoop);
        break;
    case Fault::MalformedJson:
        // The body says ok but stops inside the url string, with no closing quote or braces, so it
        // is not valid JSON. A routine that only looked for the ok flag or an address would
        // wrongly report a published post.
        scene.broken = std::make_unique<Doubles::GarbageDouble>(
            "application/json", R"({"ok": true, "result": {"url": "https://telegra.ph/cut-short)");
        scene.baseUrl = scene.broken->baseUrl();
        // The site type and the account change together. The access token sits in the password
        // field, so the later check that the password stays out of the log covers the token too.
        scene.siteType = QStringLiteral("telegraph");
        scene.account = { QStringLiteral("1"), QStringLiteral("作者"), QStringLiteral("tg-access-T0ken"),
            QStringLiteral("telegraph") };
        break;
    case Fault::Tls:
        scene.tls = std::make_unique<Doubles::TlsDouble>();
        scene.baseUrl = scene.tls->baseUrl();
        break;
    }
}

// The order matters: with rotation the first article goes to the first account, the failing one.
// The titles differ so that the log line and the recorded row can each be traced to their article.
QList<WebDataParam> twoArticles()
{
    return { { QStringLiteral("1"), QStringLiteral("发往故障服务"), QStringLiteral("<p>第一篇。</p>"), QString() },
        { QStringLiteral("2"), QStringLiteral("发往正常服务"), QStringLiteral("<p>第二篇。</p>"), QString() } };
}

} // namespace

// QTest needs the type registered to carry it in a column and fetch it back. The macro has to
// stand at global scope, ahead of the first use in addColumn.
Q_DECLARE_METATYPE(Fault)

class NetworkFaultTest final : public QObject
{
    Q_OBJECT

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void init() { m_jobs = std::make_unique<InstalledJobs>(); }

    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
        HttpClient::setTimeoutCap(std::chrono::milliseconds(0));
    }

    void failedPostIsLoggedAndSkipped_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("says");
        QTest::newRow("connection refused") << Fault::Refused << "WordPress.com"
                                            << "无法连接";
        QTest::newRow("cut off mid-response") << Fault::CutOff << "WordPress.com"
                                              << "通信失败";
        QTest::newRow("stall past the timeout") << Fault::Stall << "WordPress.com"
                                                << "超时";
        QTest::newRow("HTTP 500") << Fault::ServerError << "WordPress.com"
                                  << "HTTP 500";
        QTest::newRow("malformed XML") << Fault::MalformedXml << "WordPress.com"
                                       << "不是有效的 XML-RPC";
        QTest::newRow("malformed JSON") << Fault::MalformedJson << "Telegraph"
                                        << "无法识别";
        QTest::newRow("oversized body") << Fault::Oversized << "WordPress.com"
                                        << "8 MiB";
        QTest::newRow("redirect loop") << Fault::RedirectLoop << "WordPress.com"
                                       << "重定向";
        QTest::newRow("self-signed certificate") << Fault::Tls << "WordPress.com"
                                                 << "TLS";
    }
    void failedPostIsLoggedAndSkipped()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, service);
        QFETCH(QString, says);
        TempDataFolder folder;
        Scene scene;
        build(scene, fault);
        Doubles::LjDouble livejournal(Doubles::LjDouble::Flavor::LiveJournal);
        livejournal.addUser(QStringLiteral("ljuser"), QStringLiteral("lj-Pa55word"));
        TestSupport::pointSitesAt(
            folder, { { scene.siteType, scene.baseUrl }, { QStringLiteral("livejournal"), livejournal.baseUrl() } });
        if (fault == Fault::Stall)
            HttpClient::setTimeoutCap(std::chrono::milliseconds(1500));

        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0); // rotating: the first article to the failing service
        LogCapture log;
        const WebUserParam healthy { QStringLiteral("2"), QStringLiteral("ljuser"), QStringLiteral("lj-Pa55word"),
            QStringLiteral("livejournal") };
        ThreadRun::Send(storedAccounts({ scene.account, healthy }), twoArticles(), 11);
        QVERIFY(jobs().jobsStarted() > 0);
        jobs().wait();

        // One line says what went wrong, naming the service; the post is not counted.
        std::vector<LogCapture::Line> failed = log.withLabel(SendLabel::PostException);
        for (const auto &line : log.withLabel(SendLabel::PostFailure))
            failed.push_back(line);
        QCOMPARE(failed.size(), size_t(1));
        const QString line = failed.front().line;
        QVERIFY2(line.contains(QStringLiteral("发往故障服务")), qPrintable(line));
        QVERIFY2(line.contains(service), qPrintable(line));
        QVERIFY2(line.contains(says), qPrintable(line));
        QVERIFY2(!line.contains(scene.account.UserPass), qPrintable(line));

        // The job went on: the second post was published and is the only one recorded.
        QCOMPARE(log.withLabel(SendLabel::PostSuccess).size(), size_t(1));
        const auto end = log.withLabel(SendLabel::JobEnd);
        QCOMPARE(end.size(), size_t(1));
        QVERIFY2(end.front().line.contains(QStringLiteral("成功 1 篇")), qPrintable(end.front().line));
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows[0].value(QStringLiteral("webtype")), QStringLiteral("livejournal"));
        QCOMPARE(urls.Rows[0].value(QStringLiteral("title")), QStringLiteral("发往正常服务"));
        QCOMPARE(livejournal.entries().size(), 1);
        if (scene.tls)
            QCOMPARE(scene.tls->requestCount(), 0); // refused at the handshake: nothing was sent
        if (scene.wordpress)
            QVERIFY(scene.wordpress->posts().isEmpty());
    }

    // An address a service gave as its post's that is no web page (recorded as the routine
    // returned it) is never linked from a later post; a web address of the same table is.
    void addressThatIsNoWebPageIsNeverLinked_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("linked");
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
        QTest::newRow("upper-case scheme") << " JavaScript:alert(1)" << false;
        QTest::newRow("web address") << "https://blog.example/p/1" << true;
    }
    void addressThatIsNoWebPageIsNeverLinked()
    {
        QFETCH(QString, address);
        QFETCH(bool, linked);
        TempDataFolder folder;
        FakeSites sites;
        SqlHelper::saveUrl(QStringLiteral("旧文章"), address, QStringLiteral("telegraph"));
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setB4(true);
        GlobalConfig::config.setB4_1(3);
        ThreadRun::Send(storedAccounts({ { QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("pw"),
                            QStringLiteral("fake_ok") } }),
            { twoArticles().front() }, 3);
        jobs().wait();
        QCOMPARE(sites.calls().size(), size_t(1));
        const QString body = sites.calls().front().body;
        QCOMPARE(body.contains(QStringLiteral("旧文章")), linked);
        QVERIFY2(!body.contains(QStringLiteral("script"), Qt::CaseInsensitive), qPrintable(body));
    }
};

// The moc include has to follow because the Q_OBJECT class is defined in this source file rather
// than in a header.
POSTLOOM_TEST(NetworkFaultTest)
#include "NetworkFaultTest.moc"
