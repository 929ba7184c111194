/*
 * Runs the posting routines of four blog services against protocol doubles, then compares what the
 * routine reported with what the double stored and which calls it received. A test first makes its
 * data folder, then calls makeService(), which creates the double with one account and writes its
 * address to sites.ini, and only then posts. The outcome separates published, refused with a
 * message in text, raised with a message in error, and cancelled. Several tests post more than
 * once through one service, because what the routine keeps between posts (site, blog id, session)
 * is what they check.
 */
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <memory>

using namespace Harbek::WebSubmit;
using Doubles::HttpDouble;
using Doubles::LjDouble;
using Doubles::MetaWeblogDouble;

// addColumn() and QFETCH carry values through Qt's meta-type system. The declaration has to stand
// at global scope and before transportFailuresRaise_data() first uses the enum as a column type.
Q_DECLARE_METATYPE(Doubles::HttpDouble::Failure)

namespace {

using Outcome = TestSupport::RoutineOutcome;

// The default text is chosen to expose escaping and encoding errors on the way through XML: a bare
// & and angle brackets in the title, an existing &amp; entity, a line break and an emoji outside
// the basic plane in the body. A changed title is enough to make a different article, which the
// tests with several posts rely on.
WebDataParam article(const QString &title = QStringLiteral("测试标题 & <特殊> 字符"))
{
    // The tag string mixes an ASCII comma followed by a space with a full-width comma, so both
    // separators are exercised in one post.
    return { QStringLiteral("7"), title, QStringLiteral("<p>你好，<b>世界</b> &amp; more</p>\n<p>第二段 😀</p>"),
        QStringLiteral("标签一, tag two，第三") };
}

// The result expected from splitting article()'s tag string: both kinds of comma separate, the
// space after the first comma is dropped, and the space inside "tag two" stays.
const QStringList ArticleTags { QStringLiteral("标签一"), QStringLiteral("tag two"), QStringLiteral("第三") };

// What a double stored, whatever its protocol.
struct Stored
{
    QString title;
    QString body;
    QStringList tags;
    // The address the double holds for the post; on success the routine's text must equal it.
    QString url;
    bool live = false; // published, not a draft; HTML taken as it is
};

// One service's double with one account, and sites.ini pointing the routine at it.
struct Service
{
    // Used twice with the same spelling: as the section name in sites.ini and as the key by which
    // the routine is called.
    QString key;
    QString displayName;
    QString login;
    QString password;
    // makeService() sets exactly one of weblog and lj. server() and stored() test weblog and
    // otherwise dereference lj, so a Service must not be used before one of them is filled.
    std::unique_ptr<MetaWeblogDouble> weblog;
    std::unique_ptr<LjDouble> lj;

    Doubles::XmlRpcDouble &server() const
    {
        // The two doubles are different classes, so each branch is cast to the shared base to give
        // the conditional expression one type.
        return weblog ? static_cast<Doubles::XmlRpcDouble &>(*weblog) : static_cast<Doubles::XmlRpcDouble &>(*lj);
    }

    // Brings both protocols to one shape so that a test can compare fields without knowing the
    // service. What counts as live differs: a weblog post needs the status "publish", while a
    // journal entry must be both preformatted and public.
    QList<Stored> stored() const
    {
        QList<Stored> list;
        if (weblog) {
            for (const auto &p : weblog->posts())
                list.append({ p.title, p.content, p.tags, p.link, p.status == QLatin1String("publish") });
        } else {
            for (const auto &e : lj->entries())
                list.append(
                    { e.subject, e.event, e.tags, e.url, e.preformatted && e.security == QLatin1String("public") });
        }
        return list;
    }

    // Counts exact matches in the double's list of received calls, over the whole life of the
    // double. Expected numbers in the tests are therefore running totals, not counts per post.
    int calls(const QString &method) const { return int(server().methods().count(method)); }

    // Reads key, login and password at the time of the call, so a test may change login or
    // password after makeService() and the double still knows only the original account.
    Outcome post(const WebDataParam &data = article()) const
    {
        return TestSupport::callRoutineOnThread(key, login, password, data);
    }
    // Runs the routine on the calling thread. stopDuringAPostIsNoFailure needs this, since it
    // supplies its own worker and the stop request has to reach the thread that does the posting.
    Outcome postHere(const WebDataParam &data = article()) const
    {
        return TestSupport::callRoutine(key, login, password, data);
    }
};

// Appends one section per call, for example "[livejournal]" followed by its base_url line, so an
// earlier section in the same folder is kept. The folder must already exist when this is called.
void writeSitesIni(const TempDataFolder &folder, const QString &section, const QString &baseUrl)
{
    QFile file(folder.file(QStringLiteral("sites.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(section, baseUrl).toUtf8());
}

// Builds the double, registers the account and points sites.ini at it, in that order, because the
// address comes from the double. A key other than the first three falls through to Dreamwidth, so
// a new service needs its own branch here.
std::unique_ptr<Service> makeService(const QString &key, const TempDataFolder &folder)
{
    auto s = std::make_unique<Service>();
    s->key = key;
    if (key == QLatin1String("wordpress_com")) {
        s->displayName = QStringLiteral("WordPress.com");
        s->login = QStringLiteral("alice");
        s->password = QStringLiteral("app-pass-7Hk2");
        s->weblog = std::make_unique<MetaWeblogDouble>(MetaWeblogDouble::Flavor::WordPress);
        s->weblog->addUser(s->login, s->password);
        // Two sites under one login, with ids 11 and 12. A login that names no site is expected to
        // post to alice.wordpress.com; the second site exists so that choosing by name can be told
        // apart from that default.
        s->weblog->addSite(s->login, QStringLiteral("alice.wordpress.com"), QStringLiteral("11"));
        s->weblog->addSite(s->login, QStringLiteral("alice-two.wordpress.com"), QStringLiteral("12"));
        writeSitesIni(folder, key, s->weblog->baseUrl());
    } else if (key == QLatin1String("cnblogs")) {
        s->displayName = QStringLiteral("博客园");
        // The part before the slash is the login name and the part after it the blog's app name.
        // The double gets the two separately in addBlog(), so a routine that sent the whole string
        // as the user name would be refused.
        s->login = QStringLiteral("alice_login/alice-app");
        s->password = QStringLiteral("token-9f8e7d");
        s->weblog = std::make_unique<MetaWeblogDouble>(MetaWeblogDouble::Flavor::Cnblogs);
        s->weblog->addBlog(
            QStringLiteral("alice_login"), s->password, QStringLiteral("alice-app"), QStringLiteral("554433"));
        // Unlike the other services, the configured address carries a path. The last row of
        // cnblogsKeepsThePostWhenItsLinkCannotBeRead depends on this path not turning up in a
        // post's address.
        writeSitesIni(folder, key, s->weblog->baseUrl() + QStringLiteral("/metaweblog"));
    } else if (key == QLatin1String("livejournal")) {
        s->displayName = QStringLiteral("LiveJournal");
        s->login = QStringLiteral("alice_lj");
        s->password = QStringLiteral("Zq9-lj-secret");
        s->lj = std::make_unique<LjDouble>(LjDouble::Flavor::LiveJournal);
        s->lj->addUser(s->login, s->password);
        writeSitesIni(folder, key, s->lj->baseUrl());
    } else {
        s->displayName = QStringLiteral("Dreamwidth");
        s->login = QStringLiteral("alice");
        s->password = QStringLiteral("Zq9-dw-secret");
        s->lj = std::make_unique<LjDouble>(LjDouble::Flavor::Dreamwidth);
        // The third argument is an API key for the same account; dreamwidthTakesAnApiKeyAsPassword
        // uses it in place of the password.
        s->lj->addUser(s->login, s->password, QStringLiteral("apikey-31415"));
        writeSitesIni(folder, key, s->lj->baseUrl());
    }
    return s;
}

// The key serves as both row name and value, so a failure report names the service.
void addServiceRows()
{
    QTest::addColumn<QString>("key");
    for (const char *key : { "wordpress_com", "cnblogs", "livejournal", "dreamwidth" })
        QTest::newRow(key) << QString::fromLatin1(key);
}

// Searches the request bodies as raw UTF-8 bytes, not headers or addresses. Text that XML would
// escape, such as &, would not be found in its plain form; the account passwords used here contain
// no such characters.
bool anyRequestContains(const HttpDouble &server, const QString &text)
{
    for (const auto &r : server.requests()) {
        if (r.body.contains(text.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs a slot once for each row supplied by the slot of the same name ending in _data.
// Folder, double and account are built inside the test function, so each row starts with a new
// double.
class WebSubmitRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails. A service
    // absent from the registry thus shows up as one clear failure instead of many confusing ones.
    void initTestCase()
    {
        for (const char *key : { "wordpress_com", "cnblogs", "livejournal", "dreamwidth" })
            QVERIFY(Harbek::WebSubmit::ServiceRegistry::find(QLatin1String(key)));
    }

    void publishesAndReturnsTheUrl_data() { addServiceRows(); }
    void publishesAndReturnsTheUrl()
    {
        QFETCH(QString, key);
        // Declared before the service because makeService() writes sites.ini into it, and because
        // locals are destroyed in reverse order, which keeps the folder until the double is gone.
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        const Outcome o = service->post();
        // Both strings are printed since the reason may sit in either: a refusal by the service is
        // reported in text, a raised failure in error.
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        const QList<Stored> stored = service->stored();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(o.text, stored[0].url);
        QCOMPARE(stored[0].title, article().DataTile);
        // The body must come back character for character: "&amp;" may neither turn into "&" nor
        // be escaped a second time.
        QCOMPARE(stored[0].body, article().DataContent);
        QCOMPARE(stored[0].tags, ArticleTags);
        QVERIFY(stored[0].live);
    }

    void wrongPasswordGivesTheServiceMessage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("serviceText");
        QTest::addColumn<QStringList>("calls");
        // The password is already refused while looking up the user's sites, so wp.newPost must
        // not appear in the list.
        QTest::newRow("wordpress_com") << QStringLiteral("wordpress_com") << QStringLiteral("403")
                                       << QStringLiteral("Incorrect username or password.")
                                       << QStringList { QStringLiteral("wp.getUsersBlogs") };
        QTest::newRow("cnblogs") << QStringLiteral("cnblogs") << QStringLiteral("0")
                                 << QStringLiteral("用户名或密码错误")
                                 << QStringList { QStringLiteral("blogger.getUsersBlogs") };
        // One challenge only: a fresh one is not taken as expired.
        QTest::newRow("livejournal") << QStringLiteral("livejournal") << QStringLiteral("101")
                                     << QStringLiteral("Invalid password")
                                     << QStringList { QStringLiteral("LJ.XMLRPC.getchallenge"),
                                            QStringLiteral("LJ.XMLRPC.postevent") };
        // The session request is the first call and the one that is refused, so no post event may
        // follow it.
        QTest::newRow("dreamwidth") << QStringLiteral("dreamwidth") << QStringLiteral("101")
                                    << QStringLiteral("Invalid password")
                                    << QStringList { QStringLiteral("LJ.XMLRPC.sessiongenerate") };
    }
    void wrongPasswordGivesTheServiceMessage()
    {
        QFETCH(QString, key);
        QFETCH(QString, code);
        QFETCH(QString, serviceText);
        QFETCH(QStringList, calls);
        TempDataFolder folder(false);
        auto service = makeService(key, folder);
        // Changed only after the double has registered the real password, so the routine sends one
        // the double does not know.
        service->password = QStringLiteral("wrong-Pw-314");
        const Outcome o = service->post();
        QVERIFY(!o.published);
        QVERIFY(!o.raised);
        // The user has to see which service refused, its code and its own words. For LiveJournal
        // that means "LiveJournal", "101" and "Invalid password" in one message.
        QVERIFY2(o.text.contains(service->displayName) && o.text.contains(code) && o.text.contains(serviceText),
            qPrintable(o.text));
        QVERIFY(!o.text.contains(service->password));
        QVERIFY(service->stored().isEmpty());
        // Compares the complete list in order, so a second attempt with the same bad password
        // would fail the test just as a wrong method would.
        QCOMPARE(service->server().methods(), calls);
    }

    // An answer that is no usable XML-RPC reply is raised, in contrast to a fault from the
    // service, which is returned as an unpublished outcome with text. Each service is tried with
    // both kinds of broken answer.
    void transportFailuresRaise_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<HttpDouble::Failure>("failure");
        QTest::addColumn<QString>("says");
        for (const char *key : { "wordpress_com", "cnblogs", "livejournal", "dreamwidth" }) {
            QTest::addRow("%s, HTTP 500", key)
                << QString::fromLatin1(key) << HttpDouble::Failure::Http500 << QStringLiteral("HTTP 500");
            QTest::addRow("%s, malformed", key)
                << QString::fromLatin1(key) << HttpDouble::Failure::Malformed << QStringLiteral("XML-RPC");
        }
    }
    void transportFailuresRaise()
    {
        QFETCH(QString, key);
        QFETCH(HttpDouble::Failure, failure);
        QFETCH(QString, says);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // Set before the post, so the very first call meets the failure, whichever method that is
        // for the service.
        service->server().setFailure(failure);
        const Outcome o = service->post();
        QVERIFY(o.raised);
        QVERIFY(!o.published);
        QVERIFY2(o.error.contains(service->displayName) && o.error.contains(says), qPrintable(o.error));
        QVERIFY(!o.error.contains(service->password));
    }

    void stopDuringAPostIsNoFailure_data() { addServiceRows(); }
    void stopDuringAPostIsNoFailure()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        service->server().setFailure(HttpDouble::Failure::Stall);
        // The worker writes to this variable by reference. It is declared before the run so that
        // it outlives it, and it is read only after waitFinished() has succeeded.
        Outcome o;
        Doubles::WorkerRun run([&] { o = service->postHere(); });
        // Waiting until the double holds a request open makes sure the stop arrives in the middle
        // of a call. Without it the stop could come before anything was sent, and the test would
        // check a different case.
        QVERIFY(service->server().waitForStall(std::chrono::seconds(10)));
        run.requestStop();
        QVERIFY(run.waitFinished(std::chrono::seconds(10)));
        // Cancelling is an outcome of its own: neither published nor raised, so it is not reported
        // to the user as an error.
        QVERIFY(o.cancelled);
        QVERIFY(!o.published && !o.raised);
    }

    void faultTextNeverShowsTheSecret_data() { addServiceRows(); }
    void faultTextNeverShowsTheSecret()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // The service's own fault text repeats the password. The routine must mask only that part:
        // for WordPress.com "bad login for app-pass-7Hk2" becomes "bad login for ***", while the
        // rest of the text and the code "Server" stay readable.
        service->server().failNextCall(
            { QStringLiteral("Server"), QStringLiteral("bad login for ") + service->password, true });
        const Outcome o = service->post();
        QVERIFY(!o.published);
        QVERIFY2(o.text.contains(QStringLiteral("bad login for ***")) && o.text.contains(QStringLiteral("Server")),
            qPrintable(o.text));
    }

    // WordPress.com: which site a login name addresses.
    void wordPressPicksTheSite_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("host"); // empty: no such site
        QTest::newRow("primary by default") << QStringLiteral("alice") << QStringLiteral("alice.wordpress.com");
        QTest::newRow("named site") << QStringLiteral("alice|alice-two.wordpress.com")
                                    << QStringLiteral("alice-two.wordpress.com");
        QTest::newRow("pasted address") << QStringLiteral(" alice | https://www.Alice-Two.wordpress.com/ ")
                                        << QStringLiteral("alice-two.wordpress.com");
        QTest::newRow("unknown site") << QStringLiteral("alice|bob.wordpress.com") << QString();
    }
    void wordPressPicksTheSite()
    {
        QFETCH(QString, login);
        QFETCH(QString, host);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("wordpress_com"), folder);
        service->login = login;
        const Outcome o = service->post();
        const auto posts = service->weblog->posts();
        // An unknown site must not fall back to the primary one. The message names the site asked
        // for and also one the account really has, so the user can correct the login.
        if (host.isEmpty()) {
            QVERIFY(!o.published);
            QVERIFY2(o.text.contains(QStringLiteral("bob.wordpress.com"))
                    && o.text.contains(QStringLiteral("alice-two.wordpress.com")),
                qPrintable(o.text));
            QVERIFY(posts.isEmpty());
            return;
        }
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].site, host);
        // Host and id are checked together because a post sent to the right address with the other
        // site's id would still be wrong: alice-two belongs to 12, the primary site to 11.
        QCOMPARE(
            posts[0].blogId, host.startsWith(QLatin1String("alice-two")) ? QStringLiteral("12") : QStringLiteral("11"));
    }

    void wordPressRediscoversAMovedSiteOnce()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("wordpress_com"), folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        QVERIFY(service->post(article(QStringLiteral("two"))).published);
        // Two posts, one lookup: the second post uses the site found by the first.
        QCOMPARE(service->calls(QStringLiteral("wp.getUsersBlogs")), 1); // the site was kept

        // The endpoint kept from the first lookup is now out of date. The third post has to notice
        // this, look up the sites again, which raises the count from 1 to 2, and then send the
        // article to the new endpoint.
        service->weblog->moveSite(QStringLiteral("alice.wordpress.com"));
        const Outcome o = service->post(article(QStringLiteral("three")));
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(service->calls(QStringLiteral("wp.getUsersBlogs")), 2);
        // Exactly three posts, so the attempt against the old endpoint left no duplicate behind.
        QCOMPARE(service->weblog->posts().size(), 3);
        // The new endpoint must also replace the old one in the login cache; otherwise later posts
        // would begin with the outdated address again.
        QVERIFY(CacheWebUser::GetCache(QStringLiteral("wordpress_com"), service->login)
                    .contains(service->weblog->siteEndpoint(QStringLiteral("alice.wordpress.com"))));
    }

    void wordPressKeepsThePostWhenTheLinkIsMissing()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("wordpress_com"), folder);
        service->weblog->setOmitLinks(true);
        const Outcome o = service->post();
        QVERIFY(o.published);
        QCOMPARE(o.text, QStringLiteral("https://alice.wordpress.com/?p=%1").arg(service->weblog->posts().at(0).id));
    }

    // wp.newPost closes comments on a post that does not say otherwise; the site's own
    // defaults are read once per login (kept in the login cache) and sent with each post.
    void wordPressSendsTheSiteDiscussionDefaults_data()
    {
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("pings");
        QTest::addColumn<bool>("optionsFail");
        QTest::addColumn<QString>("sentComments"); // what the posts end up with
        QTest::addColumn<QString>("sentPings");
        QTest::newRow("open site") << "open"
                                   << "open" << false << "open"
                                   << "open";
        QTest::newRow("comments closed, pings open") << "closed"
                                                     << "open" << false << "closed"
                                                     << "open";
        QTest::newRow("pings closed") << "open"
                                      << "closed" << false << "open"
                                      << "closed";
        // A site that will not tell: WordPress's own defaults, and a log line.
        QTest::newRow("options refused") << "open"
                                         << "open" << true << "closed"
                                         << "open";
    }
    void wordPressSendsTheSiteDiscussionDefaults()
    {
        QFETCH(QString, comments);
        QFETCH(QString, pings);
        QFETCH(bool, optionsFail);
        QFETCH(QString, sentComments);
        QFETCH(QString, sentPings);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("wordpress_com"), folder);
        service->weblog->setDiscussionDefaults(QStringLiteral("alice.wordpress.com"), comments, pings);
        // The fault is tied to wp.getOptions by name, because the site lookup may come first and
        // has to succeed.
        if (optionsFail)
            service->weblog->failNextCall(
                { QStringLiteral("403"), QStringLiteral("Sorry, you are not allowed to do that.") },
                QStringLiteral("wp.getOptions"));
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        QVERIFY(service->post(article(QStringLiteral("two"))).published);
        // Still one call after two posts, also in the row where the options were refused: that
        // result is kept as well and not asked for again with the next post.
        QCOMPARE(service->calls(QStringLiteral("wp.getOptions")), 1);
        // Checks both posts, since the second one gets its values from what was kept rather than
        // from a new answer.
        for (const auto &post : service->weblog->posts()) {
            QCOMPARE(post.commentStatus, sentComments);
            QCOMPARE(post.pingStatus, sentPings);
        }
    }

    // WordPress with XML-RPC switched off answers every call with HTTP 405 and a fault
    // body; the fault's text is the reason, not an HTTP error.
    void wordPressSaysWhenXmlRpcIsOff()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("wordpress_com"), folder);
        service->weblog->setXmlRpcDisabled(true);
        const Outcome o = service->post();
        // A refusal and not a raised failure, unlike the plain HTTP 500 in transportFailuresRaise,
        // because here the body carries a fault that can be read.
        QVERIFY2(!o.published && !o.raised, qPrintable(o.text + o.error));
        QVERIFY2(o.text.contains(QStringLiteral("XML-RPC services are disabled on this site.")), qPrintable(o.text));
        QVERIFY(o.text.contains(QStringLiteral("405")));
        QVERIFY(service->weblog->posts().isEmpty());
    }

    // A 429 over XML-RPC is a refusal for now with its delay; the routines do not take it
    // for a stale blog and look it up again.
    void xmlRpcRateRefusal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("wordpress_com") << QStringLiteral("wordpress_com");
        QTest::newRow("cnblogs") << QStringLiteral("cnblogs");
        QTest::newRow("livejournal") << QStringLiteral("livejournal");
    }
    void xmlRpcRateRefusal()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published); // the blog is known and kept
        const int calls = int(service->server().methods().size());
        // From here on the double's answers are replaced. The body is plain text without a fault,
        // so the 90 seconds in the message can come only from the Retry-After header.
        service->server().setRewrite([](const httplib::Request &, httplib::Response &response) {
            response.status = 429;
            response.set_header("Retry-After", "90");
            response.set_content("Too Many Requests", "text/plain");
        });
        const Outcome o = service->post(article(QStringLiteral("two")));
        QVERIFY2(!o.published && !o.raised, qPrintable(o.text + o.error));
        QVERIFY2(o.text.contains(QStringLiteral("请求过于频繁，请 90 秒后再试")), qPrintable(o.text));
        // One request: refused, and nothing else asked (LiveJournal: its challenge).
        QCOMPARE(int(service->server().requests().size()) - calls, 1);
    }

    void cnblogsAsksForTheBlogIdAgainOnce()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("cnblogs"), folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        service->weblog->renumberBlog(QStringLiteral("alice-app"), QStringLiteral("998877"));
        const Outcome o = service->post(article(QStringLiteral("two")));
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // The first post makes one lookup and one newPost. The second sends newPost with the kept
        // id 554433 and is refused, looks up the blog again, and sends newPost with 998877. That
        // gives 2 lookups and 3 newPost calls.
        QCOMPARE(service->calls(QStringLiteral("blogger.getUsersBlogs")), 2);
        QCOMPARE(service->calls(QStringLiteral("metaWeblog.newPost")), 3); // the stale id, then the new one
        QCOMPARE(service->weblog->posts().at(1).blogId, QStringLiteral("998877"));

        // With nothing changed, a refused post is not sent twice.
        service->weblog->failNextCall({ QStringLiteral("0"), QStringLiteral("发布太频繁") });
        const Outcome refused = service->post(article(QStringLiteral("three")));
        QVERIFY(!refused.published);
        QVERIFY(refused.text.contains(QStringLiteral("发布太频繁")));
        // The fault hits the next call of any method, which is newPost because the blog id is
        // already kept; that makes 4. The routine then looks up the blog once more, finds 998877
        // unchanged and stops, so lookups reach 3 and newPost stays at 4.
        QCOMPARE(service->calls(QStringLiteral("metaWeblog.newPost")), 4);
        QCOMPARE(service->calls(QStringLiteral("blogger.getUsersBlogs")), 3);
    }

    void cnblogsLoginNameForms_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("published");
        QTest::newRow("login/blogApp") << QStringLiteral("alice_login/alice-app") << true;
        // The double knows the user as "alice_login", so using "alice-app" for both parts has to
        // be refused.
        QTest::newRow("blogApp alone is also the login") << QStringLiteral("alice-app") << false;
        QTest::newRow("blogApp with a slash in it") << QStringLiteral("alice_login/a/b") << false;
    }
    void cnblogsLoginNameForms()
    {
        QFETCH(QString, login);
        QFETCH(bool, published);
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("cnblogs"), folder);
        service->login = login;
        const Outcome o = service->post();
        QCOMPARE(o.published, published);
        // A login that leads to no blog is the user's mistake to correct, so it comes back as text
        // naming the service and is not raised.
        QVERIFY(!o.raised);
        if (published)
            QCOMPARE(o.text, QStringLiteral("https://www.cnblogs.com/alice-app/p/17000000.html"));
        else
            QVERIFY2(o.text.contains(QStringLiteral("博客园")), qPrintable(o.text));
    }

    // After newPost the post is live: getPost is asked twice at most, and when it never
    // names the link the post is recorded under the form of 博客园's post pages, logged as
    // unconfirmed; it is never sent again.
    void cnblogsKeepsThePostWhenItsLinkCannotBeRead_data()
    {
        QTest::addColumn<bool>("omitLinks");
        QTest::addColumn<int>("getPostFaults");
        QTest::addColumn<bool>("omitBlogUrl");
        QTest::addColumn<QString>("url"); // {base}: the double's address
        QTest::addColumn<bool>("confirmed");
        const QString pageOfThePost = QStringLiteral("https://www.cnblogs.com/alice-app/p/17000000.html");
        // The first getPost fails and the second brings the link, so the address counts as
        // confirmed. With two faults both attempts are used up, and the same address has to be
        // constructed instead.
        QTest::newRow("read at the second try") << false << 1 << false << pageOfThePost << true;
        QTest::newRow("getPost fails twice") << false << 2 << false << pageOfThePost << false;
        QTest::newRow("answers without a link") << true << 0 << false << pageOfThePost << false;
        // Without a blog address from the service, the configured base_url is the only source. It
        // reads "{base}/metaweblog", yet the expected page is "{base}/alice-app/p/17000000.html",
        // so the API path has to be dropped.
        QTest::newRow("no blog address either: the configured service")
            << true << 0 << true << QStringLiteral("{base}/alice-app/p/17000000.html") << false;
    }
    void cnblogsKeepsThePostWhenItsLinkCannotBeRead()
    {
        QFETCH(bool, omitLinks);
        QFETCH(int, getPostFaults);
        QFETCH(bool, omitBlogUrl);
        QFETCH(QString, url);
        QFETCH(bool, confirmed);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("cnblogs"), folder);
        service->weblog->setOmitLinks(omitLinks);
        service->weblog->setOmitBlogUrl(omitBlogUrl);
        if (getPostFaults > 0)
            service->weblog->failNextCall({ QStringLiteral("500"), QStringLiteral("服务器繁忙") },
                QStringLiteral("metaWeblog.getPost"), getPostFaults);
        const auto backlog = Harbek::Log::ReLog::Backlog();
        // The backlog may already hold lines from earlier rows or tests. Remembering the last
        // sequence number lets the loop below count only what this post logged; with an empty
        // backlog, 0 serves as the lower bound.
        const qint64 seq = backlog.isEmpty() ? 0 : backlog.last().seq;
        const Outcome o = service->post();
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        // replace() changes the string it is called on, so it works on a copy. Rows without {base}
        // pass through unchanged.
        QCOMPARE(o.text, QString(url).replace(QStringLiteral("{base}"), service->weblog->baseUrl()));
        // The rule behind all rows: trouble reading the link must never lead to a second newPost,
        // since that would publish the article twice.
        QCOMPARE(service->calls(QStringLiteral("metaWeblog.newPost")), 1);
        QCOMPARE(service->calls(QStringLiteral("metaWeblog.getPost")), 2); // every row needs the second try
        bool saidUnconfirmed = false;
        for (const auto &entry : Harbek::Log::ReLog::Backlog())
            saidUnconfirmed
                = saidUnconfirmed || (entry.seq > seq && entry.line.contains(QStringLiteral("未经服务确认")));
        QCOMPARE(saidUnconfirmed, !confirmed);
    }

    void liveJournalNeverSendsThePassword()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("livejournal"), folder);
        QVERIFY(service->post().published);
        QVERIFY(service->post(article(QStringLiteral("again"))).published);
        QCOMPARE(service->lj->challengesHandedOut(), 2); // one fresh challenge per post
        // Looks through every request of both posts, the challenge calls included, not just the
        // ones that carry an entry.
        QVERIFY(!anyRequestContains(*service->lj, service->password));
        QCOMPARE(service->lj->entries().at(0).authMethod, QStringLiteral("challenge"));
    }

    void liveJournalReplacesAnExpiredChallengeOnce_data()
    {
        QTest::addColumn<int>("expired");
        QTest::addColumn<bool>("fault105");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("code");
        // LiveJournal answers an expired challenge with 101, as for a bad password; the
        // protocol's own code for it is 105. Both are recognised, and only once.
        QTest::newRow("101 after expiry, then a fresh challenge") << 1 << false << true << QString();
        QTest::newRow("105, then a fresh challenge") << 0 << true << true << QString();
        QTest::newRow("expired twice: gives up") << 2 << false << false << QStringLiteral("101");
    }
    void liveJournalReplacesAnExpiredChallengeOnce()
    {
        QFETCH(int, expired);
        QFETCH(bool, fault105);
        QFETCH(bool, published);
        QFETCH(QString, code);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("livejournal"), folder);
        service->lj->expireNextChallenges(expired);
        // Bound to postevent, so the getchallenge call before it still works. The fault arrives in
        // answer to the entry itself.
        if (fault105)
            service->lj->failNextCall(
                { QStringLiteral("105"), LjDouble::errorText(105) }, QStringLiteral("LJ.XMLRPC.postevent"));
        const Outcome o = service->post();
        QCOMPARE(o.published, published);
        // The totals are 2 and 2 in each row, whether the second attempt succeeds or not. In the
        // row with two expired challenges a third attempt would push both past 2.
        QCOMPARE(service->lj->challengesHandedOut(), 2);
        QCOMPARE(service->calls(QStringLiteral("LJ.XMLRPC.postevent")), 2);
        QCOMPARE(service->lj->entries().size(), published ? 1 : 0);
        if (!published)
            QVERIFY2(o.text.contains(code), qPrintable(o.text));
    }

    void postsIntoCommunities_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("community");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("moderated");
        QTest::addColumn<QString>("expect"); // URL host part, or text of the failure
        // The underscore of the community name becomes a hyphen in the host: tea_lovers is found
        // at tea-lovers.livejournal.com. The entry's journal field keeps the underscore.
        QTest::newRow("lj member") << QStringLiteral("livejournal") << QStringLiteral("tea_lovers") << true << false
                                   << QStringLiteral("https://tea-lovers.livejournal.com/");
        QTest::newRow("dw member") << QStringLiteral("dreamwidth") << QStringLiteral("tea_lovers") << true << false
                                   << QStringLiteral("https://tea-lovers.dreamwidth.org/");
        QTest::newRow("not a member") << QStringLiteral("livejournal") << QStringLiteral("tea_lovers") << false << false
                                      << QStringLiteral("Don't have access to requested journal");
        // An entry held for approval is not public yet, so it must not be reported as published
        // even though the account is a member.
        QTest::newRow("moderated") << QStringLiteral("dreamwidth") << QStringLiteral("tea_lovers") << true << true
                                   << QStringLiteral("审核");
    }
    void postsIntoCommunities()
    {
        QFETCH(QString, key);
        QFETCH(QString, community);
        QFETCH(bool, member);
        QFETCH(bool, moderated);
        QFETCH(QString, expect);
        TempDataFolder folder(false);
        auto service = makeService(key, folder);
        // The member list takes the plain login, so the community has to be added before the next
        // line extends the login to, for example, "alice_lj/tea_lovers".
        service->lj->addCommunity(community, member ? QStringList { service->login } : QStringList(), moderated);
        service->login += QLatin1Char('/') + community;
        const Outcome o = service->post();
        QVERIFY2(o.text.contains(expect), qPrintable(o.text));
        QCOMPARE(o.published, member && !moderated);
        if (o.published)
            QCOMPARE(service->lj->entries().at(0).journal, community);
    }

    void journalUrlFromItemIdWhenNoneIsSent_data() { addServiceRowsLj(); }
    void journalUrlFromItemIdWhenNoneIsSent()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        // The answer to the post then carries no address. The routine has to arrive at the same
        // one the double recorded for the entry, which the comparison below checks.
        service->lj->setOmitUrl(true);
        const Outcome o = service->post();
        QVERIFY(o.published);
        QCOMPARE(o.text, service->lj->entries().at(0).url);
    }

    void repeatedTextIsNotSentAgain_data() { addServiceRowsLj(); }
    void repeatedTextIsNotSentAgain()
    {
        QFETCH(QString, key);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        QVERIFY(service->post().published);
        const Outcome again = service->post();
        QVERIFY(!again.published);
        QVERIFY2(again.text.contains(QStringLiteral("相同")), qPrintable(again.text));
        // The repeat has to be stopped before anything is sent, so the double still counts one
        // postevent. The next post differs only in its title, and that is enough for it to go out.
        QCOMPARE(service->calls(QStringLiteral("LJ.XMLRPC.postevent")), 1);
        QVERIFY(service->post(article(QStringLiteral("另一篇"))).published);
        QCOMPARE(service->lj->entries().size(), 2);
    }

    // An entry dated before the journal's newest one is refused (153); that happens when
    // the journal's time zone is ahead of this machine. It goes once more as backdated.
    void ljJournalAheadOfTheClockGetsABackdatedEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("hoursAhead"); // of the journal's newest entry; 0: none
        QTest::addColumn<bool>("backdated");
        // The newest entry lies 9 * 3600 = 32400 seconds ahead, so an entry dated now comes before
        // it. The first postevent is refused, the second is marked as backdated and accepted: two
        // calls, one stored entry.
        QTest::newRow("livejournal, journal 9 hours ahead") << QStringLiteral("livejournal") << 9 << true;
        QTest::newRow("dreamwidth, journal 2 hours ahead") << QStringLiteral("dreamwidth") << 2 << true;
        // The counterpart: with no later entry in the journal, one call must do, and neither the
        // entry nor the log may mention backdating.
        QTest::newRow("livejournal, clocks agree") << QStringLiteral("livejournal") << 0 << false;
    }
    void ljJournalAheadOfTheClockGetsABackdatedEntry()
    {
        QFETCH(QString, key);
        QFETCH(int, hoursAhead);
        QFETCH(bool, backdated);
        TempDataFolder folder(false);
        const auto service = makeService(key, folder);
        if (hoursAhead > 0)
            service->lj->setNewestEntryTime(service->login, QDateTime::currentDateTime().addSecs(hoursAhead * 3600));
        const auto backlog = Harbek::Log::ReLog::Backlog();
        // Only log lines with a higher number than this belong to the post below; older ones may
        // mention backdating from an earlier row.
        const qint64 seq = backlog.isEmpty() ? 0 : backlog.last().seq;
        const Outcome o = service->post();
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        const auto entries = service->lj->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).backdated, backdated);
        QCOMPARE(o.text, entries.at(0).url);
        QCOMPARE(service->calls(QStringLiteral("LJ.XMLRPC.postevent")), backdated ? 2 : 1);
        bool logged = false;
        for (const auto &entry : Harbek::Log::ReLog::Backlog())
            logged = logged || (entry.seq > seq && entry.line.contains(QStringLiteral("backdated")));
        QCOMPARE(logged, backdated);
    }

    void dreamwidthKeepsItsSession()
    {
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("dreamwidth"), folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        QVERIFY(service->post(article(QStringLiteral("two"))).published);
        // One session serves both posts. The second entry's method "cookie" shows that the
        // session, not the password, identified the user.
        QCOMPARE(service->lj->sessionsHandedOut(), 1);
        QCOMPARE(service->lj->entries().at(1).authMethod, QStringLiteral("cookie"));
        // The password went out once, to make the session; the session itself is sealed away.
        int carrying = 0;
        // Counts request bodies that hold the password in plain form. Only the one that creates
        // the session may, so a total of 2 would mean the second post sent it again.
        for (const auto &r : service->lj->requests())
            carrying += r.body.contains(service->password.toUtf8()) ? 1 : 0;
        QCOMPARE(carrying, 1);
        QVERIFY(!CacheWebUser::GetCache(QStringLiteral("dreamwidth"), service->login).isEmpty());

        // Clearing the account's cached login makes the next post log in anew.
        CacheWebUser::SaveCache(QStringLiteral("dreamwidth"), service->login, QString());
        QVERIFY(service->post(article(QStringLiteral("three"))).published);
        QCOMPARE(service->lj->sessionsHandedOut(), 2);
    }

    void dreamwidthLogsInAgainOnceWhenTheSessionExpired_data()
    {
        QTest::addColumn<bool>("sessionsWork");
        QTest::newRow("expired session") << true;
        QTest::newRow("no session accepted: gives up") << false;
    }
    void dreamwidthLogsInAgainOnceWhenTheSessionExpired()
    {
        QFETCH(bool, sessionsWork);
        TempDataFolder folder(false);
        const auto service = makeService(QStringLiteral("dreamwidth"), folder);
        QVERIFY(service->post(article(QStringLiteral("one"))).published);
        service->lj->expireSessions();
        // Sessions are still handed out in this mode but not accepted for posting, so the new
        // login seems to work and the failure shows only at the following postevent.
        service->lj->setRefuseSessions(!sessionsWork);
        const Outcome o = service->post(article(QStringLiteral("two")));
        QCOMPARE(o.published, sessionsWork);
        QCOMPARE(service->lj->sessionsHandedOut(), 2);
        // Counted over both articles: one call for the first, one for the second with the expired
        // session, and one with the new session. When that is refused too, the routine gives up
        // with 101 and does not ask for a third session.
        QCOMPARE(service->calls(QStringLiteral("LJ.XMLRPC.postevent")), 3);
        if (!sessionsWork)
            QVERIFY2(o.text.contains(QStringLiteral("101")), qPrintable(o.text));
    }

    void dreamwidthTakesAnApiKeyAsPassword()
    {
        TempDataFolder folder(false);
        auto service = makeService(QStringLiteral("dreamwidth"), folder);
        // The API key takes the place of the password in the same field; the user enters nothing
        // else to say which of the two it is.
        service->password = QStringLiteral("apikey-31415");
        QVERIFY(service->post().published);
    }

private:
    // Rows for tests that use service->lj directly. That pointer is null for WordPress.com and
    // cnblogs, so those keys must not be added here.
    static void addServiceRowsLj()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("livejournal") << QStringLiteral("livejournal");
        QTest::newRow("dreamwidth") << QStringLiteral("dreamwidth");
    }
};

// The class has Q_OBJECT but is defined in a source file, so the code generated by moc is included
// below it, where the complete class definition is visible.
POSTLOOM_TEST(WebSubmitRoutinesTest)
#include "WebSubmitRoutinesTest.moc"
