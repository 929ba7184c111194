// A send job through the real posting routines of the API services (WriteFreely,
// Telegraph, Forem, Qiita, Mataroa, Micropub, Ghost, AtomPub) against their local doubles:
// every account publishes, and every URL a service handed out is recorded once.

#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/InstalledJobs.h"
#include "support/JobFixtures.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/AtomPubDouble.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/GhostDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/MicropubDouble.h"
#include "support/doubles/QiitaDouble.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QFile>
#include <QSet>
#include <QTest>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// The double gets these raw bytes, while accounts() turns them back into hex after the colon of
// the Ghost password, so both sides work from this one constant.
const QByteArray GhostSecret = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// One double per service, holding the logins the accounts use. The credentials stand twice, in the
// constructor and in accounts(), and the service keys a third time in published(): a change to one
// must be made in the others, or an account is refused or its URLs fail to match.
struct ApiDoubles
{
    Doubles::WriteFreelyDouble writeas;
    Doubles::TelegraphDouble telegraph;
    Doubles::ForemDouble devto;
    Doubles::QiitaDouble qiita;
    Doubles::MataroaDouble mataroa;
    Doubles::MicropubDouble microblog;
    Doubles::GhostDouble ghost;
    // Two instances of one double that differ by flavour, so each has its own address, blogs and
    // entries.
    Doubles::AtomPubDouble hatena { Doubles::AtomPubDouble::Flavor::Hatena };
    Doubles::AtomPubDouble livedoor { Doubles::AtomPubDouble::Flavor::Livedoor };

    explicit ApiDoubles(const TempDataFolder &folder)
    {
        writeas.addUser(QStringLiteral("wfuser"), QStringLiteral("wf-pass"));
        telegraph.addAccount(QStringLiteral("tg-token"));
        devto.addKey(QStringLiteral("dev-key"), QStringLiteral("devuser"));
        qiita.addToken(QStringLiteral("qiita-token"), QStringLiteral("quser"));
        mataroa.addKey(QStringLiteral("mataroa-key"), QStringLiteral("muser"));
        microblog.addToken(QStringLiteral("mb-token"), { QStringLiteral("https://mbuser.micro.blog/") });
        ghost.addKey(QStringLiteral("ghostkey1"), GhostSecret);
        hatena.addBlog(QStringLiteral("huser"), QStringLiteral("h-key"), QStringLiteral("huser.hatenablog.com"));
        livedoor.addBlog(QStringLiteral("luser"), QStringLiteral("l-key"), QStringLiteral("lblog"));
        // The keys are the web types that accounts() gives its users; this mapping is what leads
        // each routine to its local double.
        TestSupport::pointSitesAt(folder,
            { { QStringLiteral("writeas"), writeas.baseUrl() }, { QStringLiteral("telegraph"), telegraph.baseUrl() },
                { QStringLiteral("devto"), devto.baseUrl() }, { QStringLiteral("qiita"), qiita.baseUrl() },
                { QStringLiteral("mataroa"), mataroa.baseUrl() }, { QStringLiteral("microblog"), microblog.baseUrl() },
                { QStringLiteral("ghost"), ghost.baseUrl() }, { QStringLiteral("hatena"), hatena.baseUrl() },
                { QStringLiteral("livedoor"), livedoor.baseUrl() } });
    }

    static QList<WebUserParam> accounts()
    {
        // The login is read as UTF-8 because the Telegraph one is not ASCII; the service keys are
        // plain ASCII.
        auto account = [](int id, const char *login, const QString &password, const char *key) {
            return WebUserParam { QString::number(id), QString::fromUtf8(login), password, QString::fromLatin1(key) };
        };
        // Hatena and Livedoor logins join user and blog with a slash, the same two values
        // addBlog() was given. The Telegraph double was given only the token, so that login
        // matches nothing registered there.
        return { account(1, "wfuser", QStringLiteral("wf-pass"), "writeas"),
            account(2, "作者", QStringLiteral("tg-token"), "telegraph"),
            account(3, "devuser", QStringLiteral("dev-key"), "devto"),
            account(4, "quser", QStringLiteral("qiita-token"), "qiita"),
            account(5, "muser", QStringLiteral("mataroa-key"), "mataroa"),
            account(6, "mbuser", QStringLiteral("mb-token"), "microblog"),
            account(7, "example.ghost.io", QStringLiteral("ghostkey1:") + QString::fromLatin1(GhostSecret.toHex()),
                "ghost"),
            account(8, "huser/huser.hatenablog.com", QStringLiteral("h-key"), "hatena"),
            account(9, "luser/lblog", QStringLiteral("l-key"), "livedoor") };
    }

    // Every URL the doubles handed out, with the service's key.
    QSet<QPair<QString, QString>> published() const
    {
        // Being a set, this hides a URL that comes up twice under one key, so the test counts the
        // recorded rows as well.
        QSet<QPair<QString, QString>> urls;
        for (const auto &p : writeas.posts())
            urls.insert({ p.url, QStringLiteral("writeas") });
        for (const auto &p : telegraph.pages())
            urls.insert({ p.url, QStringLiteral("telegraph") });
        for (const auto &a : devto.articles())
            urls.insert({ a.url, QStringLiteral("devto") });
        for (const auto &i : qiita.items())
            urls.insert({ i.url, QStringLiteral("qiita") });
        for (const auto &p : mataroa.posts())
            urls.insert({ p.url, QStringLiteral("mataroa") });
        for (const auto &e : microblog.entries())
            urls.insert({ e.url, QStringLiteral("microblog") });
        for (const auto &p : ghost.posts())
            urls.insert({ p.url, QStringLiteral("ghost") });
        for (const auto &e : hatena.entries())
            urls.insert({ e.url, QStringLiteral("hatena") });
        for (const auto &e : livedoor.entries())
            urls.insert({ e.url, QStringLiteral("livedoor") });
        return urls;
    }
};

// Bold text, an entity, a list and non-ASCII text give the body something to lose on the way.
// Calling this again with the same count must give the same articles, as the test's last check
// builds them anew to compare.
QList<WebDataParam> articles(int count)
{
    return TestSupport::numberedArticles(count,
        QStringLiteral("<h2>小标题</h2><p>正文 %1，含 <b>标记</b> &amp; 符号。</p><ul><li>一</li><li>二</li></ul>"));
}

} // namespace

class ApiRoutinesJobTest final : public QObject
{
    Q_OBJECT

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    // The first star opens the unique_ptr, the second is InstalledJobs' own operator. Valid only
    // between init() and cleanup(), as the pointer is null outside them.
    SendJobController &jobs() { return **m_jobs; }

private slots:
    // Qt Test calls this before each test function and cleanup() after it, also when a check
    // failed, so a controller is not left installed for the next test.
    void init() { m_jobs = std::make_unique<InstalledJobs>(); }

    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
    }

    void everyServicePublishesInAJob()
    {
        // The folder comes first because the doubles' constructor needs it; locals go in reverse
        // order, so it also outlasts them.
        TempDataFolder folder;
        ApiDoubles doubles(folder);
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(1); // every account publishes every article
        ThreadRun::Send(storedAccounts(ApiDoubles::accounts()), articles(2), 7);
        // Tells a send that started no job from one that ran and published nothing.
        QVERIFY(jobs().jobsStarted() > 0);
        // The table and the doubles are read only once the job is done; before that the counts
        // would depend on timing.
        jobs().wait();

        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QSet<QPair<QString, QString>> recorded;
        for (const auto &row : urls.Rows)
            recorded.insert({ row.value(QStringLiteral("url")), row.value(QStringLiteral("webtype")) });
        // Nine accounts times two articles. The rows are counted because the set above would
        // swallow a URL recorded twice.
        QCOMPARE(urls.size(), 18);
        // Comparing pairs also catches a URL recorded under another service's key.
        QCOMPARE(recorded, doubles.published());
        // Write.as logged in once for both articles (a second login within seconds is refused).
        QCOMPARE(doubles.writeas.logins(), 1);
        // Entry 1 is the second article, so this expects the articles in order and the body to
        // arrive unchanged, markup included.
        QCOMPARE(doubles.hatena.entries().at(1).content, articles(2).at(1).DataContent);
    }
};

POSTLOOM_TEST(ApiRoutinesJobTest)
#include "ApiRoutinesJobTest.moc"
