// Every routine's Check against its double: a good account is ok; a refused password, key or
// token is bad_credentials; an account that may not post where the login name points (a
// blog that is not its own, a read-only role, a community it does not belong to) is
// no_permission where the service can tell; a suspended or barred account is blocked where
// the service says so; a service that does not answer is network; an address that is not
// there (404) is an error, which keeps no account out of sending. Nothing is ever posted.
// The login cache is used and renewed the way Post uses it. A post refused for what the
// routine's Check calls a refused login comes out bad_credentials too: one reading of the
// service's refusals (Routine::refusal) serves both.

#include "sdk/WebSubmit/routines/AccountCheck.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/AtomPubDouble.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/GhostDouble.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/MicropubDouble.h"
#include "support/doubles/QiitaDouble.h"
#include "support/doubles/RunOnThread.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/TumblrDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QTest>

#include <memory>

using Harbek::WebSubmit::AccountCheck;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::CacheWebUser;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::RoutineSupport;
using Harbek::WebSubmit::SendOutcome;
using Harbek::WebSubmit::ServiceFault;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::SitesIniFile;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Kind = Harbek::WebSubmit::AccountHealth::Kind;

namespace {

// UnknownName: a login name whose user or blog the service does not have (it answers 404).
enum class Case { Good, BadCredentials, NoPermission, Blocked, Network, NoReadScope, UnknownName };

// These constants are used both for the double and for the account or sites.ini. If the two sides
// differed, a check would fail for the wrong reason.
const QString GoogleSecret = QStringLiteral("google-client-secret");
const QString TumblrSecret = QStringLiteral("tumblr-consumer-secret");
const QByteArray GhostSecret = QByteArray::fromHex("0123456789abcdef0123456789abcdef");

// One service's double, prepared for a case, and the account to check.
struct Service
{
    // Service owns the double, so it can be moved but not copied, and pointers to the double hold
    // only as long as the Service does.
    std::unique_ptr<Doubles::HttpDouble> double_;
    QString login;
    QString password;
    QString base; // what sites.ini points the site type at

    // Requests that would publish: a check must send none.
    int writes() const
    {
        int n = 0;
        // XML-RPC calls go to one address, so for them the method name in the body tells a post
        // from a read. The REST services are told apart by HTTP method and path: a GET on /posts
        // is a read, a POST there would publish.
        for (const Doubles::RecordedRequest &r : double_->requests()) {
            const QByteArray body = r.body;
            // The conditional operator binds more loosely than ||, so the whole chain is its
            // condition and a request that matches several parts still counts once.
            n += body.contains("newPost") || body.contains("postevent") || r.target.contains("createPage")
                    || (r.method == "POST"
                        && (r.target.contains("/posts") || r.target.contains("/articles") || r.target.contains("/items")
                            || r.target.contains("/post") || r.target.endsWith("/micropub")
                            || r.target.contains("/atom/entry") || r.target.contains("/article")))
                ? 1
                : 0;
        }
        return n;
    }
};

// Starts a double of type D, hands it to the Service and returns a typed pointer for further
// setup. HttpDouble is the stored type, so without this pointer the caller would need a cast.
template<typename D, typename... A> D *make(Service &s, A &&...args)
{
    auto d = std::make_unique<D>(std::forward<A>(args)...);
    // The pointer is taken before the move, because d is null afterwards.
    D *raw = d.get();
    s.double_ = std::move(d);
    s.base = raw->baseUrl();
    return raw;
}

Service makeService(const QString &key, Case c)
{
    Service s;
    const bool bad = c == Case::BadCredentials;
    if (key == QLatin1String("devto")) {
        make<Doubles::ForemDouble>(s)->addKey(QStringLiteral("dev-key-1"), QStringLiteral("alice"));
        s.login = QStringLiteral("alice");
        s.password = bad ? QStringLiteral("dev-key-revoked") : QStringLiteral("dev-key-1");
    } else if (key == QLatin1String("qiita")) {
        auto *d = make<Doubles::QiitaDouble>(s);
        d->addToken(QStringLiteral("qiita-tok"), QStringLiteral("alice"));
        d->addToken(QStringLiteral("qiita-write-only"), QStringLiteral("alice"), true, false);
        s.login = QStringLiteral("alice");
        s.password = bad             ? QStringLiteral("qiita-gone")
            : c == Case::NoReadScope ? QStringLiteral("qiita-write-only")
                                     : QStringLiteral("qiita-tok");
    } else if (key == QLatin1String("mataroa")) {
        make<Doubles::MataroaDouble>(s)->addKey(QStringLiteral("mat-key"), QStringLiteral("alice"));
        s.login = QStringLiteral("alice");
        s.password = bad ? QStringLiteral("mat-old") : QStringLiteral("mat-key");
    } else if (key == QLatin1String("telegraph")) {
        make<Doubles::TelegraphDouble>(s)->addAccount(QStringLiteral("tg-token"));
        s.login = QStringLiteral("作者");
        s.password = bad ? QStringLiteral("tg-revoked") : QStringLiteral("tg-token");
    } else if (key == QLatin1String("ghost")) {
        make<Doubles::GhostDouble>(s)->addKey(QStringLiteral("65a0c0ffee"), GhostSecret);
        s.login = QStringLiteral("example.ghost.io");
        s.password = QStringLiteral("65a0c0ffee:")
            + QString::fromLatin1(
                (bad ? QByteArray::fromHex("ffeeddccbbaa99887766554433221100") : GhostSecret).toHex());
    } else if (key == QLatin1String("microblog")) {
        auto *d = make<Doubles::MicropubDouble>(s);
        d->addToken(QStringLiteral("mb-token"), { QStringLiteral("https://alice.micro.blog/") });
        s.login
            = c == Case::NoPermission ? QStringLiteral("someone-else.micro.blog") : QStringLiteral("alice.micro.blog");
        s.password = bad ? QStringLiteral("mb-deleted") : QStringLiteral("mb-token");
    } else if (key == QLatin1String("writeas")) {
        auto *d = make<Doubles::WriteFreelyDouble>(s);
        d->addUser(QStringLiteral("alice"), QStringLiteral("pw-alice"), { QStringLiteral("alice-notes") });
        d->addUser(QStringLiteral("bob"), QStringLiteral("pw-bob"));
        s.login = c == Case::NoPermission ? QStringLiteral("alice/bob")
            : c == Case::UnknownName      ? QStringLiteral("nobody/nobody")
                                          : QStringLiteral("alice/alice-notes");
        s.password = bad ? QStringLiteral("pw-changed") : QStringLiteral("pw-alice");
    } else if (key == QLatin1String("wordpress_com")) {
        auto *d = make<Doubles::MetaWeblogDouble>(s, Doubles::MetaWeblogDouble::Flavor::WordPress);
        d->addUser(QStringLiteral("alice"), QStringLiteral("app-pass"));
        d->addSite(QStringLiteral("alice"), QStringLiteral("alice.wordpress.com"), QStringLiteral("11"), true);
        s.login = c == Case::NoPermission ? QStringLiteral("alice|bob.wordpress.com") : QStringLiteral("alice");
        s.password = bad ? QStringLiteral("old-pass") : QStringLiteral("app-pass");
    } else if (key == QLatin1String("cnblogs")) {
        auto *d = make<Doubles::MetaWeblogDouble>(s, Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        d->addBlog(
            QStringLiteral("alice"), QStringLiteral("cn-token"), QStringLiteral("alice-app"), QStringLiteral("5"));
        d->setBarred(c == Case::Blocked);
        s.base += QStringLiteral("/metaweblog");
        s.login = QStringLiteral("alice/alice-app");
        s.password = bad ? QStringLiteral("cn-old-token") : QStringLiteral("cn-token");
    } else if (key == QLatin1String("livejournal") || key == QLatin1String("dreamwidth")) {
        const bool dw = key == QLatin1String("dreamwidth");
        auto *d = make<Doubles::LjDouble>(
            s, dw ? Doubles::LjDouble::Flavor::Dreamwidth : Doubles::LjDouble::Flavor::LiveJournal);
        d->addUser(QStringLiteral("alice"), QStringLiteral("lj-pass"), dw ? QStringLiteral("dw-api-key") : QString());
        d->addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
        d->addCommunity(QStringLiteral("bobs_club"), { QStringLiteral("bob") });
        d->addCommunity(QStringLiteral("open_club"), { QStringLiteral("alice"), QStringLiteral("bob") });
        if (c == Case::Blocked)
            d->suspend(QStringLiteral("alice"));
        s.login = c == Case::NoPermission ? QStringLiteral("alice/bobs_club") : QStringLiteral("alice/open_club");
        s.password = bad ? QStringLiteral("wrong") : dw ? QStringLiteral("dw-api-key") : QStringLiteral("lj-pass");
    } else if (key == QLatin1String("hatena") || key == QLatin1String("livedoor")) {
        const bool hatena = key == QLatin1String("hatena");
        auto *d = make<Doubles::AtomPubDouble>(
            s, hatena ? Doubles::AtomPubDouble::Flavor::Hatena : Doubles::AtomPubDouble::Flavor::Livedoor);
        d->addBlog(QStringLiteral("alice"), QStringLiteral("atom-key"),
            hatena ? QStringLiteral("alice.hatenablog.com") : QStringLiteral("alice_blog"));
        const QString blog = c == Case::UnknownName ? QStringLiteral("nobody_blog")
            : hatena                                ? QStringLiteral("alice.hatenablog.com")
                                                    : QStringLiteral("alice_blog");
        s.login = QStringLiteral("alice/") + blog;
        s.password = bad ? QStringLiteral("old-key") : QStringLiteral("atom-key");
    } else if (key == QLatin1String("blogger")) {
        auto *d = make<Doubles::GoogleDouble>(s, QStringLiteral("cid-1.apps.googleusercontent.com"), GoogleSecret);
        d->addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("1000000000000000007"),
            QStringLiteral("https://alice.blogspot.com/"));
        d->addReader(QStringLiteral("1000000000000000007"), QStringLiteral("reader@gmail.com"));
        if (c == Case::Blocked)
            d->deleteBlog(QStringLiteral("1000000000000000007"));
        s.login = QStringLiteral("alice.blogspot.com");
        s.password = d->grantRefreshToken(
            c == Case::NoPermission ? QStringLiteral("reader@gmail.com") : QStringLiteral("alice@gmail.com"));
        if (bad)
            d->revoke(s.password);
    } else if (key == QLatin1String("tumblr")) {
        auto *d = make<Doubles::TumblrDouble>(s, QStringLiteral("tumblr-key"), TumblrSecret);
        d->addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        d->addUser(QStringLiteral("bob"), { QStringLiteral("bob-blog") });
        s.login = c == Case::NoPermission ? QStringLiteral("bob-blog") : QStringLiteral("alice-blog.tumblr.com");
        s.password = d->grantAccess(QStringLiteral("alice"));
        if (bad)
            d->revokeAccess(s.password.section(QLatin1Char(':'), 0, 0));
    }
    return s;
}

// Writes the double's address into sites.ini, where the routines look for it. The tests create
// their TempDataFolder before calling this, so that the settings belong to that test alone.
void pointAt(const QString &key, const QString &base)
{
    SitesIniFile ini = SitesIniFile::load();
    ini.setValue(key, QStringLiteral("base_url"), base);
    // These two services also identify the application itself. The values must equal those given
    // to the doubles in makeService, or even the good account would be turned away.
    if (key == QLatin1String("blogger")) {
        ini.setValue(key, QStringLiteral("client_id"), QStringLiteral("cid-1.apps.googleusercontent.com"));
        ini.setSecret(key, QStringLiteral("client_secret"), GoogleSecret);
    } else if (key == QLatin1String("tumblr")) {
        ini.setValue(key, QStringLiteral("consumer_key"), QStringLiteral("tumblr-key"));
        ini.setSecret(key, QStringLiteral("consumer_secret"), TumblrSecret);
    }
    // A failed QVERIFY returns only from this helper. The failure is recorded, but the calling
    // test runs on.
    QVERIFY(ini.save());
}

// On a thread of its own, as the check runner calls it: the thread's kept-alive connections
// end with it.
AccountHealth check(const QString &key, const Service &s)
{
    AccountHealth health;
    Doubles::runOnThread([&] { health = AccountCheck::run(key, { QStringLiteral("1"), s.login, s.password, key }); });
    return health;
}

// An address on loopback where nothing listens: a double's port after it stopped.
QString closedAddress()
{
    Doubles::ForemDouble gone;
    // The address is copied out before the double is destroyed at the end of the function. A
    // closed loopback port refuses at once, so the network rows needn't wait for a timeout.
    return gone.baseUrl();
}

// An article as a job hands it to a routine (Qiita wants a tag).
WebDataParam article()
{
    WebDataParam data;
    data.DataTile = QStringLiteral("检查之后的一篇");
    data.DataContent = QStringLiteral("<p>正文</p>");
    data.DataTags = QStringLiteral("测试");
    return data;
}

// A post as the send job makes it, on a thread of its own; `refusal` receives what the
// routine's rule read in a refusal.
SendOutcome post(const QString &key, const Service &s, std::optional<AccountHealth::Kind> *refusal = nullptr)
{
    SendOutcome outcome;
    Doubles::runOnThread([&] {
        outcome = ServiceRegistry::find(key)->post({ QStringLiteral("1"), s.login, s.password, key }, article());
        if (refusal)
            *refusal = outcome.refusedAs;
    });
    return outcome;
}

} // namespace

// Lets Case be used as a test data column. The macro has to stand outside the unnamed namespace
// and before the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(Case)

class AccountCheckTest final : public QObject
{
    Q_OBJECT

private slots:

    void everyRoutineCanBeChecked()
    {
        QCOMPARE(Routines::table().size(), 15);
        for (const auto &routine : Routines::table()) {
            QVERIFY2(routine.service, qPrintable(routine.key));
            QVERIFY2(routine.refusal, qPrintable(routine.key));
            QVERIFY2(ServiceRegistry::find(routine.key) == routine.service, qPrintable(routine.key));
        }
    }

    void checksAgainstTheService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Case>("scenario");
        QTest::addColumn<Kind>("expected");
        for (const auto &routine : Routines::table()) {
            const QByteArray k = routine.key.toLatin1();
            QTest::addRow("%s: good", k.constData()) << routine.key << Case::Good << Kind::Ok;
            QTest::addRow("%s: refused", k.constData()) << routine.key << Case::BadCredentials << Kind::BadCredentials;
            QTest::addRow("%s: no answer", k.constData()) << routine.key << Case::Network << Kind::Network;
        }
        // (Hatena and Livedoor answer a blog that is not the login's with 404: see
        // aMissingAddressIsAnError.)
        for (const char *key :
            { "microblog", "writeas", "wordpress_com", "livejournal", "dreamwidth", "blogger", "tumblr" })
            QTest::addRow("%s: may not post there", key)
                << QString::fromLatin1(key) << Case::NoPermission << Kind::NoPermission;
        for (const char *key : { "cnblogs", "livejournal", "dreamwidth", "blogger" })
            QTest::addRow("%s: closed by the service", key)
                << QString::fromLatin1(key) << Case::Blocked << Kind::Blocked;
        // Qiita does not say which scopes a token holds: one that cannot even read is no
        // proof either way.
        QTest::addRow("qiita: token without read_qiita") << QStringLiteral("qiita") << Case::NoReadScope << Kind::Error;
    }
    void checksAgainstTheService()
    {
        QFETCH(QString, key);
        QFETCH(Case, scenario);
        QFETCH(Kind, expected);
        TempDataFolder folder(false);
        Service s = makeService(key, scenario);
        QVERIFY(s.double_);
        pointAt(key, scenario == Case::Network ? closedAddress() : s.base);
        const AccountHealth health = check(key, s);
        QVERIFY2(health.kind == expected,
            qPrintable(QStringLiteral("%1: %2").arg(AccountHealth::name(health.kind), health.reason)));
        if (!health.isOk())
            QVERIFY2(!health.reason.isEmpty(), "a failed check says why");
        QVERIFY2(!health.reason.contains(s.password) || s.password.isEmpty(), qPrintable(health.reason));
        QCOMPARE(s.writes(), 0);
    }

    // A 429 from the service is a refusal for now, not a broken account.
    void rateLimitIsNotBadCredentials()
    {
        TempDataFolder folder(false);
        Service s = makeService(QStringLiteral("devto"), Case::Good);
        pointAt(QStringLiteral("devto"), s.base);
        // Arms a single failure. The first check has to report that 429 itself, since a quiet
        // second try inside it would already succeed and return Ok.
        s.double_->setFailure(Doubles::HttpDouble::Failure::RateLimited, 1);
        QCOMPARE(check(QStringLiteral("devto"), s).kind, Kind::RateLimited);
        // The same account passes as soon as the failure is used up, so nothing about it was
        // marked as broken.
        QCOMPARE(check(QStringLiteral("devto"), s).kind, Kind::Ok);
    }

    // Write.as: the token a check or a post got is kept and used by the next check; when the
    // service no longer takes it, one login replaces it.
    void reusesAndRenewsTheLoginCache()
    {
        TempDataFolder folder(false);
        Service s = makeService(QStringLiteral("writeas"), Case::Good);
        // The cast holds because makeService builds a WriteFreelyDouble for this key. The pointer
        // is borrowed; s still owns the double.
        auto *wf = static_cast<Doubles::WriteFreelyDouble *>(s.double_.get());
        // The renewal below logs in again within moments, so the double must not insist on a pause
        // between logins.
        wf->setLoginInterval(std::chrono::milliseconds(0));
        pointAt(QStringLiteral("writeas"), s.base);
        QCOMPARE(check(QStringLiteral("writeas"), s).kind, Kind::Ok);
        QCOMPARE(wf->logins(), 1);
        // The cache is looked up by site key and the full login, blog part included:
        // "alice/alice-notes", not "alice".
        const QString cached = CacheWebUser::GetCache(QStringLiteral("writeas"), s.login);
        QVERIFY(!cached.isEmpty());
        QCOMPARE(check(QStringLiteral("writeas"), s).kind, Kind::Ok);
        // Still one login after two checks, which shows that the second used the cached token and
        // never sent the password.
        QCOMPARE(wf->logins(), 1);
        // Only the service forgets the token; the cached copy stays and is now stale. The next
        // check has to be refused with it, log in once and carry on, so the count goes to 2 and
        // not higher.
        wf->revokeTokens();
        QCOMPARE(check(QStringLiteral("writeas"), s).kind, Kind::Ok);
        QCOMPARE(wf->logins(), 2);
        // The new token must also be written back. Without that, the check would pass but each
        // later one would log in again.
        QVERIFY(CacheWebUser::GetCache(QStringLiteral("writeas"), s.login) != cached);
    }

    // Dreamwidth: a cached session goes with the check instead of the password; a session the
    // journal refuses is made again once.
    void reusesTheSession()
    {
        TempDataFolder folder(false);
        Service s = makeService(QStringLiteral("dreamwidth"), Case::Good);
        auto *lj = static_cast<Doubles::LjDouble *>(s.double_.get());
        pointAt(QStringLiteral("dreamwidth"), s.base);
        QCOMPARE(check(QStringLiteral("dreamwidth"), s).kind, Kind::Ok);
        // The count goes 1, 1, 2: the first check opens a session, the second reuses it, and the
        // third replaces the one that expired.
        QCOMPARE(lj->sessionsHandedOut(), 1);
        QCOMPARE(check(QStringLiteral("dreamwidth"), s).kind, Kind::Ok);
        QCOMPARE(lj->sessionsHandedOut(), 1);
        // Ends the sessions on the double's side only, so the next check starts out with a cached
        // session that no longer works.
        lj->expireSessions();
        QCOMPARE(check(QStringLiteral("dreamwidth"), s).kind, Kind::Ok);
        QCOMPARE(lj->sessionsHandedOut(), 2);
    }

    // A 404 of a check names an address that is not there (the settings point at another
    // site, or a user or blog the service does not have), not a refused login: whatever the
    // routine would make of the answer, it is an error that says to look at the settings.
    void aMissingAddressIsAnError_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Case>("scenario");
        for (const auto &routine : Routines::table())
            QTest::addRow("%s: settings point at another site", qPrintable(routine.key)) << routine.key << Case::Good;
        QTest::addRow("writeas: no such user") << QStringLiteral("writeas") << Case::UnknownName;
        QTest::addRow("hatena: no such blog") << QStringLiteral("hatena") << Case::UnknownName;
        QTest::addRow("livedoor: no such blog") << QStringLiteral("livedoor") << Case::UnknownName;
    }
    void aMissingAddressIsAnError()
    {
        QFETCH(QString, key);
        QFETCH(Case, scenario);
        TempDataFolder folder(false);
        Service s = makeService(key, scenario);
        Doubles::NotFoundDouble elsewhere;
        pointAt(key, scenario == Case::Good ? elsewhere.baseUrl() : s.base);
        const AccountHealth health = check(key, s);
        QVERIFY2(health.kind == Kind::Error,
            qPrintable(QStringLiteral("%1: %2").arg(AccountHealth::name(health.kind), health.reason)));
        QVERIFY2(health.reason.startsWith(RoutineSupport::MissingAddress), qPrintable(health.reason));
        QVERIFY2(health.reason.size() > RoutineSupport::MissingAddress.size() + 1, "the service's answer follows");
        QCOMPARE(s.writes(), 0);
    }

    // A post refused for what the routine's Check files as a refused login comes out
    // bad_credentials (so the job marks the account), whatever carried the refusal: Mataroa's
    // 403, a fault inside a 200 (LiveJournal, WordPress, 博客园), Telegraph's ok:false,
    // Google's invalid_grant, a 401. With its working credentials the same account publishes.
    void aPostIsRefusedAsItsCheckIs_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Case>("scenario");
        QTest::addColumn<QString>("expected"); // SendOutcome::kindName
        for (const auto &routine : Routines::table()) {
            const QByteArray k = routine.key.toLatin1();
            QTest::addRow("%s: good", k.constData()) << routine.key << Case::Good << QStringLiteral("sent");
            QTest::addRow("%s: refused", k.constData())
                << routine.key << Case::BadCredentials << QStringLiteral("bad_credentials");
        }
    }
    void aPostIsRefusedAsItsCheckIs()
    {
        QFETCH(QString, key);
        QFETCH(Case, scenario);
        QFETCH(QString, expected);
        TempDataFolder folder(false);
        Service s = makeService(key, scenario);
        pointAt(key, s.base);
        std::optional<Kind> refusal;
        const SendOutcome outcome = post(key, s, &refusal);
        QVERIFY2(SendOutcome::kindName(outcome.kind) == expected,
            qPrintable(QStringLiteral("%1: %2").arg(SendOutcome::kindName(outcome.kind), outcome.reason)));
        if (scenario == Case::BadCredentials) {
            QVERIFY(!outcome.reason.isEmpty());
            QVERIFY2(!outcome.reason.contains(s.password), qPrintable(outcome.reason));
        }
    }

    // WriteFreely refuses a silenced account's new posts with 403 "Account is silenced."; its
    // login and its blog list do not tell, so a check finds nothing wrong. The refusal is read
    // as the account being blocked, not as a refused login: its password is good.
    void aSilencedWriteAsAccountIsRefusedItsPosts()
    {
        TempDataFolder folder(false);
        Service s = makeService(QStringLiteral("writeas"), Case::Good);
        auto *wf = static_cast<Doubles::WriteFreelyDouble *>(s.double_.get());
        wf->setLoginInterval(std::chrono::milliseconds(0));
        wf->silence(QStringLiteral("alice"));
        pointAt(QStringLiteral("writeas"), s.base);
        std::optional<Kind> refusal;
        const SendOutcome outcome = post(QStringLiteral("writeas"), s, &refusal);
        QCOMPARE(outcome.kind, SendOutcome::Kind::Failed);
        QVERIFY2(outcome.reason.contains(QStringLiteral("Account is silenced.")), qPrintable(outcome.reason));
        QCOMPARE(refusal, std::optional<Kind>(Kind::Blocked));
        QVERIFY(wf->posts().isEmpty());
        QCOMPARE(check(QStringLiteral("writeas"), s).kind, Kind::Ok);
    }

    // What each routine reads in the answers its service documents, including those no
    // double here gives (the journal codes for locked or deleted accounts), and answers
    // that say nothing of the account (limits, content, an address): no state for those.
    void readsWhatEachServiceDocuments_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // AccountHealth::name; empty: no account state
        const auto row
            = [](const char *name, const char *key, const char *code, const char *text, const char *expected) {
                  QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(code)
                                      << QString::fromUtf8(text) << QString::fromLatin1(expected);
              };
        row("wordpress: login refused", "wordpress_com", "403", "Incorrect username or password.", "bad_credentials");
        row("wordpress: capability", "wordpress_com", "401", "Sorry, you are not allowed to publish posts.", "");
        row("wordpress: xml-rpc off", "wordpress_com", "405", "XML-RPC services are disabled on this site.", "");
        row("livejournal: password", "livejournal", "101", "Invalid password", "bad_credentials");
        row("livejournal: suspended", "livejournal", "305", "Action forbidden; account is suspended.", "blocked");
        row("livejournal: journal deleted", "livejournal", "307", "Selected journal no longer exists.", "blocked");
        row("livejournal: locked", "livejournal", "308", "Account is locked and cannot be used.", "blocked");
        row("livejournal: memorial", "livejournal", "309", "Account is marked as a memorial.", "blocked");
        row("livejournal: post too large", "livejournal", "409", "Post too large.", "");
        row("dreamwidth: banned from the journal", "dreamwidth", "151", "Banned from journal", "blocked");
        row("dreamwidth: no access to the journal", "dreamwidth", "300", "Don't have access to requested journal",
            "no_permission");
        row("dreamwidth: e-mail not confirmed", "dreamwidth", "155", "Non-authenticated email address", "");
        row("dreamwidth: repeated requests", "dreamwidth", "406", "Client is making repeated requests.",
            "rate_limited");
        row("blogger: refresh token dead", "blogger", "invalid_grant", "Token has been expired or revoked.",
            "bad_credentials");
        row("blogger: forbidden", "blogger", "403", "We're sorry, but you don't have permission.", "no_permission");
        row("tumblr: unauthorized", "tumblr", "401.1016", "Unable to authorize", "bad_credentials");
        row("tumblr: daily posting limit", "tumblr", "403.8023", "Daily posting limit reached", "");
        row("writeas: password", "writeas", "HTTP 401", "Incorrect password.", "bad_credentials");
        row("writeas: silenced", "writeas", "HTTP 403", "Account is silenced.", "blocked");
        row("writeas: someone else's blog", "writeas", "HTTP 403", "You don't have permission to post to this blog.",
            "no_permission");
        row("writeas: no such user", "writeas", "HTTP 404", "User doesn't exist.", "");
        row("telegraph: token", "telegraph", "ACCESS_TOKEN_INVALID", "ACCESS_TOKEN_INVALID", "bad_credentials");
        row("telegraph: flood", "telegraph", "FLOOD_WAIT_7", "FLOOD_WAIT_7", "rate_limited");
        row("telegraph: too big", "telegraph", "CONTENT_TOO_BIG", "CONTENT_TOO_BIG", "");
        row("devto: key", "devto", "HTTP 401", "unauthorized", "bad_credentials");
        row("devto: 403 without a reason", "devto", "HTTP 403", "Forbidden", "");
        row("hatena: key", "hatena", "HTTP 401", "401 Unauthorized", "bad_credentials");
        row("hatena: forbidden", "hatena", "HTTP 403", "403 Forbidden", "no_permission");
        row("livedoor: no such blog", "livedoor", "HTTP 404", "404 Not Found", "");
        row("ghost: key", "ghost", "HTTP 401", "Invalid token: invalid signature", "bad_credentials");
        row("ghost: no permission", "ghost", "HTTP 403", "You do not have permission to perform this action",
            "no_permission");
        row("microblog: token", "microblog", "HTTP 403", "forbidden: The app token is not valid.", "bad_credentials");
        row("microblog: scope", "microblog", "HTTP 401", "insufficient_scope", "no_permission");
        row("mataroa: key", "mataroa", "HTTP 403", "Not authorized.", "bad_credentials");
        row("mataroa: another 403", "mataroa", "HTTP 403", "Account suspended.", "");
        row("cnblogs: barred", "cnblogs", "500", "! Metaweblog not working for your blog", "blocked");
        row("cnblogs: a post's fault 0", "cnblogs", "0", "标题和内容不能为空", "");
        row("qiita: token", "qiita", "HTTP 401", "Unauthorized (unauthorized)", "bad_credentials");
        row("qiita: scope", "qiita", "HTTP 403", "Forbidden (forbidden)", "");
    }
    void readsWhatEachServiceDocuments()
    {
        QFETCH(QString, key);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Harbek::WebSubmit::Routine *routine = Routines::find(key);
        QVERIFY(routine && routine->refusal);
        const std::optional<Kind> kind = routine->refusal(ServiceFault(code, text, code + QStringLiteral("：") + text));
        QCOMPARE(kind ? AccountHealth::name(*kind) : QString(), expected);
    }

    void unknownRoutineIsAnError()
    {
        const AccountHealth health = AccountCheck::run(QStringLiteral("nosuch"), WebUserParam());
        QCOMPARE(health.kind, Kind::Error);
        QVERIFY(!health.reason.isEmpty());
    }

    void namesRoundTrip()
    {
        // Counts through the enum by number, so the kinds must run from 0 to KindCount - 1 without
        // gaps. A new kind is covered here without a change to the test.
        for (int i = 0; i < AccountHealth::KindCount; ++i) {
            const auto kind = Kind(i);
            QCOMPARE(AccountHealth::fromName(AccountHealth::name(kind)), std::optional<Kind>(kind));
            QVERIFY(!AccountHealth::label(kind).isEmpty());
        }
        QCOMPARE(AccountHealth::fromName(QStringLiteral("")), std::nullopt);
        // Names match by exact case, so stored text has to be spelled the way name() writes it.
        QCOMPARE(AccountHealth::fromName(QStringLiteral("OK")), std::nullopt);
    }
};

// As in other tests that define a Q_OBJECT class in a .cpp file, the moc output has to follow the
// class.
POSTLOOM_TEST(AccountCheckTest)
#include "AccountCheckTest.moc"
