// Each of the fifteen routines marks the request that makes its post (HttpRequest::creates),
// and only that one: losing the answer to whichever request made the post leaves the post
// Unknown, a failure of the first request is Failed unless that request is the publishing
// one. And on a connection kept alive from an earlier request, a publishing request whose
// answer is lost is not sent a second time.

#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/routines/OutcomeRules.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/JobFixtures.h"
#include "support/ListingServices.h"
#include "support/PostListDoubles.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/KeepAliveFront.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace Harbek::WebSubmit;
using Doubles::HttpDouble;
using Doubles::KeepAliveFront;

namespace {

const QString Title = QStringLiteral("只发一次的文章");
const QString Body = QStringLiteral("<p>第一段，<b>正文</b>。</p><p>第二段。</p>");

// One account on the double of a service, whichever of the two fixtures has it.
struct Publisher
{
    QString key;
    std::unique_ptr<TestSupport::ListingService> listing;
    TestSupport::PostListDouble list;

    Publisher(const QString &key, const TempDataFolder &folder)
        : key(key)
    {
        if (TestSupport::ListingService::keys().contains(key))
            listing = std::make_unique<TestSupport::ListingService>(key, folder);
        else
            list = TestSupport::makePostListDouble(key, folder);
    }
    HttpDouble &http() { return listing ? listing->http() : *list.server; }
    // How many posts of the article the service holds.
    int published() const { return listing ? listing->published(Title) : int(list.titles().count(Title)); }
    WebUserParam user() const
    {
        return listing ? WebUserParam { QStringLiteral("1"), listing->login, listing->password, key }
                       : WebUserParam { QStringLiteral("1"), list.login, list.password, key };
    }
};

SendOutcome postOnThread(const Publisher &service)
{
    SendOutcome outcome;
    Doubles::runOnThread([&] {
        outcome = Harbek::WebSubmit::ServiceRegistry::find(service.key)
                      ->post(service.user(), { QStringLiteral("1"), Title, Body, QStringLiteral("测试") });
    });
    return outcome;
}

} // namespace

class PublishingRequestTest final : public QObject
{
    Q_OBJECT

private slots:

    void everyRoutine_data()
    {
        QTest::addColumn<QString>("key");
        // Whether the routine's first request, with nothing cached, is the publishing one.
        QTest::addColumn<bool>("firstPublishes");
        QCOMPARE(Routines::table().size(), 15);
        for (const Routine &routine : Routines::table()) {
            static const QStringList signsInFirst { QStringLiteral("wordpress_com"), QStringLiteral("livejournal"),
                QStringLiteral("dreamwidth"), QStringLiteral("blogger"), QStringLiteral("writeas"),
                QStringLiteral("cnblogs") };
            QTest::newRow(qPrintable(routine.key)) << routine.key << !signsInFirst.contains(routine.key);
        }
    }

    // The answer to the request after which the service holds the post is lost.
    void lostAnswerToThePublishingRequestIsUnknown_data() { everyRoutine_data(); }
    void lostAnswerToThePublishingRequestIsUnknown()
    {
        QFETCH(QString, key);
        TempDataFolder folder;
        Publisher service(key, folder);
        std::atomic_bool lost = false;
        service.http().setLoseReplyWhen([&] { return service.published() == 1 && !lost.exchange(true); });
        const SendOutcome outcome = postOnThread(service);
        QVERIFY(lost);
        QVERIFY2(outcome.kind == SendOutcome::Kind::Unknown,
            qPrintable(SendOutcome::kindName(outcome.kind) + QLatin1Char(' ') + outcome.reason));
        QCOMPARE(service.published(), 1);
    }

    // The first request gets an HTML 500: the token endpoint (Blogger), the discovery of the
    // blog (blogger.getUsersBlogs of 博客园, wp.getUsersBlogs), the login or its challenge,
    // or the publishing request itself.
    void failureOfTheFirstRequest_data() { everyRoutine_data(); }
    void failureOfTheFirstRequest()
    {
        QFETCH(QString, key);
        QFETCH(bool, firstPublishes);
        TempDataFolder folder;
        Publisher service(key, folder);
        service.http().setFailure(HttpDouble::Failure::Http500, 1);
        const SendOutcome outcome = postOnThread(service);
        const SendOutcome::Kind expected = firstPublishes ? SendOutcome::Kind::Unknown : SendOutcome::Kind::Failed;
        QVERIFY2(outcome.kind == expected,
            qPrintable(SendOutcome::kindName(outcome.kind) + QLatin1Char(' ') + outcome.reason));
        QVERIFY2(outcome.reason.contains(QStringLiteral("500")), qPrintable(outcome.reason));
        QCOMPARE(service.published(), 0);
        QCOMPARE(service.http().requestCount(), 1);
    }

    // A server that keeps connections alive closes the one a routine's publishing request
    // arrives on, after storing the post and before answering. Had the request gone out on
    // the connection an earlier request left open, libcurl would have sent it again.
    void publishingRequestLeavesOnceOnAKeptAliveConnection_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key : { "devto", "telegraph", "writeas", "qiita", "mataroa" })
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void publishingRequestLeavesOnceOnAKeptAliveConnection()
    {
        QFETCH(QString, key);
        TempDataFolder folder;
        Publisher service(key, folder);
        KeepAliveFront front(service.http().port());
        TestSupport::pointSitesAt(folder, { { key, front.baseUrl() } });
        std::atomic_bool lost = false;
        front.setLoseReply(
            [&](const KeepAliveFront::Seen &) { return service.published() == 1 && !lost.exchange(true); });

        SendOutcome outcome;
        Doubles::runOnThread([&] {
            // What the account's check (or an earlier post) leaves: a connection kept alive.
            HttpRequest read;
            read.url = QUrl(front.baseUrl() + QStringLiteral("/"));
            HttpClient::send(read);
            outcome = Harbek::WebSubmit::ServiceRegistry::find(key)->post(
                service.user(), { QStringLiteral("1"), Title, Body, QStringLiteral("测试") });
        });
        QVERIFY(lost);
        QCOMPARE(service.published(), 1);
        QVERIFY2(outcome.kind == SendOutcome::Kind::Unknown,
            qPrintable(SendOutcome::kindName(outcome.kind) + QLatin1Char(' ') + outcome.reason));
        const QList<KeepAliveFront::Seen> seen = front.seen();
        QVERIFY(seen.constLast().lost); // nothing came after the lost answer
        QCOMPARE(seen.constLast().onConnection, 1);
    }
};

POSTLOOM_TEST(PublishingRequestTest)
#include "PublishingRequestTest.moc"
