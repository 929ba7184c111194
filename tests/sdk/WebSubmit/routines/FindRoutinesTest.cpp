// The routines' Find against their doubles: a post made through Post is found by its title and
// body start, with the address Post gave; it is not found under another title, with another
// body, when the ledger already holds its address, or (where the service dates its posts)
// when it is older than the moment the ledger marked it sending. A service that cannot be
// read (a 5xx, nothing listening) is no "not found": Find raises.

#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/OutcomeRules.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/GhostDouble.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/QiitaDouble.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/TumblrDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QFile>
#include <QTest>

#include <memory>

using Doubles::HttpDouble;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::OutcomeRules;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::SitesIniFile;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

enum class Change { None, Title, Body, KnownUrl, SentLater, ServiceError, Unreachable };

// The services whose Find is written, in the order of the table of cases.
const QStringList FindKeys { QStringLiteral("wordpress_com"), QStringLiteral("cnblogs"), QStringLiteral("telegraph"),
    QStringLiteral("writeas"), QStringLiteral("devto"), QStringLiteral("ghost"), QStringLiteral("qiita"),
    QStringLiteral("mataroa"), QStringLiteral("blogger"), QStringLiteral("tumblr") };

// The services that date their posts in a zone we can compare (Telegraph and 博客园's
// getRecentPosts give no such date).
bool dated(const QString &key)
{
    return key != QLatin1String("cnblogs") && key != QLatin1String("telegraph");
}

struct Service
{
    std::unique_ptr<HttpDouble> server;
    QString login;
    QString password;
};

void writeSitesIni(const TempDataFolder &folder, const QString &key, const QString &base)
{
    QFile ini(folder.file(QStringLiteral("sites.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(key, base).toUtf8());
}

// One account on the double of `key`, and sites.ini pointing the routine at it.
Service makeService(const QString &key, const TempDataFolder &folder)
{
    Service s;
    if (key == QLatin1String("wordpress_com")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("app-pass-7Hk2");
        auto d = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::WordPress);
        d->addUser(s.login, s.password);
        d->addSite(s.login, QStringLiteral("alice.wordpress.com"), QStringLiteral("11"));
        s.server = std::move(d);
    } else if (key == QLatin1String("cnblogs")) {
        s.login = QStringLiteral("alice_login/alice-app");
        s.password = QStringLiteral("token-9f8e7d");
        auto d = std::make_unique<Doubles::MetaWeblogDouble>(Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        d->addBlog(QStringLiteral("alice_login"), s.password, QStringLiteral("alice-app"), QStringLiteral("554433"));
        writeSitesIni(folder, key, d->baseUrl() + QStringLiteral("/metaweblog"));
        s.server = std::move(d);
        return s;
    } else if (key == QLatin1String("telegraph")) {
        s.login = QStringLiteral("作者");
        s.password = QStringLiteral("tg-access-T0ken");
        auto d = std::make_unique<Doubles::TelegraphDouble>();
        d->addAccount(s.password);
        s.server = std::move(d);
    } else if (key == QLatin1String("writeas")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("wf-Pass-1");
        auto d = std::make_unique<Doubles::WriteFreelyDouble>();
        d->addUser(s.login, s.password, { QStringLiteral("poems") });
        s.server = std::move(d);
    } else if (key == QLatin1String("devto")) {
        s.login = QStringLiteral("alice_dev");
        s.password = QStringLiteral("devKey7Jk2m9");
        auto d = std::make_unique<Doubles::ForemDouble>();
        d->addKey(s.password, s.login);
        s.server = std::move(d);
    } else if (key == QLatin1String("ghost")) {
        const QString id = QStringLiteral("65a0c0ffee00000000000001");
        const QByteArray secret = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
        s.login = QStringLiteral("example.ghost.io");
        s.password = id + QLatin1Char(':') + QString::fromLatin1(secret.toHex());
        auto d = std::make_unique<Doubles::GhostDouble>();
        d->addKey(id, secret);
        s.server = std::move(d);
    } else if (key == QLatin1String("qiita")) {
        s.login = QStringLiteral("alice_q");
        s.password = QStringLiteral("qiitaToken0123abcd");
        auto d = std::make_unique<Doubles::QiitaDouble>();
        d->addToken(s.password, s.login);
        s.server = std::move(d);
    } else if (key == QLatin1String("mataroa")) {
        s.login = QStringLiteral("alice");
        s.password = QStringLiteral("mataroaKey42");
        auto d = std::make_unique<Doubles::MataroaDouble>();
        d->addKey(s.password, s.login);
        s.server = std::move(d);
    } else if (key == QLatin1String("blogger")) {
        auto d = std::make_unique<Doubles::GoogleDouble>(
            QStringLiteral("cid-123.apps.googleusercontent.com"), QStringLiteral("google-client-secret"));
        d->addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("3141592653589793"),
            QStringLiteral("https://alice.blogspot.com/"));
        s.login = QStringLiteral("3141592653589793");
        s.password = d->grantRefreshToken(QStringLiteral("alice@gmail.com"));
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(key, QStringLiteral("base_url"), d->baseUrl());
        ini.setValue(key, QStringLiteral("client_id"), QStringLiteral("cid-123.apps.googleusercontent.com"));
        ini.setSecret(key, QStringLiteral("client_secret"), QStringLiteral("google-client-secret"));
        ini.save();
        s.server = std::move(d);
        return s;
    } else {
        auto d = std::make_unique<Doubles::TumblrDouble>(
            QStringLiteral("tumblr-consumer-key"), QStringLiteral("tumblr-consumer-secret"));
        d->addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        s.login = QStringLiteral("alice-blog");
        s.password = d->grantAccess(QStringLiteral("alice"));
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(key, QStringLiteral("base_url"), d->baseUrl());
        ini.setValue(key, QStringLiteral("consumer_key"), QStringLiteral("tumblr-consumer-key"));
        ini.setSecret(key, QStringLiteral("consumer_secret"), QStringLiteral("tumblr-consumer-secret"));
        ini.save();
        s.server = std::move(d);
        return s;
    }
    writeSitesIni(folder, key, s.server->baseUrl());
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
        for (const QString &k : FindKeys) {
            const QByteArray key = k.toLatin1();
            QTest::addRow("%s: as sent", key.constData()) << k << Change::None << true;
            QTest::addRow("%s: another title", key.constData()) << k << Change::Title << false;
            QTest::addRow("%s: another body", key.constData()) << k << Change::Body << false;
            QTest::addRow("%s: address already recorded", key.constData()) << k << Change::KnownUrl << false;
            if (dated(k))
                QTest::addRow("%s: older than the sending mark", key.constData()) << k << Change::SentLater << false;
            QTest::addRow("%s: the service fails", key.constData()) << k << Change::ServiceError << false;
            QTest::addRow("%s: nothing listens", key.constData()) << k << Change::Unreachable << false;
        }
    }
    void findsTheRightPost()
    {
        QFETCH(QString, key);
        QFETCH(Change, change);
        QFETCH(bool, found);
        TempDataFolder folder;
        Service s = makeService(key, folder);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // An earlier post with the same title and another body: never taken for this one.
        const WebDataParam earlier { QStringLiteral("1"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>更早的另一篇。</p>"), QStringLiteral("标签") };
        QVERIFY(TestSupport::callRoutine(key, s.login, s.password, earlier).published);
        const WebDataParam article { QStringLiteral("2"), QStringLiteral("找回这篇"),
            QStringLiteral("<p>丢了回答的<b>这一篇</b>，<a href=\"https://example.com/a(1)\" "
                           "title=\"链接 3\">正文</a>开头。</p><ol><li>第二段。</li></ol>"),
            QStringLiteral("标签") };
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(key, s.login, s.password, article);
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));

        FindQuery query;
        query.title = change == Change::Title ? QStringLiteral("另一个标题") : article.DataTile;
        query.bodyStart = FindSupport::textStart(
            change == Change::Body ? QStringLiteral("<p>完全不同的正文</p>") : article.DataContent);
        // Two days on: past the day a service that dates posts by the day only gave this one.
        query.since = change == Change::SentLater ? before.addDays(2) : before;
        if (change == Change::KnownUrl)
            query.knownUrls << posted.text;
        const WebUserParam user { QStringLiteral("1"), s.login, s.password, key };
        const QString className = Routines::className(key);
        QVERIFY(OutcomeRules::canFind(className));
        if (change == Change::ServiceError || change == Change::Unreachable) {
            if (change == Change::ServiceError)
                s.server->setFailure(HttpDouble::Failure::Http500);
            else
                s.server.reset(); // the port it listened on is closed
            QVERIFY_THROWS_EXCEPTION(
                Harbek::WebSubmit::PostError, OutcomeRules::find(className, user, query));
            return;
        }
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
