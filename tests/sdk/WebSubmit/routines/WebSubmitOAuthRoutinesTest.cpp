/*
 * Runs the Blogger and Tumblr posting routines and the desktop authorisation end to end against
 * HTTP doubles of both services. A test builds a Services, which starts the doubles and writes
 * their addresses and client credentials to sites.ini, then obtains a password from a double's
 * grant or from an authorisation. It passes that password to post() and compares the returned
 * outcome with what the doubles recorded. Services must come first, because the routines find the
 * doubles through the settings it writes. Routines and authorisations run on worker threads, and
 * their results are read once those threads are done.
 */
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/routines/DesktopAuthorization.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/RunOnThread.h"
#include "support/doubles/TestBrowser.h"
#include "support/doubles/TumblrDouble.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <future>
#include <thread>

using namespace Harbek::WebSubmit;
using Doubles::GoogleDouble;
using Doubles::HttpDouble;
using Doubles::TestBrowser;
using Doubles::TumblrDouble;

// Makes the enum storable in a QVariant, which QTest's addColumn and QFETCH need. It specialises a
// Qt template, so it has to stand outside the anonymous namespace below and ahead of the first
// use.
Q_DECLARE_METATYPE(Doubles::TumblrDouble::IdForm)

namespace {

using Outcome = TestSupport::RoutineOutcome;

// The two keys serve both as the routine's key and as the section name in sites.ini, so one
// constant selects the code to run and the settings it reads.
const QString Blogger = QStringLiteral("blogger");
const QString Tumblr = QStringLiteral("tumblr");
// Too large for a double to hold exactly (it is above 2^53), so the id is handled as text
// throughout and compared digit for digit.
const QString BlogId = QStringLiteral("8070105920543249955");
const QString BlogUrl = QStringLiteral("https://alice.blogspot.com/");
// The secrets are distinctive texts because leaksNothing searches messages for them; a short or
// common word could match by accident.
const QString GoogleClientSecret = QStringLiteral("g-client-secret-Qw7");
const QString TumblrConsumerSecret = QStringLiteral("t-consumer-secret-Lp3");

// Posts one fixed article through the routine for `key` and returns its outcome. The text is
// chosen to expose encoding mistakes: `&`, `<` and `>` in the title, an existing `&amp;`, a
// newline, a character outside the 16-bit range, and `a+b=c`, whose plus sign would turn into a
// space if it went unescaped into a form body. The tags mix an ASCII comma, a full-width comma and
// an inner space.
Outcome post(const QString &key, const QString &login, const QString &password,
    const QString &title = QStringLiteral("标题 & <符号>"))
{
    const WebDataParam data { QStringLiteral("3"), title,
        QStringLiteral("<p>你好 <b>世界</b> &amp; more</p>\n<p>第二段 😀 a+b=c</p>"),
        QStringLiteral("标签一, tag two，第三") };
    return TestSupport::callRoutineOnThread(key, login, password, data);
}

// Both services' doubles, and sites.ini pointing the routines at them with the program's
// client credentials (the secrets sealed, as the site settings dialog writes them).
struct Services
{
    // Members are built in declaration order and destroyed in reverse, so the folder is there
    // before the constructor writes sites.ini and goes away after both doubles.
    TempDataFolder folder { false };
    // The client id, and the Tumblr consumer key below, are repeated as literals in writeSites.
    // Each pair must stay equal, or the doubles would be asked about a client they were not given.
    GoogleDouble google { QStringLiteral("cid-123.apps.googleusercontent.com"), GoogleClientSecret };
    TumblrDouble tumblr { QStringLiteral("tumblr-consumer-key"), TumblrConsumerSecret };

    // Each service gets two accounts with one blog each, so that a test can sign in with the first
    // account and aim at the second one's blog to provoke a permission refusal.
    Services()
    {
        google.addBlog(QStringLiteral("alice@gmail.com"), BlogId, BlogUrl);
        google.addBlog(QStringLiteral("bob@gmail.com"), QStringLiteral("1000000000000000001"),
            QStringLiteral("https://bob.blogspot.com/"));
        tumblr.addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        tumblr.addUser(QStringLiteral("bob"), { QStringLiteral("bob-blog") });
        writeSites(GoogleClientSecret, TumblrConsumerSecret);
    }

    // Rewrites all the entries the routines need in both sections. It can be called again during a
    // test to change a secret while the doubles keep theirs; tumblrRefusals does so to get a
    // signature that does not match.
    void writeSites(const QString &googleSecret, const QString &tumblrSecret)
    {
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(Blogger, QStringLiteral("base_url"), google.baseUrl());
        ini.setValue(Blogger, QStringLiteral("client_id"), QStringLiteral("cid-123.apps.googleusercontent.com"));
        ini.setSecret(Blogger, QStringLiteral("client_secret"), googleSecret);
        ini.setValue(Tumblr, QStringLiteral("base_url"), tumblr.baseUrl());
        ini.setValue(Tumblr, QStringLiteral("consumer_key"), QStringLiteral("tumblr-consumer-key"));
        ini.setSecret(Tumblr, QStringLiteral("consumer_secret"), tumblrSecret);
        // When this check fails, QVERIFY returns from writeSites alone: the test is marked as
        // failed, but its body still runs on.
        QVERIFY(ini.save());
    }

    // Counts requests received, not posts stored, so refused attempts are included. With an insert
    // answered 401 and then repeated, "/posts" counts both, while posts() gains one entry. The
    // match is a plain substring of the request target.
    int googleRequests(const QByteArray &pathPart) const
    {
        int n = 0;
        for (const auto &r : google.requests())
            n += r.target.contains(pathPart) ? 1 : 0;
        return n;
    }
};

// QUrl::port() gives -1 when the address names no port, so the test for a positive number demands
// an explicit one. The query is not looked at, as it differs between the services.
bool isLoopbackCallback(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") && url.port() > 0
        && url.path() == QLatin1String("/callback");
}

bool leaksNothing(const QString &text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        // Every string contains the empty string, so an empty secret would report a leak in any
        // text. tumblrRefusals passes one when its password has no colon.
        if (!secret.isEmpty() && text.contains(secret))
            return false;
    }
    return true;
}

// Runs an authorisation as the site settings dialog does, on a worker thread.
struct Authorization
{
    // Stays empty when Authorize throws, so a test can tell success by this field alone. On
    // success it is what the site's password field would hold, and post() takes it unchanged.
    QString credential;
    bool cancelled = false;
    QString error;
};

// Turns the two exceptions Authorize is expected to end with into fields, so that neither leaves
// the worker thread. The result is filled in by reference and returned after runOnThread comes
// back. The default timeout is only an upper limit for tests whose browser does answer.
Authorization authorize(const QString &key, const QString &login, const DesktopAuthorization::BrowserOpener &open,
    std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    Authorization a;
    Doubles::runOnThread([&] {
        try {
            a.credential = DesktopAuthorization::Authorize(key, login, open, timeout);
        } catch (const PostError &e) {
            a.error = e.message();
        } catch (const Harbek::Helper::Cancelled &) {
            a.cancelled = true;
        }
    });
    return a;
}

} // namespace

// QTest runs the private slots; one ending in `_data` supplies the rows for the slot of the same
// name, whose body then runs once per row. Each body builds its own Services, so requests, grants
// and posts recorded by the doubles start from nothing every time.
class WebSubmitOAuthRoutinesTest final : public QObject
{
    Q_OBJECT

private slots:

    // ---- Blogger --------------------------------------------------------------------------

    void bloggerPublishes_data()
    {
        QTest::addColumn<QString>("login");
        // Number of address lookups expected over both posts together: none when the login already
        // is the blog id, one when the id must first be found from an address.
        QTest::addColumn<int>("lookups");
        QTest::newRow("blog id") << BlogId << 0;
        QTest::newRow("blog host") << QStringLiteral("alice.blogspot.com") << 1;
        // The surrounding spaces and the capital letter have to be normalised away before the
        // lookup, or the double would not find the blog it registered in lower case.
        QTest::newRow("pasted address") << QStringLiteral(" https://Alice.blogspot.com ") << 1;
    }
    void bloggerPublishes()
    {
        QFETCH(QString, login);
        QFETCH(int, lookups);
        Services s;
        const QString refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        const Outcome first = post(Blogger, login, refresh);
        QVERIFY2(first.published, qPrintable(first.text + first.error));
        // Same login and same refresh token as the first post, so the access token and the blog id
        // found for that one can be reused. The counts further down depend on this.
        const Outcome second = post(Blogger, login, refresh, QStringLiteral("第二篇"));
        QVERIFY2(second.published, qPrintable(second.text + second.error));

        const auto posts = s.google.posts();
        // A failed QCOMPARE leaves the test function, so the indexing below is reached only with
        // two posts present.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(first.text, posts[0].url);
        QCOMPARE(second.text, posts[1].url);
        QCOMPARE(posts[0].blogId, BlogId);
        QCOMPARE(posts[0].kind, QStringLiteral("blogger#post"));
        QCOMPARE(posts[0].title, QStringLiteral("标题 & <符号>"));
        QCOMPARE(posts[0].content, QStringLiteral("<p>你好 <b>世界</b> &amp; more</p>\n<p>第二段 😀 a+b=c</p>"));
        // "标签一, tag two，第三" is split at the ASCII and the full-width comma and each piece is
        // trimmed, which gives three labels; the space inside "tag two" stays.
        QCOMPARE(posts[0].labels,
            (QStringList { QStringLiteral("标签一"), QStringLiteral("tag two"), QStringLiteral("第三") }));
        // One access token and one blog lookup serve both posts.
        QCOMPARE(s.google.tokensGranted(QStringLiteral("refresh_token")), 1);
        QCOMPARE(s.googleRequests("/blogs/byurl"), lookups);
        // The cache keeps the access token sealed away, never the refresh token.
        const QString cached = CacheWebUser::GetCache(Blogger, login);
        QVERIFY(!cached.isEmpty());
        QVERIFY(!cached.contains(refresh));
    }

    // A post resource without its `url` (as for a post Blogger has not put on the blog
    // yet): published, with no URL rather than the editor's page, and a log line.
    void bloggerWithoutThePostsUrl()
    {
        Services s;
        // Only the answer to an insert is altered. The token exchange is a POST too, but its path
        // has no "/posts", so it passes through untouched. The double has stored the post by then,
        // which is why posts() still holds one entry below.
        s.google.setRewrite([](const httplib::Request &request, httplib::Response &response) {
            if (request.method != "POST" || request.path.find("/posts") == std::string::npos)
                return;
            QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(response.body)).object();
            body.remove(QStringLiteral("url"));
            response.set_content(QJsonDocument(body).toJson().toStdString(), "application/json");
        });
        const auto backlog = Harbek::Log::ReLog::Backlog();
        // Remembers where the log stood. Only entries with a higher number count later, so the
        // same line left by an earlier test cannot satisfy the check.
        const qint64 seq = backlog.isEmpty() ? 0 : backlog.last().seq;
        const Outcome o = post(Blogger, BlogId, s.google.grantRefreshToken(QStringLiteral("alice@gmail.com")));
        // `raised` is tested as well, since a missing address must not turn a post that exists
        // into a failure.
        QVERIFY2(o.published && !o.raised, qPrintable(o.text + o.error));
        QCOMPARE(o.text, QString());
        QCOMPARE(s.google.posts().size(), 1);
        bool logged = false;
        for (const auto &entry : Harbek::Log::ReLog::Backlog())
            logged = logged || (entry.seq > seq && entry.line.contains(QStringLiteral("记录为空网址")));
        QVERIFY(logged);
    }

    void bloggerAccessTokenLife_data()
    {
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<bool>("revokedEarly");
        QTest::addColumn<bool>("reauthorized");
        // `exchanges` counts refresh-token grants and `inserts` counts insert requests, refused
        // ones included, both over the two posts of the test.
        QTest::addColumn<int>("exchanges");
        QTest::addColumn<int>("inserts");
        QTest::newRow("kept until it expires") << 3599 << false << false << 1 << 2;
        // Thirty seconds of life left is treated as too little: the second post fetches a new
        // token first, so no insert is refused and the count stays at two.
        QTest::newRow("about to expire: renewed before posting") << 30 << false << false << 2 << 2;
        // The first post takes one exchange and one insert. The second sends the cached token and
        // gets 401 (insert two), renews it (exchange two) and sends the post again (insert three).
        QTest::newRow("expired early: 401, renewed once, sent again") << 3599 << true << false << 2 << 3;
        // The cached token belongs to the grant it came from, not to the login name.
        QTest::newRow("authorised anew: the old grant's token is not used") << 3599 << false << true << 2 << 2;
    }
    void bloggerAccessTokenLife()
    {
        QFETCH(int, expiresIn);
        QFETCH(bool, revokedEarly);
        QFETCH(bool, reauthorized);
        QFETCH(int, exchanges);
        QFETCH(int, inserts);
        Services s;
        // Has to precede the first post, because the lifetime is handed out together with the
        // access token.
        s.google.setExpiresIn(expiresIn);
        QString refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        QVERIFY(post(Blogger, BlogId, refresh).published);
        if (revokedEarly)
            s.google.expireAccessTokens();
        // A second grant for the same account yields another refresh token under an unchanged
        // login, so a cache looked up by login alone would wrongly find the old access token.
        if (reauthorized)
            refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        const Outcome o = post(Blogger, BlogId, refresh, QStringLiteral("第二篇"));
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(s.google.tokensGranted(QStringLiteral("refresh_token")), exchanges);
        QCOMPARE(s.googleRequests("/posts"), inserts);
        QCOMPARE(s.google.posts().size(), 2);
    }

    // The counterpart of the "expired early" row: here the refused token was fetched for this very
    // post, so renewing it would not help. One exchange and one insert show that the routine gives
    // up at once instead of looping, and hands the service's refusal back as text.
    void bloggerRenewsOnlyOncePerPost()
    {
        Services s;
        const QString refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        s.google.setRefuseAccessTokens(true);
        const Outcome o = post(Blogger, BlogId, refresh);
        QVERIFY(!o.published && !o.raised);
        // Both the HTTP status and the service's own status word must reach the operator.
        QVERIFY2(o.text.contains(QStringLiteral("401")) && o.text.contains(QStringLiteral("UNAUTHENTICATED")),
            qPrintable(o.text));
        QCOMPARE(s.google.tokensGranted(QStringLiteral("refresh_token")), 1);
        QCOMPARE(s.googleRequests("/posts"), 1);
    }

    void bloggerRevokedRefreshToken_data()
    {
        QTest::addColumn<bool>("postedBefore");
        QTest::newRow("first post") << false;
        QTest::newRow("cached access token expired meanwhile") << true;
    }
    void bloggerRevokedRefreshToken()
    {
        QFETCH(bool, postedBefore);
        Services s;
        const QString refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        if (postedBefore)
            QVERIFY(post(Blogger, BlogId, refresh).published);
        s.google.revoke(refresh);
        // Without this, the row that has posted before would still succeed with its cached access
        // token and never touch the revoked refresh token.
        s.google.expireAccessTokens();
        const Outcome o = post(Blogger, BlogId, refresh, QStringLiteral("之后"));
        QVERIFY(!o.published);
        QVERIFY(!o.raised);
        // The text must name the service, carry the server's error code and description, and point
        // to the site settings, where a new authorisation is made.
        QVERIFY2(o.text.contains(QStringLiteral("Blogger")) && o.text.contains(QStringLiteral("invalid_grant"))
                && o.text.contains(QStringLiteral("Token has been expired or revoked."))
                && o.text.contains(QStringLiteral("站点设置")),
            qPrintable(o.text));
        QVERIFY(leaksNothing(o.text, { refresh, GoogleClientSecret }));
        QCOMPARE(s.google.posts().size(), postedBefore ? 1 : 0);
    }

    void bloggerRefusals_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("failCode"); // 0: none
        // Also decides whether the double is told to fail the next insert; the other rows are
        // refused because of their login.
        QTest::addColumn<QStringList>("says");
        QTest::newRow("quota") << BlogId << QStringLiteral("alice@gmail.com") << 429
                               << QStringList { QStringLiteral("429"), QStringLiteral("RESOURCE_EXHAUSTED"),
                                      QStringLiteral("Quota exceeded") };
        // The id is that of the second account's blog, while the refresh token belongs to the
        // first account.
        QTest::newRow("someone else's blog")
            << QStringLiteral("1000000000000000001") << QStringLiteral("alice@gmail.com") << 0
            << QStringList { QStringLiteral("403"), QStringLiteral("PERMISSION_DENIED") };
        // The message has to show the full address that was looked up, not just the bare host the
        // login gave.
        QTest::newRow("no blog at that address")
            << QStringLiteral("nobody.blogspot.com") << QStringLiteral("alice@gmail.com") << 0
            << QStringList { QStringLiteral("404"), QStringLiteral("Blog not found"),
                   QStringLiteral("https://nobody.blogspot.com/") };
        QTest::newRow("login name is no blog") << QStringLiteral("not a blog") << QStringLiteral("alice@gmail.com") << 0
                                               << QStringList { QStringLiteral("not a blog") };
    }
    // A refusal by the service or an unusable login comes back as an unpublished outcome with
    // text. It must not be raised; that way is kept for the failures in
    // bloggerTransportAndSettingsFailuresRaise.
    void bloggerRefusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, account);
        QFETCH(int, failCode);
        QFETCH(QStringList, says);
        Services s;
        const QString refresh = s.google.grantRefreshToken(account);
        if (failCode)
            s.google.failNextInsert(
                failCode, QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("Quota exceeded for quota metric"));
        const Outcome o = post(Blogger, login, refresh);
        QVERIFY(!o.published);
        QVERIFY2(!o.raised, qPrintable(o.error));
        for (const QString &text : says)
            QVERIFY2(o.text.contains(text), qPrintable(o.text));
        QVERIFY(s.google.posts().isEmpty());
    }

    // Failures that are no verdict on the post, such as a server error or missing client settings,
    // are raised, so the message is in `error` and not in `text`.
    void bloggerTransportAndSettingsFailuresRaise()
    {
        Services s;
        const QString refresh = s.google.grantRefreshToken(QStringLiteral("alice@gmail.com"));
        s.google.setFailure(HttpDouble::Failure::Http500, 1);
        Outcome o = post(Blogger, BlogId, refresh);
        QVERIFY(o.raised);
        QVERIFY2(o.error.contains(QStringLiteral("Blogger")) && o.error.contains(QStringLiteral("HTTP 500")),
            qPrintable(o.error));
        QVERIFY(leaksNothing(o.error, { refresh, GoogleClientSecret }));

        // Without the program's Google client nothing is sent.
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(Blogger, QStringLiteral("client_secret"), QString());
        QVERIFY(ini.save());
        // Taken after the first failure, so the comparison below covers the second attempt alone.
        // An equal count proves that the setting is checked before any request goes out.
        const int before = s.google.requestCount();
        o = post(Blogger, BlogId, refresh);
        QVERIFY(o.raised);
        QVERIFY2(o.error.contains(QStringLiteral("client_secret")) && o.error.contains(QStringLiteral("站点设置")),
            qPrintable(o.error));
        QCOMPARE(s.google.requestCount(), before);
    }

    // ---- Tumblr ---------------------------------------------------------------------------

    void tumblrPublishes_data()
    {
        QTest::addColumn<QString>("login");
        // Selects how the double writes the new post's id in its answer. Large ids lose digits
        // when read as a double, so each form must still lead to the exact post address.
        QTest::addColumn<TumblrDouble::IdForm>("idForm");
        QTest::newRow("name, id as a number") << QStringLiteral("alice-blog") << TumblrDouble::IdForm::Number;
        QTest::newRow("host, id as text") << QStringLiteral("Alice-Blog.tumblr.com") << TumblrDouble::IdForm::String;
        QTest::newRow("address, id_string beside a rounded id")
            << QStringLiteral("https://www.tumblr.com/alice-blog") << TumblrDouble::IdForm::IdString;
    }
    // The login forms, a name, a host with capitals and a web address, must all come down to the
    // same blog name, "alice-blog".
    void tumblrPublishes()
    {
        QFETCH(QString, login);
        QFETCH(TumblrDouble::IdForm, idForm);
        Services s;
        s.tumblr.setIdForm(idForm);
        const QString password = s.tumblr.grantAccess(QStringLiteral("alice"));
        const Outcome o = post(Tumblr, login, password);
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // The signature covers the form fields, so one wrongly escaped character in the title or
        // body would be counted here. It is checked first, to show the cause before its
        // consequences.
        QCOMPARE(s.tumblr.refusedSignatures(), 0);
        const auto posts = s.tumblr.posts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(o.text, posts[0].url);
        QCOMPARE(posts[0].blog, QStringLiteral("alice-blog"));
        // The whole map is compared, so an unexpected extra field fails the test just as a missing
        // one does. Tags travel as a single field joined by commas without spaces.
        const QMap<QString, QString> expected { { QStringLiteral("type"), QStringLiteral("text") },
            { QStringLiteral("state"), QStringLiteral("published") },
            { QStringLiteral("format"), QStringLiteral("html") },
            { QStringLiteral("title"), QStringLiteral("标题 & <符号>") },
            { QStringLiteral("body"), QStringLiteral("<p>你好 <b>世界</b> &amp; more</p>\n<p>第二段 😀 a+b=c</p>") },
            { QStringLiteral("tags"), QStringLiteral("标签一,tag two,第三") } };
        QCOMPARE(posts[0].fields, expected);
    }

    // The address is normally read back after posting. When that lookup fails, the post exists
    // already, so the outcome must stay published and the address is put together from the blog
    // name and the id.
    void tumblrKeepsThePostWhenItsAddressCannotBeRead()
    {
        Services s;
        s.tumblr.setPostLookupBroken(true);
        const Outcome o = post(Tumblr, QStringLiteral("alice-blog"), s.tumblr.grantAccess(QStringLiteral("alice")));
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        QCOMPARE(o.text, QStringLiteral("https://alice-blog.tumblr.com/post/%1").arg(s.tumblr.posts().at(0).id));
    }

    void tumblrRefusals_data()
    {
        // Picks the branch in tumblrRefusals that sets up the refusal. A value no branch knows
        // falls through to the malformed password.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<int>("refusedSignatures");
        QTest::newRow("revoked token") << QStringLiteral("revoked")
                                       << QStringList { QStringLiteral("401"), QStringLiteral("1016"),
                                              QStringLiteral("Unable to authorize"), QStringLiteral("站点设置") }
                                       << 1;
        QTest::newRow("wrong consumer secret")
            << QStringLiteral("secret") << QStringList { QStringLiteral("401"), QStringLiteral("Unable to authorize") }
            << 1;
        // No refused signature is expected here or in the next row: the request is signed
        // correctly and turned down for another reason.
        QTest::newRow("daily limit") << QStringLiteral("limit")
                                     << QStringList { QStringLiteral("403"), QStringLiteral("8023") } << 0;
        QTest::newRow("someone else's blog")
            << QStringLiteral("foreign") << QStringList { QStringLiteral("403"), QStringLiteral("permission") } << 0;
        QTest::newRow("password is no token pair")
            << QStringLiteral("password") << QStringList { QStringLiteral("令牌:令牌密钥") } << 0;
    }
    void tumblrRefusals()
    {
        QFETCH(QString, case_);
        QFETCH(QStringList, says);
        QFETCH(int, refusedSignatures);
        Services s;
        QString password = s.tumblr.grantAccess(QStringLiteral("alice"));
        QString login = QStringLiteral("alice-blog");
        // The password has the form token:secret, and section 0 to 0 is the token alone, which is
        // how the double identifies the access to revoke.
        if (case_ == QLatin1String("revoked"))
            s.tumblr.revokeAccess(password.section(QLatin1Char(':'), 0, 0));
        else if (case_ == QLatin1String("secret"))
            s.writeSites(GoogleClientSecret, QStringLiteral("not-the-secret"));
        else if (case_ == QLatin1String("limit"))
            s.tumblr.failNextPost(
                403, QStringLiteral("Forbidden"), 8023, QStringLiteral("You have reached the daily post limit"));
        else if (case_ == QLatin1String("foreign"))
            login = QStringLiteral("bob-blog");
        else
            password = QStringLiteral("just-a-password");
        const Outcome o = post(Tumblr, login, password);
        QVERIFY(!o.published);
        QVERIFY2(!o.raised, qPrintable(o.error));
        for (const QString &text : says)
            QVERIFY2(o.text.contains(text), qPrintable(o.text));
        // Takes everything after the first colon, the token secret. For "just-a-password" that is
        // empty, and leaksNothing skips it.
        QVERIFY(leaksNothing(o.text, { password.section(QLatin1Char(':'), 1), TumblrConsumerSecret }));
        QCOMPARE(s.tumblr.refusedSignatures(), refusedSignatures);
        QVERIFY(s.tumblr.posts().isEmpty());
        // A password that is no pair has to be turned down before anything is sent, hence no
        // request at all.
        if (case_ == QLatin1String("password"))
            QCOMPARE(s.tumblr.requestCount(), 0);
    }

    // ---- Desktop authorisation ------------------------------------------------------------

    void authorizationGivesAPasswordThatPublishes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("login");
        QTest::newRow("blogger") << Blogger << QStringLiteral("alice.blogspot.com");
        QTest::newRow("tumblr") << Tumblr << QStringLiteral("alice-blog");
    }
    // Carries the credential all the way: consent in the browser, redirect to the loopback
    // listener, exchange, then a real post with the result as password. Consent is set for both
    // services, though a row uses only the one its key selects.
    void authorizationGivesAPasswordThatPublishes()
    {
        QFETCH(QString, key);
        QFETCH(QString, login);
        Services s;
        s.google.setConsent(QStringLiteral("alice@gmail.com"), true);
        s.tumblr.setConsent(QStringLiteral("alice"), true);
        TestBrowser browser;
        const Authorization a = authorize(key, login, browser.opener());
        QVERIFY2(!a.credential.isEmpty(), qPrintable(a.error));

        const auto visits = browser.visits();
        // The browser must be opened exactly once; redirects followed within that visit do not add
        // visits.
        QCOMPARE(visits.size(), 1);
        QCOMPARE(visits[0].status, 200); // the loopback page, after the consent's redirect
        QVERIFY(QString::fromUtf8(visits[0].body).contains(QStringLiteral("授权已完成")));
        QVERIFY(isLoopbackCallback(visits[0].finalUrl));

        if (key == Blogger) {
            const QMap<QString, QString> consent = s.google.lastConsentQuery();
            QCOMPARE(consent.value(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
            // Google leaves out the refresh token when an account has already agreed, unless
            // consent is asked for again. Without this parameter a repeated authorisation could
            // bring nothing to store.
            QCOMPARE(consent.value(QStringLiteral("prompt")), QStringLiteral("consent"));
            // The state ties the redirect to this authorisation, so it must be long enough not to
            // be guessed; foreignRedirectIsRefused covers what happens when it differs.
            QVERIFY(consent.value(QStringLiteral("state")).size() >= 16);
            QCOMPARE(s.google.tokensGranted(QStringLiteral("authorization_code")), 1);
        } else {
            // Exactly one colon, as the posting routine splits the password there into token and
            // token secret.
            QVERIFY(a.credential.count(QLatin1Char(':')) == 1);
            QVERIFY(isLoopbackCallback(QUrl(s.tumblr.lastCallback())));
        }

        const Outcome o = post(key, login, a.credential);
        QVERIFY2(o.published, qPrintable(o.text + o.error));
        // Blogger: the access token the consent brought serves the first post.
        if (key == Blogger)
            QCOMPARE(s.google.tokensGranted(QStringLiteral("refresh_token")), 0);
        // Covers the signed requests of the authorisation as well as the post. In the Blogger row
        // no Tumblr request is made, so it holds there by itself.
        QCOMPARE(s.tumblr.refusedSignatures(), 0);
    }

    void authorizationRefusedInTheBrowser_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("blogger") << Blogger;
        QTest::newRow("tumblr") << Tumblr;
    }
    // Consent is declined on both doubles. The error must say that the stored password is
    // unchanged, and the page in the browser must not claim success.
    void authorizationRefusedInTheBrowser()
    {
        QFETCH(QString, key);
        Services s;
        s.google.setConsent(QStringLiteral("alice@gmail.com"), false);
        s.tumblr.setConsent(QStringLiteral("alice"), false);
        TestBrowser browser;
        const Authorization a = authorize(key, QStringLiteral("alice"), browser.opener());
        QVERIFY(a.credential.isEmpty());
        QVERIFY2(a.error.contains(QStringLiteral("授权")) && a.error.contains(QStringLiteral("密码没有改动")),
            qPrintable(a.error));
        // value(0) yields a default visit when there was none, so a browser that never arrived
        // makes the check fail instead of indexing out of range.
        QVERIFY(QString::fromUtf8(browser.visits().value(0).body).contains(QStringLiteral("授权没有完成")));
        QCOMPARE(s.google.tokensGranted(QStringLiteral("authorization_code")), 0);
    }

    // A request to the loopback listener that this authorisation did not cause (any local
    // program or web page can send one) is never taken: it gets the error page and the wait
    // goes on, so the operator's own redirect still completes the authorisation; with none,
    // the wait ends at its timeout. Google's state and Tumblr's request token must come back
    // unchanged.
    void foreignRedirectIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        // The complete query put on the callback address, in place of the one the service would
        // send.
        QTest::addColumn<QString>("forged");
        QTest::addColumn<bool>("realFollows");
        QTest::newRow("blogger, other state, then the real one")
            << Blogger << QStringLiteral("state=forged&code=4/stolen") << true;
        QTest::newRow("blogger, no state, then the real one") << Blogger << QStringLiteral("code=4/stolen") << true;
        QTest::newRow("tumblr, other token, then the real one")
            << Tumblr << QStringLiteral("oauth_token=rt-other&oauth_verifier=v1") << true;
        QTest::newRow("blogger, other state only") << Blogger << QStringLiteral("state=forged&code=4/stolen") << false;
        QTest::newRow("tumblr, other token only")
            << Tumblr << QStringLiteral("oauth_token=rt-other&oauth_verifier=v1") << false;
    }
    // Takes the place of the browser opener: learns the callback address, sends a forged request
    // to it, and lets the true browser follow only if the row says so.
    void foreignRedirectIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, forged);
        QFETCH(bool, realFollows);
        Services s;
        s.google.setConsent(QStringLiteral("alice@gmail.com"), true);
        s.tumblr.setConsent(QStringLiteral("alice"), true);
        TestBrowser browser;
        const auto real = browser.opener();
        HttpResponse stray;
        std::thread prober;
        // First a stray request straight to the loopback address, answered before the
        // browser (when it follows) goes through the consent and comes back.
        const auto open = [&](const QUrl &url) {
            // Google receives the callback address inside the consent URL, percent-encoded, so it
            // is decoded from there. Tumblr is told it earlier, with the request token, so the
            // double has it on record.
            QUrl back(url.path().endsWith(QLatin1String("/o/oauth2/v2/auth"))
                    ? QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)
                    : s.tumblr.lastCallback());
            back.setQuery(forged);
            // A separate thread lets the opener return while the request waits for its answer.
            // `back` and `url` are copied because they end with the opener's call; the rest is
            // captured by reference and outlives the thread, which is joined below.
            prober = std::thread([&, back, url] {
                HttpRequest request;
                request.url = back;
                try {
                    // Returns only with the answer, so the real redirect cannot overtake the
                    // forged one. An exception is swallowed because one leaving a std::thread
                    // function would end the program.
                    stray = HttpClient::send(request);
                } catch (const std::exception &) { }
                if (realFollows)
                    real(url);
            });
        };
        // Rows without a real redirect have to sit out the whole timeout, so theirs is short.
        const Authorization a = authorize(
            key, QStringLiteral("alice"), open, realFollows ? std::chrono::seconds(30) : std::chrono::seconds(2));
        // `stray` is written by that thread, so it may be read only after the join.
        prober.join();
        QCOMPARE(stray.status, 400);
        QVERIFY2(QString::fromUtf8(stray.body).contains(QStringLiteral("不符")), stray.body.constData());
        if (realFollows) {
            QVERIFY2(!a.credential.isEmpty(), qPrintable(a.error));
            // One exchange for Blogger shows that only the real code was redeemed, not the forged
            // one as well.
            QCOMPARE(s.google.tokensGranted(QStringLiteral("authorization_code")), key == Blogger ? 1 : 0);
            QCOMPARE(browser.visits().value(0).status, 200);
            return;
        }
        QVERIFY(a.credential.isEmpty());
        QVERIFY2(a.error.contains(QStringLiteral("超时")), qPrintable(a.error));
        QCOMPARE(s.google.tokensGranted(QStringLiteral("authorization_code")), 0);
        // Tumblr: the request token, and no exchange of the forged verifier after it.
        QCOMPARE(s.tumblr.requestCount(), key == Tumblr ? 1 : 0);
    }

    // Starts the worker directly instead of through authorize(), which returns only once the wait
    // is over and would leave no moment to ask for the stop.
    void waitingForTheBrowserCanBeCancelled()
    {
        Services s;
        std::promise<void> opened;
        Authorization a;
        Doubles::WorkerRun run([&] {
            try {
                // The opener only signals that the wait for a browser is about to begin. The
                // ten-minute timeout is far beyond the ten-second limits below, so an end within
                // them can come only from the stop request and not from the timeout.
                a.credential = DesktopAuthorization::Authorize(
                    Blogger, QStringLiteral("alice"), [&opened](const QUrl &) { opened.set_value(); },
                    std::chrono::minutes(10));
            } catch (const Harbek::Helper::Cancelled &) {
                a.cancelled = true;
            } catch (const PostError &e) {
                a.error = e.message();
            }
        });
        QCOMPARE(opened.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        run.requestStop();
        // The worker writes to `a`, so its fields are read only after it has finished.
        QVERIFY(run.waitFinished(std::chrono::seconds(10)));
        QVERIFY2(a.cancelled, qPrintable(a.error));
        QVERIFY(a.credential.isEmpty());
    }

    // Nobody answers the opener, so the timeout ends the wait. It must arrive as an error with a
    // message and not as a cancellation, which the operator would have asked for.
    void waitingForTheBrowserEnds()
    {
        Services s;
        const Authorization a = authorize(
            Tumblr, QStringLiteral("alice"), [](const QUrl &) {}, std::chrono::milliseconds(200));
        QVERIFY(a.credential.isEmpty() && !a.cancelled);
        QVERIFY2(a.error.contains(QStringLiteral("超时")), qPrintable(a.error));
    }

    void authorizationNeedsTheClientSettings_data()
    {
        QTest::addColumn<QString>("key");
        // The setting that is emptied, which the error message must also mention by name.
        QTest::addColumn<QString>("name");
        QTest::newRow("blogger") << Blogger << QStringLiteral("client_id");
        QTest::newRow("tumblr") << Tumblr << QStringLiteral("consumer_key");
    }
    // The settings are checked before the browser is opened, so the operator is not sent to a
    // consent page that could not work.
    void authorizationNeedsTheClientSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        Services s;
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(key, name, QString());
        QVERIFY(ini.save());
        // Set on the worker thread if the opener is called, and read only after authorize() has
        // returned.
        bool opened = false;
        const Authorization a = authorize(key, QStringLiteral("alice"), [&opened](const QUrl &) { opened = true; });
        QVERIFY(!opened);
        QVERIFY2(a.error.contains(name) && a.error.contains(QStringLiteral("站点设置")), qPrintable(a.error));
    }
};

// The class is declared in a .cpp file, so the moc output included below has to follow its
// definition.
POSTLOOM_TEST(WebSubmitOAuthRoutinesTest)
#include "WebSubmitOAuthRoutinesTest.moc"
