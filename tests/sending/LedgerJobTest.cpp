// The send job and its ledger against the WordPress double: a reply lost after the service
// created the post, a post interrupted before it reached the service, a locked database in
// the middle of a post, a retry of failed posts, a repeat of a sent pair, and a service that
// asks us to slow down. In each, every article ends up published exactly once on the double
// and recorded exactly once.

#include "SendingFakes.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/MetaWeblogDouble.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <optional>

using Doubles::HttpDouble;
using Doubles::MetaWeblogDouble;
using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// A WordPress site on the double, an account for it in the database, and articles.
struct Blog
{
    TempDataFolder folder;
    MetaWeblogDouble wordpress { MetaWeblogDouble::Flavor::WordPress };
    WebUserParam account;

    Blog()
    {
        wordpress.addUser(QStringLiteral("wpuser"), QStringLiteral("wp-Pa55word"));
        wordpress.addSite(QStringLiteral("wpuser"), QStringLiteral("wpuser.wordpress.com"), QStringLiteral("7"));
        QFile ini(folder.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[wordpress_com]\nbase_url=%1\n").arg(wordpress.baseUrl()).toUtf8());
        account = storedAccounts(
            { { QString(), QStringLiteral("wpuser"), QStringLiteral("wp-Pa55word"), QStringLiteral("wordpress_com") } })
                      .first();
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
    }

    static QList<WebDataParam> articles(int count, int from = 1)
    {
        QList<WebDataParam> list;
        for (int i = from; i < from + count; ++i) {
            const QString title = QStringLiteral("账本文章%1").arg(i);
            const QString body = QStringLiteral("<p>第%1篇的正文，<b>只发一次</b>。</p>").arg(i);
            const QVariant id = SQLiteHelper::ExecuteScalar(
                GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
            list.append({ id.toString(), title, body, QString() });
        }
        return list;
    }

    SendJobResult send(const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool allowRepeat = false,
        bool lanes = false)
    {
        SendJobRequest request;
        request.users = users;
        request.articles = articles;
        request.allowRepeat = allowRepeat;
        request.lanes = lanes;
        request.seed = 3;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        return SendJob::run(stop.get_token(), request, jobs);
    }

    SendJobResult again(qint64 job, SendJobRequest::Kind kind, bool includeUnknown = false)
    {
        SendJobRequest request;
        request.kind = kind;
        request.jobId = job;
        request.includeUnknown = includeUnknown;
        request.seed = 3;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        return SendJob::run(stop.get_token(), request, jobs);
    }

    // Every title published on the double, and every title recorded, each exactly once.
    void checkExactlyOnce(const QStringList &titles) const
    {
        QStringList published;
        for (const MetaWeblogDouble::Post &post : wordpress.posts())
            published << post.title;
        QStringList recorded;
        for (const Harbek::Helper::DataRow &row : SqlHelper::getUrls(QString()).Rows)
            recorded << row.value(QStringLiteral("title"));
        QStringList expected = titles;
        expected.sort();
        published.sort();
        recorded.sort();
        QCOMPARE(published, expected);
        QCOMPARE(recorded, expected);
    }
};

QStringList titlesOf(const QList<WebDataParam> &articles)
{
    QStringList titles;
    for (const WebDataParam &a : articles)
        titles << a.DataTile;
    return titles;
}

} // namespace

class LedgerJobTest final : public QObject
{
    Q_OBJECT

private slots:

    void lostReplyIsSettledThroughFind()
    {
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(2);
        // The first post finds the site (and keeps it in the login cache); the second post's
        // one request creates the post and loses its answer.
        blog.wordpress.setAfterHandled([&blog] {
            if (blog.wordpress.posts().size() == 1)
                blog.wordpress.setFailure(HttpDouble::Failure::LostReply, 1);
        });
        LogCapture log;
        const SendJobResult first = blog.send({ blog.account }, articles);
        QCOMPARE(first.sent, 1);
        QCOMPARE(first.unknown, 1);
        QVERIFY(!first.complete());
        QCOMPARE(blog.wordpress.posts().size(), 2);
        const auto end = log.withLabel(SendLabel::JobEnd);
        QCOMPARE(end.size(), size_t(1));
        QVERIFY2(end.front().line.contains(QStringLiteral("结果不明 1 篇")), qPrintable(end.front().line));
        QCOMPARE(Ledger::job(first.jobId)->state, Ledger::JobState::Finished);

        // The operator retries: the uncertain post is found on the service, not sent again.
        const SendJobResult retried = blog.again(first.jobId, SendJobRequest::Kind::Retry);
        QVERIFY(retried.complete());
        QCOMPARE(retried.sent, 2);
        QCOMPARE(log.withLabel(SendLabel::PostFound).size(), size_t(1));
        blog.checkExactlyOnce(titlesOf(articles));
        const QList<Ledger::Post> posts = Ledger::posts(first.jobId);
        QCOMPARE(posts[1].url, blog.wordpress.posts()[1].link);
    }

    // Interrupted with the post marked sending but before the service had it: not found,
    // so the same resume sends it.
    void interruptedBeforeTheServiceIsSentOnResume()
    {
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(2);
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{\"a1\":0,\"a2\":0}"),
            { { blog.account.UserId.toLongLong(), blog.account.UserName, blog.account.WebType,
                  articles[0].DataId.toLongLong(), articles[0].DataTile, QString() },
                { blog.account.UserId.toLongLong(), blog.account.UserName, blog.account.WebType,
                    articles[1].DataId.toLongLong(), articles[1].DataTile, QString() } });
        const Ledger::Post first = Ledger::posts(job).first();
        Ledger::markSending(first.id, first.title, SendJob::bodyStart(blog.account.WebType, articles[0].DataContent));
        QCOMPARE(Ledger::interruptRunning(), 1);

        LogCapture log;
        const SendJobResult resumed = blog.again(job, SendJobRequest::Kind::Resume);
        QVERIFY(resumed.complete());
        const auto notFound = log.withLabel(SendLabel::PostNotFound);
        QCOMPARE(notFound.size(), size_t(1));
        QVERIFY(notFound.front().line.contains(QStringLiteral("服务上未找到该文章，重新发送")));
        blog.checkExactlyOnce(titlesOf(articles));
        QCOMPARE(Ledger::job(job)->state, Ledger::JobState::Finished);
    }

    // The database locked while the service creates the post: the job stops before the next
    // post, saying which address it could not record; the post stays marked as possibly sent,
    // and the resume finds it.
    void lockedDatabaseStopsTheJobAndResumeSettlesIt()
    {
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(2);
        FaultSupport::shortenBusyTimeout(300);
        std::optional<FaultSupport::DatabaseLock> lock;
        blog.wordpress.setAfterHandled([&] {
            if (blog.wordpress.posts().size() == 1 && !lock)
                lock.emplace();
        });
        LogCapture log;
        const SendJobResult stopped = blog.send({ blog.account }, articles);
        blog.wordpress.setAfterHandled({});
        lock.reset();
        QVERIFY(stopped.ledgerFailed);
        QCOMPARE(blog.wordpress.posts().size(), 1);
        QString said;
        for (const LogCapture::Line &line : log.withLabel(SendLabel::JobError))
            said += line.line;
        QVERIFY2(
            said.contains(blog.wordpress.posts()[0].link) && said.contains(articles[0].DataTile), qPrintable(said));
        QCOMPARE(Ledger::posts(stopped.jobId)[0].state, Ledger::State::Sending);

        // Its state could not be written either: the next start finds it running, with no
        // process behind it.
        QCOMPARE(Ledger::interruptRunning(), 1);
        const SendJobResult resumed = blog.again(stopped.jobId, SendJobRequest::Kind::Resume);
        QVERIFY(resumed.complete());
        blog.checkExactlyOnce(titlesOf(articles));
    }

    // With lanes, a record that cannot be written in one lane stops the others too: the lane
    // waiting inside its service is stopped rather than left to go on sending.
    void ledgerFailureInOneLaneStopsTheOthers()
    {
        Blog blog;
        FakeSites sites;
        const WebUserParam blocking = storedAccounts(
            { { QString(), QStringLiteral("另一个"), QStringLiteral("pw"), QStringLiteral("fake_block") } })
                                          .first();
        const QList<WebDataParam> articles = Blog::articles(4);
        FaultSupport::shortenBusyTimeout(300);
        std::optional<FaultSupport::DatabaseLock> lock;
        blog.wordpress.setAfterHandled([&] {
            if (blog.wordpress.posts().size() == 1 && !lock)
                lock.emplace();
        });
        LogCapture log;
        const SendJobResult stopped = blog.send({ blog.account, blocking }, articles, false, true);
        blog.wordpress.setAfterHandled({});
        lock.reset();
        QVERIFY(stopped.ledgerFailed);
        QCOMPARE(blog.wordpress.posts().size(), 1);
        QVERIFY(sites.calls().size() <= 1); // its lane never got past its first post
        QVERIFY(!log.withLabel(SendLabel::JobError).empty());
        const QList<Ledger::Post> posts = Ledger::posts(stopped.jobId);
        QCOMPARE(posts[0].state, Ledger::State::Sending); // confirmed, not recorded: Find settles it
        QCOMPARE(posts[2].state, Ledger::State::Planned);
        QCOMPARE(posts[3].state, Ledger::State::Planned);
    }

    void retrySendsOnlyTheFailedPosts()
    {
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(3);
        blog.wordpress.failNextCall({ QStringLiteral("500"), QStringLiteral("Sorry, the post could not be created.") },
            QStringLiteral("wp.newPost"));
        LogCapture log;
        const SendJobResult first = blog.send({ blog.account }, articles);
        QCOMPARE(first.sent, 2);
        QCOMPARE(first.failed, 1);
        QVERIFY2(log.withLabel(SendLabel::JobEnd).front().line.contains(QStringLiteral("失败 1 篇")),
            qPrintable(log.withLabel(SendLabel::JobEnd).front().line));
        QCOMPARE(Ledger::posts(first.jobId)[0].state, Ledger::State::Failed);
        QVERIFY(Ledger::posts(first.jobId)[0].reason.contains(QStringLiteral("could not be created")));

        const SendJobResult retried = blog.again(first.jobId, SendJobRequest::Kind::Retry);
        QVERIFY(retried.complete());
        QCOMPARE(retried.jobId, first.jobId); // the same job
        blog.checkExactlyOnce(titlesOf(articles));
        QCOMPARE(Ledger::jobs().size(), 1);
    }

    void repeatOfASentPairIsSkipped()
    {
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(2);
        QVERIFY(blog.send({ blog.account }, { articles[0] }).complete());
        LogCapture log;
        const SendJobResult second = blog.send({ blog.account }, articles);
        QVERIFY(second.complete());
        QCOMPARE(second.skipped, 1);
        QCOMPARE(second.sent, 1);
        const QList<Ledger::Post> posts = Ledger::posts(second.jobId);
        QCOMPARE(posts[0].state, Ledger::State::Skipped);
        QCOMPARE(posts[0].reason, QStringLiteral("该账号已发布过此文章"));
        QVERIFY(log.withLabel(SendLabel::JobEnd).front().line.contains(QStringLiteral("跳过 1 篇")));
        blog.checkExactlyOnce(titlesOf(articles));

        // Every pair sent before: the job is still written, with every post skipped.
        const SendJobResult third = blog.send({ blog.account }, articles);
        QVERIFY(third.complete());
        QCOMPARE(third.skipped, 2);
        QCOMPARE(blog.wordpress.posts().size(), 2);

        // The operator asks for the repeat.
        QVERIFY(blog.send({ blog.account }, { articles[0] }, true).complete());
        QCOMPARE(blog.wordpress.posts().size(), 3);
    }

    void rateLimitDefersThatSiteType_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("sentInTheEnd");
        QTest::addColumn<bool>("lanes");
        for (const bool lanes : { false, true }) {
            const char *how = lanes ? ", lanes" : "";
            QTest::addRow("one refusal, 2 s%s", how) << QByteArray("2") << 1 << true << lanes;
            QTest::addRow("three refusals in a row%s", how) << QByteArray("0") << -1 << false << lanes;
            QTest::addRow("more than an hour%s", how) << QByteArray("7200") << 1 << false << lanes;
        }
    }
    void rateLimitDefersThatSiteType()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, refusals);
        QFETCH(bool, sentInTheEnd);
        QFETCH(bool, lanes);
        Blog blog;
        FakeSites sites;
        const WebUserParam other = storedAccounts(
            { { QString(), QStringLiteral("另一个"), QStringLiteral("pw"), QStringLiteral("fake_ok") } })
                                       .first();
        const QList<WebDataParam> articles = Blog::articles(2);
        blog.wordpress.setRetryAfter(retryAfter);
        blog.wordpress.setFailure(HttpDouble::Failure::RateLimited, refusals);
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        // Rotating: the first article to WordPress, the second to the other site type.
        const SendJobResult result = blog.send({ blog.account, other }, articles, false, lanes);
        QCOMPARE(sites.calls().size(), size_t(1)); // the other site type went on meanwhile
        QVERIFY(!log.withLabel(SendLabel::RateLimited).empty());
        if (sentInTheEnd) {
            QVERIFY(result.complete());
            QVERIFY2(timer.elapsed() >= 1500, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(blog.wordpress.posts().size(), 1);
            // The deferred post went out after the other one.
            const QList<Ledger::Post> posts = Ledger::posts(result.jobId);
            QVERIFY(posts[0].changed >= posts[1].changed);
        } else {
            QCOMPARE(result.failed, 1);
            QCOMPARE(result.sent, 1);
            QVERIFY(blog.wordpress.posts().isEmpty());
            QVERIFY(Ledger::posts(result.jobId)[0].reason.contains(QStringLiteral("频率")));
            QVERIFY(timer.elapsed() < 60'000);
        }
    }

    // A stop in the middle of a post: the job is stopped, not finished, and the post is left
    // for the next resume: to settle through Find once its publishing call (wp.newPost) had
    // gone out, simply to send when the stop came before it (the site still being found).
    void stopDuringAPostLeavesItForTheResume_data()
    {
        QTest::addColumn<QString>("stalled"); // the call the stop comes in
        QTest::addColumn<bool>("mayExist");
        QTest::newRow("in the publishing call") << QStringLiteral("wp.newPost") << true;
        QTest::newRow("before it, finding the site") << QStringLiteral("wp.getUsersBlogs") << false;
    }
    void stopDuringAPostLeavesItForTheResume()
    {
        QFETCH(QString, stalled);
        QFETCH(bool, mayExist);
        Blog blog;
        const QList<WebDataParam> articles = Blog::articles(1);
        const QByteArray call = "<methodName>" + stalled.toUtf8() + "</methodName>";
        // The call before wp.newPost is the one that reads the site's discussion settings.
        if (stalled == QLatin1String("wp.newPost")) {
            blog.wordpress.setAfterHandled([&blog] {
                if (blog.wordpress.requests().constLast().body.contains("<methodName>wp.getOptions</methodName>"))
                    blog.wordpress.setFailure(HttpDouble::Failure::Stall, 1);
            });
        } else {
            blog.wordpress.setFailure(HttpDouble::Failure::Stall, 1);
        }
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        SendJobRequest request;
        request.users = { blog.account };
        request.articles = articles;
        request.dataFolder = blog.folder.path();
        SendJobResult result;
        std::thread job([&] { result = SendJob::run(stop.get_token(), request, jobs); });
        QVERIFY(blog.wordpress.waitForStall(std::chrono::seconds(10)));
        blog.wordpress.setAfterHandled({});
        QVERIFY(blog.wordpress.requests().constLast().body.contains(call));
        stop.request_stop();
        job.join();
        blog.wordpress.releaseStalls();
        QVERIFY(result.stopped);
        QCOMPARE(Ledger::job(result.jobId)->state, Ledger::JobState::Stopped);
        QCOMPARE(Ledger::posts(result.jobId)[0].state, mayExist ? Ledger::State::Unknown : Ledger::State::Planned);
        const SendJobResult resumed = blog.again(result.jobId, SendJobRequest::Kind::Resume);
        QVERIFY(resumed.complete());
        blog.checkExactlyOnce(titlesOf(articles));
    }
};

POSTLOOM_TEST(LedgerJobTest)
#include "LedgerJobTest.moc"
