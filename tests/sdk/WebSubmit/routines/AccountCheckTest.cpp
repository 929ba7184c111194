// Every routine's Check against its double: a good account is ok; a refused password, key or
// token is bad_credentials; an account that may not post where the login name points (a
// blog that is not its own, a read-only role, a community it does not belong to) is
// no_permission where the service can tell; a suspended or barred account is blocked where
// the service says so; a service that does not answer is network. Nothing is ever posted.
// The login cache is used and renewed the way Post uses it.

#include "sdk/WebSubmit/routines/AccountCheck.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/AtomPubDouble.h"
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
using Harbek::WebSubmit::SitesIniFile;
using Harbek::WebSubmit::WebUserParam;
using Kind = Harbek::WebSubmit::AccountHealth::Kind;

namespace {

// The situation makeService sets up. A service without a branch for a given case gets a good
// account, so a row for such a pair would test nothing new. Network also yields a good account;
// there it is the address that changes.
enum class Case { Good, BadCredentials, NoPermission, Blocked, Network, NoReadScope };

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

// Builds the double and the matching account for one table key. An unknown key leaves double_
// null, and the caller has to look for that before using it.
Service makeService(const QString &key, Case c)
{
    Service s;
    // Most branches turn this into a credential the double was never given. Blogger and Tumblr
    // instead issue a real one and then revoke it.
    const bool bad = c == Case::BadCredentials;
    if (key == QLatin1String("devto")) {
        make<Doubles::ForemDouble>(s)->addKey(QStringLiteral("dev-key-1"), QStringLiteral("alice"));
        s.login = QStringLiteral("alice");
        s.password = bad ? QStringLiteral("dev-key-revoked") : QStringLiteral("dev-key-1");
    } else if (key == QLatin1String("qiita")) {
        auto *d = make<Doubles::QiitaDouble>(s);
        d->addToken(QStringLiteral("qiita-tok"), QStringLiteral("alice"));
        // Registered in each case but handed out only for NoReadScope: a token that is valid yet
        // can't be used to read.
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
        // The double is told only the token, so the login here is merely an author name and plays
        // no part in whether the account is accepted.
        s.login = QStringLiteral("作者");
        s.password = bad ? QStringLiteral("tg-revoked") : QStringLiteral("tg-token");
    } else if (key == QLatin1String("ghost")) {
        // The double gets the secret as raw bytes, while the account's password carries it as hex
        // after the key id and a colon.
        make<Doubles::GhostDouble>(s)->addKey(QStringLiteral("65a0c0ffee"), GhostSecret);
        s.login = QStringLiteral("example.ghost.io");
        s.password = QStringLiteral("65a0c0ffee:")
            + QString::fromLatin1(
                (bad ? QByteArray::fromHex("ffeeddccbbaa99887766554433221100") : GhostSecret).toHex());
    } else if (key == QLatin1String("microblog")) {
        auto *d = make<Doubles::MicropubDouble>(s);
        d->addToken(QStringLiteral("mb-token"), { QStringLiteral("https://alice.micro.blog/") });
        // The token is good in both cases. What changes is the blog named by the login, which
        // isn't on the token's list.
        s.login
            = c == Case::NoPermission ? QStringLiteral("someone-else.micro.blog") : QStringLiteral("alice.micro.blog");
        s.password = bad ? QStringLiteral("mb-deleted") : QStringLiteral("mb-token");
    } else if (key == QLatin1String("writeas")) {
        auto *d = make<Doubles::WriteFreelyDouble>(s);
        d->addUser(QStringLiteral("alice"), QStringLiteral("pw-alice"), { QStringLiteral("alice-notes") });
        // bob exists as well, so "alice/bob" is a correct login aimed at somebody else's name
        // rather than at one nobody has.
        d->addUser(QStringLiteral("bob"), QStringLiteral("pw-bob"));
        s.login = c == Case::NoPermission ? QStringLiteral("alice/bob") : QStringLiteral("alice/alice-notes");
        s.password = bad ? QStringLiteral("pw-changed") : QStringLiteral("pw-alice");
    } else if (key == QLatin1String("wordpress_com")) {
        auto *d = make<Doubles::MetaWeblogDouble>(s, Doubles::MetaWeblogDouble::Flavor::WordPress);
        d->addUser(QStringLiteral("alice"), QStringLiteral("app-pass"));
        d->addSite(QStringLiteral("alice"), QStringLiteral("alice.wordpress.com"), QStringLiteral("11"), true);
        // A bare user name leaves the choice of site open; the part after the bar names one, and
        // this one was not given to alice.
        s.login = c == Case::NoPermission ? QStringLiteral("alice|bob.wordpress.com") : QStringLiteral("alice");
        s.password = bad ? QStringLiteral("old-pass") : QStringLiteral("app-pass");
    } else if (key == QLatin1String("cnblogs")) {
        auto *d = make<Doubles::MetaWeblogDouble>(s, Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        d->addBlog(
            QStringLiteral("alice"), QStringLiteral("cn-token"), QStringLiteral("alice-app"), QStringLiteral("5"));
        // Only the account's standing changes here; the token stays correct, so Blocked can't be
        // mistaken for a bad password.
        d->setBarred(c == Case::Blocked);
        // This has to come after make(), which sets base to the bare address of the double.
        s.base += QStringLiteral("/metaweblog");
        s.login = QStringLiteral("alice/alice-app");
        s.password = bad ? QStringLiteral("cn-old-token") : QStringLiteral("cn-token");
    } else if (key == QLatin1String("livejournal") || key == QLatin1String("dreamwidth")) {
        const bool dw = key == QLatin1String("dreamwidth");
        auto *d = make<Doubles::LjDouble>(
            s, dw ? Doubles::LjDouble::Flavor::Dreamwidth : Doubles::LjDouble::Flavor::LiveJournal);
        // The Dreamwidth account also has an API key, and further down that key is used as the
        // password in place of the one typed for LiveJournal.
        d->addUser(QStringLiteral("alice"), QStringLiteral("lj-pass"), dw ? QStringLiteral("dw-api-key") : QString());
        d->addUser(QStringLiteral("bob"), QStringLiteral("bob-pass"));
        // Two communities separate the cases: alice belongs to open_club but not to bobs_club.
        // Even the good case thus posts to a community, not to her own journal.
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
        // Hatena names a blog by its domain, Livedoor by a plain word. nobody_blog is registered
        // with neither, so it serves both for NoPermission.
        const QString blog = c == Case::NoPermission ? QStringLiteral("nobody_blog")
            : hatena                                 ? QStringLiteral("alice.hatenablog.com")
                                                     : QStringLiteral("alice_blog");
        s.login = QStringLiteral("alice/") + blog;
        s.password = bad ? QStringLiteral("old-key") : QStringLiteral("atom-key");
    } else if (key == QLatin1String("blogger")) {
        auto *d = make<Doubles::GoogleDouble>(s, QStringLiteral("cid-1.apps.googleusercontent.com"), GoogleSecret);
        d->addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("1000000000000000007"),
            QStringLiteral("https://alice.blogspot.com/"));
        // The reader can see the blog without being allowed to post. A refresh token granted to
        // that person is valid, which leaves the role as the only thing to object to.
        d->addReader(QStringLiteral("1000000000000000007"), QStringLiteral("reader@gmail.com"));
        if (c == Case::Blocked)
            d->deleteBlog(QStringLiteral("1000000000000000007"));
        s.login = QStringLiteral("alice.blogspot.com");
        // The double makes up the token, so the password can only be set once the double has its
        // people and blogs.
        s.password = d->grantRefreshToken(
            c == Case::NoPermission ? QStringLiteral("reader@gmail.com") : QStringLiteral("alice@gmail.com"));
        if (bad)
            d->revoke(s.password);
    } else if (key == QLatin1String("tumblr")) {
        auto *d = make<Doubles::TumblrDouble>(s, QStringLiteral("tumblr-key"), TumblrSecret);
        d->addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        d->addUser(QStringLiteral("bob"), { QStringLiteral("bob-blog") });
        s.login = c == Case::NoPermission ? QStringLiteral("bob-blog") : QStringLiteral("alice-blog.tumblr.com");
        // grantAccess returns token and secret joined by a colon, and the account stores both as
        // its password.
        s.password = d->grantAccess(QStringLiteral("alice"));
        // Only the part before the first colon names the grant: from "t:s", section() returns "t".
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
    // Filled on the other thread through the captured reference and read once runOnThread has
    // returned.
    AccountHealth health;
    Doubles::runOnThread([&] {
        health = AccountCheck::run(Routines::className(key), { QStringLiteral("1"), s.login, s.password, key });
    });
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

} // namespace

// Lets Case be used as a test data column. The macro has to stand outside the unnamed namespace
// and before the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(Case)

class AccountCheckTest final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the lookups by class name further down
    // happen after registration.
    void initTestCase() { Harbek::WebSubmit::RegisterRoutines(); }

    void everyRoutineCanBeChecked()
    {
        // A deliberate tripwire: a new routine changes the count, and it also needs a branch in
        // makeService, which knows the same 15 keys.
        QCOMPARE(Routines::table().size(), 15);
        for (const auto &routine : Routines::table()) {
            // The check has to be present twice, as a function in the table and as a method that
            // can be found by class name.
            QVERIFY2(routine.check, qPrintable(routine.key));
            QVERIFY2(Harbek::Helper::ClassHelper::Has(Routines::className(routine.key), Routines::CheckMethod),
                qPrintable(routine.key));
        }
    }

    void checksAgainstTheService_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Case>("scenario");
        QTest::addColumn<Kind>("expected");
        // Three rows per routine come straight from the table, 45 for 15 routines. The lists below
        // add 9, 4 and 1, which makes 59.
        for (const auto &routine : Routines::table()) {
            // Kept in a variable so that the pointer from constData() stays valid while the row
            // names are formatted.
            const QByteArray k = routine.key.toLatin1();
            QTest::addRow("%s: good", k.constData()) << routine.key << Case::Good << Kind::Ok;
            QTest::addRow("%s: refused", k.constData()) << routine.key << Case::BadCredentials << Kind::BadCredentials;
            QTest::addRow("%s: no answer", k.constData()) << routine.key << Case::Network << Kind::Network;
        }
        // Only the services for which makeService has a NoPermission branch. Any other key would
        // get a good account here and fail the row.
        for (const char *key : { "microblog", "writeas", "wordpress_com", "livejournal", "dreamwidth", "hatena",
                 "livedoor", "blogger", "tumblr" })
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
        // A fresh folder for each row keeps settings and cached logins from one row out of the
        // next. It has to exist before pointAt writes to it.
        TempDataFolder folder(false);
        Service s = makeService(key, scenario);
        // Stops here for a key makeService doesn't know; writes() would otherwise go through a
        // null pointer.
        QVERIFY(s.double_);
        // In the network case the double keeps running but nothing points at it, so only the
        // address separates this case from a good one.
        pointAt(key, scenario == Case::Network ? closedAddress() : s.base);
        const AccountHealth health = check(key, s);
        QVERIFY2(health.kind == expected,
            qPrintable(QStringLiteral("%1: %2").arg(AccountHealth::name(health.kind), health.reason)));
        if (!health.isOk())
            QVERIFY2(!health.reason.isEmpty(), "a failed check says why");
        // The reason is text for people to read, so it must not repeat the password. An empty
        // password is let through because any string contains the empty string.
        QVERIFY2(!health.reason.contains(s.password) || s.password.isEmpty(), qPrintable(health.reason));
        // Checked for failed accounts too: a check that is refused must not have tried to publish
        // first.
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

    void unknownRoutineIsAnError()
    {
        // The class name was never registered. The caller gets an ordinary result with a reason,
        // not an exception, so one bad entry can't end a run over many accounts.
        const AccountHealth health = AccountCheck::run(QStringLiteral("WebSubmit_nosuch"), WebUserParam());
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
