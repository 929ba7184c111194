// The routines' Find against their doubles: a post made through Post is found by its title and
// body start, with the address Post gave; it is not found under another title, with another
// body, when the ledger already holds its address, or (where the service dates its posts)
// when it is older than the moment the ledger marked it sending.

#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/OutcomeRules.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/TelegraphDouble.h"

#include <QFile>
#include <QTest>

#include <memory>

using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::OutcomeRules;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

enum class Change { None, Title, Body, KnownUrl, SentLater };

struct Service
{
    std::unique_ptr<Doubles::MetaWeblogDouble> weblog;
    std::unique_ptr<Doubles::TelegraphDouble> telegraph;
    QString login;
    QString password;
    bool dated = false; // the service dates its posts in a zone we can compare
};

void writeSitesIni(const TempDataFolder &folder, const QString &key, const QString &base)
{
    QFile ini(folder.file(QStringLiteral("sites.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(key, base).toUtf8());
}

Service makeService(const QString &key, const TempDataFolder &folder)
{
    Service s;
    if (key == QLatin1String("wordpress_com")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("app-pass-7Hk2");
        s.weblog = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::WordPress);
        s.weblog->addUser(s.login, s.password);
        s.weblog->addSite(s.login, QStringLiteral("alice.wordpress.com"), QStringLiteral("11"));
        writeSitesIni(folder, key, s.weblog->baseUrl());
        s.dated = true;
    } else if (key == QLatin1String("cnblogs")) {
        s.login = QStringLiteral("alice_login/alice-app");
        s.password = QStringLiteral("token-9f8e7d");
        s.weblog = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        s.weblog->addBlog(
            QStringLiteral("alice_login"), s.password, QStringLiteral("alice-app"), QStringLiteral("554433"));
        writeSitesIni(folder, key, s.weblog->baseUrl() + QStringLiteral("/metaweblog"));
    } else {
        s.login = QStringLiteral("作者");
        s.password = QStringLiteral("tg-access-T0ken");
        s.telegraph = std::make_unique<Doubles::TelegraphDouble>();
        s.telegraph->addAccount(s.password);
        writeSitesIni(folder, key, s.telegraph->baseUrl());
    }
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class FindRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Harbek::WebSubmit::RegisterRoutines(); }

    void findsTheRightPost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("found");
        for (const char *key : { "wordpress_com", "cnblogs", "telegraph" }) {
            const QString k = QString::fromLatin1(key);
            QTest::addRow("%s: as sent", key) << k << Change::None << true;
            QTest::addRow("%s: another title", key) << k << Change::Title << false;
            QTest::addRow("%s: another body", key) << k << Change::Body << false;
            QTest::addRow("%s: address already recorded", key) << k << Change::KnownUrl << false;
        }
        QTest::addRow("wordpress_com: older than the sending mark")
            << QStringLiteral("wordpress_com") << Change::SentLater << false;
    }
    void findsTheRightPost()
    {
        QFETCH(QString, key);
        QFETCH(Change, change);
        QFETCH(bool, found);
        TempDataFolder folder;
        const Service s = makeService(key, folder);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // An earlier post with the same title and another body: never taken for this one.
        const WebDataParam earlier { QStringLiteral("1"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>更早的另一篇。</p>"), QString() };
        QVERIFY(TestSupport::callRoutine(key, s.login, s.password, earlier).published);
        const WebDataParam article { QStringLiteral("2"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>丢了回答的<b>这一篇</b>，正文开头。</p><p>第二段。</p>"), QString() };
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(key, s.login, s.password, article);
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));

        FindQuery query;
        query.title = change == Change::Title ? QStringLiteral("另一个标题") : article.DataTile;
        query.bodyStart = FindSupport::textStart(
            change == Change::Body ? QStringLiteral("<p>完全不同的正文</p>") : article.DataContent);
        query.since = change == Change::SentLater ? before.addSecs(FindSupport::ClockSlackSeconds + 3600) : before;
        if (change == Change::KnownUrl)
            query.knownUrls << posted.text;
        const WebUserParam user { QStringLiteral("1"), s.login, s.password, key };
        const QString className = Routines::className(key);
        QVERIFY(OutcomeRules::canFind(className));
        const std::optional<QString> url = OutcomeRules::find(className, user, query);
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, posted.text);
    }

    // A routine that has no Find says so, and the ledger then leaves its uncertain posts for
    // the operator to check: the registry answers exactly for the routines the table gives one.
    void routinesWithoutFindSaySo()
    {
        QVERIFY(OutcomeRules::canFind(Routines::className(QStringLiteral("wordpress_com"))));
        for (const Harbek::WebSubmit::Routine &routine : Routines::table())
            QCOMPARE(OutcomeRules::canFind(Routines::className(routine.key)), bool(routine.find));
        QVERIFY(!OutcomeRules::canFind(Routines::className(QStringLiteral("no_such_service"))));
    }
};

POSTLOOM_TEST(FindRoutinesTest)
#include "FindRoutinesTest.moc"
