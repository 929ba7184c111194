// Find on the services that list an account's posts back by date (LiveJournal and
// Dreamwidth's getevents, Hatena and Livedoor's collection feeds, Micro.blog's q=source),
// against their doubles: the post Post made is found with the address Post gave; a post
// with another title or body, an address the ledger already holds, or an identical copy
// made before the sending time is not taken for it; the list is read only as far back as
// the sending time, and a list that never gets there, a service that cannot be reached, a
// 500 or refused credentials raise instead of saying "not found".

#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "support/JobFixtures.h"
#include "support/ListingServices.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"

#include <QTest>

#include <exception>

using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using TestSupport::ListingService;

namespace {

enum class Change { None, Title, Body, KnownUrl, OnlyAnOlderCopy };

const QString Title = QStringLiteral("找回这篇 Find me");
const QString Body = QStringLiteral("<p>丢了回答的<b>这一篇</b>，正文开头 with "
                                    "<a href=\"https://example.org/x\">a link</a>.</p><p>第二段。</p>");

std::optional<QString> find(const ListingService &s, const FindQuery &query)
{
    const WebUserParam user { QStringLiteral("1"), s.login, s.password, s.key };
    return ServiceRegistry::find(s.key)->find(user, query);
}

FindQuery queryFor(const QString &key, const QString &title, const QString &body, const QDateTime &since)
{
    FindQuery query;
    query.title = title;
    query.bodyStart = FindSupport::sentStart(key, body);
    query.since = since;
    return query;
}

// Whether the look raised (it could not look), as opposed to answering found or not.
bool raises(const ListingService &s, const FindQuery &query, QString *message)
{
    try {
        find(s, query);
    } catch (const std::exception &e) {
        *message = QString::fromUtf8(e.what());
        return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class FindInListingsTest final : public QObject
{
    Q_OBJECT

private slots:

    void everyListingServiceHasFind()
    {
        for (const QString &key : ListingService::keys())
            QVERIFY2(ServiceRegistry::find(key) && ServiceRegistry::find(key)->canFind(), qPrintable(key));
    }

    void findsTheRightPost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("found");
        for (const QString &key : ListingService::keys()) {
            const QByteArray k = key.toUtf8();
            QTest::addRow("%s: as sent", k.constData()) << key << Change::None << true;
            QTest::addRow("%s: another title", k.constData()) << key << Change::Title << false;
            QTest::addRow("%s: another body", k.constData()) << key << Change::Body << false;
            QTest::addRow("%s: address already recorded", k.constData()) << key << Change::KnownUrl << false;
            QTest::addRow("%s: only a copy older than the sending mark", k.constData())
                << key << Change::OnlyAnOlderCopy << false;
        }
    }
    void findsTheRightPost()
    {
        QFETCH(QString, key);
        QFETCH(Change, change);
        QFETCH(bool, found);
        TempDataFolder folder;
        ListingService s(key, folder);
        const QDateTime since = QDateTime::currentDateTimeUtc();
        // Posts of the same title from before: another body a day ago, and (in one case) the
        // very same text two days ago, as a repost of an old article would be.
        s.addEarlier(Title, QStringLiteral("<p>更早的另一篇。</p>"), since.addDays(-1));
        if (change == Change::OnlyAnOlderCopy) {
            s.addEarlier(Title, Body, since.addDays(-2));
        } else {
            const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(
                key, s.login, s.password, WebDataParam { QStringLiteral("2"), Title, Body, QString() });
            QVERIFY2(posted.published, qPrintable(posted.text + posted.error));
            FindQuery query = queryFor(s.key, change == Change::Title ? QStringLiteral("另一个标题") : Title,
                change == Change::Body ? QStringLiteral("<p>完全不同的正文</p>") : Body, since);
            if (change == Change::KnownUrl)
                query.knownUrls << posted.text;
            const std::optional<QString> url = find(s, query);
            QCOMPARE(url.has_value(), found);
            if (found)
                QCOMPARE(*url, posted.text);
            return;
        }
        QVERIFY(!find(s, queryFor(s.key, Title, Body, since)).has_value());
    }

    // A post to a community is looked for among the community's entries (usejournal), not the
    // account's own journal, where the same text may well stand too.
    void findsACommunityEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("livejournal") << QStringLiteral("livejournal");
        QTest::newRow("dreamwidth") << QStringLiteral("dreamwidth");
    }
    void findsACommunityEntry()
    {
        QFETCH(QString, key);
        TempDataFolder folder;
        ListingService s(key, folder);
        const QDateTime since = QDateTime::currentDateTimeUtc();
        const TestSupport::RoutineOutcome own = TestSupport::callRoutine(
            key, s.login, s.password, WebDataParam { QStringLiteral("1"), Title, Body, QString() });
        QVERIFY(own.published);
        s.joinCommunity(QStringLiteral("writers_club"));
        FindQuery query = queryFor(s.key, Title, Body, since);
        query.knownUrls << own.text;
        QVERIFY(!find(s, query).has_value());
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(
            key, s.login, s.password, WebDataParam { QStringLiteral("2"), Title, Body, QString() });
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));
        QVERIFY(posted.text.contains(QLatin1String("writers-club.")));
        const std::optional<QString> url = find(s, query);
        QVERIFY(url.has_value());
        QCOMPARE(*url, posted.text);
    }

    // The post sits under newer ones on a later page: the pages are followed back to it. An
    // account whose first page already reaches before the sending time is read no further.
    void readsBackOnlyAsFarAsTheSendingTime_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("newerPosts");
        QTest::addColumn<int>("pagesRead");
        // Pages of 10 (the AtomPub doubles) or 20 (Find's q=source pages); getevents gives 50.
        QTest::newRow("hatena: two pages of newer posts") << QStringLiteral("hatena") << 15 << 2;
        QTest::newRow("livedoor: two pages of newer posts") << QStringLiteral("livedoor") << 15 << 2;
        QTest::newRow("microblog: two pages of newer posts") << QStringLiteral("microblog") << 25 << 2;
        QTest::newRow("livejournal: newer posts") << QStringLiteral("livejournal") << 30 << 1;
    }
    void readsBackOnlyAsFarAsTheSendingTime()
    {
        QFETCH(QString, key);
        QFETCH(int, newerPosts);
        QFETCH(int, pagesRead);
        TempDataFolder folder;
        ListingService s(key, folder);
        const QDateTime since = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 40; ++i)
            s.addEarlier(QStringLiteral("旧文%1").arg(i), QStringLiteral("<p>旧的正文</p>"), since.addDays(-3 - i));
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(
            key, s.login, s.password, WebDataParam { QStringLiteral("2"), Title, Body, QString() });
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));
        for (int i = 0; i < newerPosts; ++i)
            s.addEarlier(QStringLiteral("新文%1").arg(i), QStringLiteral("<p>之后的正文</p>"), since.addSecs(60 + i));

        const std::optional<QString> url = find(s, queryFor(s.key, Title, Body, since));
        QVERIFY(url.has_value());
        QCOMPARE(*url, posted.text);
        QCOMPARE(s.listReads(), pagesRead);

        // Not there at all: the page that reaches the old posts is the last one read.
        const int before = s.listReads();
        QVERIFY(!find(s, queryFor(s.key, QStringLiteral("从未发出的标题"), Body, since)).has_value());
        QCOMPARE(s.listReads() - before, pagesRead);
    }

    // Every post the service lists is newer than the sending time, as far as Find reads:
    // the post may be further back, so Find cannot say it is not there.
    void aListThatNeverReachesTheSendingTimeRaises_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("newerPosts");
        QTest::newRow("livejournal") << QStringLiteral("livejournal") << 50;
        QTest::newRow("dreamwidth") << QStringLiteral("dreamwidth") << 50;
        QTest::newRow("hatena") << QStringLiteral("hatena") << 101;
        QTest::newRow("livedoor") << QStringLiteral("livedoor") << 101;
        QTest::newRow("microblog") << QStringLiteral("microblog") << 101;
    }
    void aListThatNeverReachesTheSendingTimeRaises()
    {
        QFETCH(QString, key);
        QFETCH(int, newerPosts);
        TempDataFolder folder;
        ListingService s(key, folder);
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 0; i < newerPosts; ++i)
            s.addEarlier(QStringLiteral("新文%1").arg(i), QStringLiteral("<p>之后的正文</p>"), since.addSecs(60 * i));
        QString message;
        QVERIFY(raises(s, queryFor(s.key, Title, Body, since), &message));
        QVERIFY2(message.contains(QStringLiteral("无法确定")), qPrintable(message));
    }

    void aServiceThatCannotBeAskedRaises_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fault");
        for (const QString &key : ListingService::keys()) {
            const QByteArray k = key.toUtf8();
            QTest::addRow("%s: nothing listening", k.constData()) << key << QStringLiteral("closed");
            QTest::addRow("%s: 500", k.constData()) << key << QStringLiteral("500");
            QTest::addRow("%s: credentials refused", k.constData()) << key << QStringLiteral("credentials");
        }
    }
    void aServiceThatCannotBeAskedRaises()
    {
        QFETCH(QString, key);
        QFETCH(QString, fault);
        TempDataFolder folder;
        ListingService s(key, folder);
        const QDateTime since = QDateTime::currentDateTimeUtc();
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(
            key, s.login, s.password, WebDataParam { QStringLiteral("2"), Title, Body, QString() });
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));
        if (fault == QLatin1String("closed"))
            TestSupport::pointSitesAt(
                folder, { { key, QStringLiteral("http://127.0.0.1:%1").arg(Doubles::refusingPort()) } });
        else if (fault == QLatin1String("500"))
            s.http().setFailure(Doubles::HttpDouble::Failure::Http500);
        else
            s.refuseCredentials();
        QString message;
        QVERIFY(raises(s, queryFor(s.key, Title, Body, since), &message));
        QVERIFY(!message.isEmpty());
    }
};

POSTLOOM_TEST(FindInListingsTest)
#include "FindInListingsTest.moc"
