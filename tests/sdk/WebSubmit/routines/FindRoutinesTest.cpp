// The routines' Find against their doubles: a post made through Post is found by its title and
// body start, with the address Post gave; it is not found under another title, with another
// body, when the ledger already holds its address, or (where the service dates its posts)
// when it is older than the moment the ledger marked it sending. A service that cannot be
// read (a 5xx, nothing listening, a success that holds no list) is no "not found": Find raises.

#include "sdk/Helper/Clock.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/FakeService.h"
#include "support/ManualClock.h"
#include "support/PostListDoubles.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/QiitaDouble.h"

#include <QFile>
#include <QTest>

#include <memory>

using Doubles::HttpDouble;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

int listRequests(const HttpDouble &server)
{
    int count = 0;
    for (const Doubles::RecordedRequest &request : server.requests())
        count += request.method == "GET" && request.target.startsWith("/api/me/posts") ? 1 : 0;
    return count;
}

enum class Change { None, Title, Body, KnownUrl, SentLater, ServiceError, Unreachable, EmptySuccess, ListedJustBefore };

} // namespace

Q_DECLARE_METATYPE(Change)

class FindRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:

    void findsTheRightPost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("found");
        for (const QString &k : TestSupport::postListKeys()) {
            const QByteArray key = k.toLatin1();
            QTest::addRow("%s: as sent", key.constData()) << k << Change::None << true;
            QTest::addRow("%s: another title", key.constData()) << k << Change::Title << false;
            QTest::addRow("%s: another body", key.constData()) << k << Change::Body << false;
            QTest::addRow("%s: address already recorded", key.constData()) << k << Change::KnownUrl << false;
            if (TestSupport::listDatesPosts(k))
                QTest::addRow("%s: older than the sending mark", key.constData()) << k << Change::SentLater << false;
            QTest::addRow("%s: the service fails", key.constData()) << k << Change::ServiceError << false;
            QTest::addRow("%s: nothing listens", key.constData()) << k << Change::Unreachable << false;
            QTest::addRow("%s: a success without the list", key.constData()) << k << Change::EmptySuccess << false;
        }
        // Write.as answers its list from a cache seconds old: a list read just before the post
        // was made must not hide it.
        QTest::addRow("writeas: the list was read just before the post")
            << QStringLiteral("writeas") << Change::ListedJustBefore << true;
    }
    void findsTheRightPost()
    {
        QFETCH(QString, key);
        QFETCH(Change, change);
        QFETCH(bool, found);
        // Write.as's Find waits out the service's list cache: on this clock, at once.
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        TestSupport::PostListDouble s = TestSupport::makePostListDouble(key, folder);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // An earlier post with the same title and another body: never taken for this one.
        const WebDataParam earlier { QStringLiteral("1"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>更早的另一篇。</p>"), QStringLiteral("标签") };
        QVERIFY(TestSupport::callRoutine(key, s.login, s.password, earlier).published);
        const WebUserParam user { QStringLiteral("1"), s.login, s.password, key };
        const std::shared_ptr<const Harbek::WebSubmit::Service> service = ServiceRegistry::find(key);
        QVERIFY(service);
        if (change == Change::ListedJustBefore) {
            FindQuery early { QStringLiteral("找回这篇"), QString(), QDateTime(), {} };
            QVERIFY(service->find(user, early).has_value()); // the earlier post
        }
        const WebDataParam article { QStringLiteral("2"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>丢了回答的<b>这一篇</b>，<a href=\"https://example.com/a(1)\" "
                           "title=\"链接 3\">正文</a>开头。</p><ol><li>第二段。</li></ol>"),
            QStringLiteral("标签") };
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(key, s.login, s.password, article);
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));

        FindQuery query;
        query.title = change == Change::Title ? QStringLiteral("另一个标题") : article.DataTile;
        query.bodyStart = FindSupport::sentStart(
            key, change == Change::Body ? QStringLiteral("<p>完全不同的正文</p>") : article.DataContent);
        // Two days on: past the day a service that dates posts by the day only gave this one.
        query.since = change == Change::SentLater ? before.addDays(2) : before;
        if (change == Change::KnownUrl)
            query.knownUrls << posted.text;
        QVERIFY(service->canFind());
        if (change == Change::ServiceError || change == Change::Unreachable || change == Change::EmptySuccess) {
            if (change == Change::ServiceError)
                s.server->setFailure(HttpDouble::Failure::Http500);
            else if (change == Change::EmptySuccess)
                s.server->setRewrite([](const httplib::Request &, httplib::Response &response) {
                    response.status = 200;
                    response.set_content("{}", "application/json");
                });
            else
                s.server.reset(); // the port it listened on is closed
            QVERIFY_THROWS_EXCEPTION(Harbek::WebSubmit::PostError, service->find(user, query));
            return;
        }
        const std::optional<QString> url = service->find(user, query);
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, posted.text);
    }

    // Write.as's Find reads the list only once the sending mark is 5 s behind (the service's
    // list cache is 4 s), waiting what is left of that on Helper::Clock: never longer, and not
    // at all when the mark is that old or missing. The bounds leave a second for the time the
    // test itself takes.
    void writeasWaitsOutTheListCache_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<int>("markedAgoMs"); // negative: a mark later than this clock's time
        QTest::addColumn<int>("minWaitMs");
        QTest::addColumn<int>("maxWaitMs");
        QTest::newRow("marked just now") << true << 0 << 4000 << 5000;
        QTest::newRow("marked 3 s ago") << true << 3000 << 1000 << 2000;
        QTest::newRow("marked 6 s ago") << true << 6000 << 0 << 0;
        QTest::newRow("no sending mark") << false << 0 << 0 << 0;
        QTest::newRow("a mark ahead of this clock") << true << -60000 << 5000 << 5000;
    }
    void writeasWaitsOutTheListCache()
    {
        QFETCH(bool, marked);
        QFETCH(int, markedAgoMs);
        QFETCH(int, minWaitMs);
        QFETCH(int, maxWaitMs);
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        const QString key = QStringLiteral("writeas");
        TestSupport::PostListDouble s = TestSupport::makePostListDouble(key, folder);
        const WebDataParam article { QStringLiteral("1"), QStringLiteral("等列表缓存"),
            QStringLiteral("<p>刚发的一篇。</p>"), QString() };
        QVERIFY(TestSupport::callRoutine(key, s.login, s.password, article).published);
        const int listsBefore = listRequests(*s.server);

        FindQuery query { article.DataTile, FindSupport::sentStart(key, article.DataContent),
            marked ? Harbek::Helper::Clock::currentDateTimeUtc().addMSecs(-markedAgoMs) : QDateTime(), {} };
        const WebUserParam user { QStringLiteral("1"), s.login, s.password, key };
        ServiceRegistry::find(key)->find(user, query);
        const auto waited = clock.waited().count();
        QVERIFY2(waited >= minWaitMs && waited <= maxWaitMs, qPrintable(QString::number(waited)));
        QCOMPARE(listRequests(*s.server), listsBefore + 1); // and then read the list, once
    }

    // Qiita lists a user's items only to a token with read_qiita: a token made for writing
    // alone cannot look, and the failure says what the token lacks.
    void qiitaTokenWithoutReadScopeCannotLook()
    {
        TempDataFolder folder;
        Doubles::QiitaDouble qiita;
        qiita.addToken(QStringLiteral("writeOnlyToken42"), QStringLiteral("alice_q"), true, false);
        QFile ini(folder.file(QStringLiteral("sites.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[qiita]\nbase_url=%1\n").arg(qiita.baseUrl()).toUtf8());
        ini.close();
        const WebUserParam user { QStringLiteral("1"), QStringLiteral("alice_q"), QStringLiteral("writeOnlyToken42"),
            QStringLiteral("qiita") };
        try {
            ServiceRegistry::find(QStringLiteral("qiita"))
                ->find(user, { QStringLiteral("标题"), QString(), QDateTime::currentDateTimeUtc(), {} });
            QFAIL("Find answered without reading the list");
        } catch (const Harbek::WebSubmit::PostError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("read_qiita")), qPrintable(e.message()));
        }
    }

    // A routine that has no Find says so, and the ledger then leaves its uncertain posts for
    // the operator to check: the registry serves each key the table's service, whose answer is
    // its own, and nothing for a key the table does not hold; a service without a look says so.
    void routinesWithoutFindSaySo()
    {
        QVERIFY(ServiceRegistry::find(QStringLiteral("wordpress_com"))->canFind());
        for (const Harbek::WebSubmit::Routine &routine : Routines::table())
            QCOMPARE(ServiceRegistry::find(routine.key), routine.service);
        QVERIFY(!ServiceRegistry::find(QStringLiteral("no_such_service")));
        const TestSupport::InstalledFake lookless(QStringLiteral("no_such_service"),
            [](const WebUserParam &, const WebDataParam &) { return Harbek::WebSubmit::PostOutcome::ok(QString()); });
        QVERIFY(!ServiceRegistry::find(QStringLiteral("no_such_service"))->canFind());
    }
};

POSTLOOM_TEST(FindRoutinesTest)
#include "FindRoutinesTest.moc"
