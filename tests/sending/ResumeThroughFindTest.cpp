// A job interrupted while a post was marked sending, resumed, on every service whose routine
// can look for its own posts: a post the service never got is looked for, not found and sent
// by the same resume, once; a post the service did make is found and recorded, not sent
// again; a service that cannot be read, or cannot be reached, leaves the post uncertain and
// sends nothing.

#include "SendingFakes.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "support/ManualClock.h"
#include "support/PostListDoubles.h"
#include "support/RoutineCall.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Doubles::HttpDouble;
using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

enum class Before { NotSent, MadeOnTheService, ServiceFails, NothingListens };

// An article in the database, as a job reads it back when it resumes.
WebDataParam storedArticle(const QString &title, const QString &body)
{
    const QString tags = QStringLiteral("标签");
    const QVariant id = SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, tags, QVariant() });
    return { id.toString(), title, body, tags };
}

} // namespace

Q_DECLARE_METATYPE(Before)

class ResumeThroughFindTest final : public QObject
{
    Q_OBJECT

private slots:

    void settlesTheInterruptedPost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Before>("before");
        for (const QString &key : TestSupport::postListKeys()) {
            const QByteArray k = key.toLatin1();
            QTest::addRow("%s: the service never got it", k.constData()) << key << Before::NotSent;
            QTest::addRow("%s: the service made it", k.constData()) << key << Before::MadeOnTheService;
            QTest::addRow("%s: the service cannot be read", k.constData()) << key << Before::ServiceFails;
            QTest::addRow("%s: nothing listens", k.constData()) << key << Before::NothingListens;
        }
    }
    void settlesTheInterruptedPost()
    {
        QFETCH(QString, key);
        QFETCH(Before, before);
        // Write.as's Find waits out the service's list cache: on this clock, at once.
        TestSupport::ManualClock clock;
        TempDataFolder folder;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        TestSupport::PostListDouble service = TestSupport::makePostListDouble(key, folder);
        const WebUserParam account = storedAccounts({ { QString(), service.login, service.password, key } }).first();
        // An older post of the same title and body, recorded by an earlier job: never taken for
        // this one, and not published again.
        const WebDataParam article = storedArticle(QStringLiteral("续发的文章"),
            QStringLiteral("<p>中断时<b>正在发送</b>的正文，<a href=\"https://e.example/1\">链接</a>。</p>"));
        SendJobRequest first;
        first.users = { account };
        first.articles = { article };
        first.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        const SendJobResult sent = SendJob::run(stop.get_token(), first, jobs);
        QVERIFY2(sent.complete(), qPrintable(Ledger::posts(sent.jobId).value(0).reason));
        const QString earlierUrl = Ledger::posts(sent.jobId).first().url;

        // The second job sends the pair again on purpose (repeats allowed).
        const qint64 job
            = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{\"a1\":0,\"a2\":0,\"allowRepeat\":true}"),
                { { account.UserId.toLongLong(), account.UserName, key, article.DataId.toLongLong(), article.DataTile,
                    QString() } });
        const Ledger::Post post = Ledger::posts(job).first();
        QCOMPARE(
            Ledger::markSending(post.id, article.DataTile, SendJob::bodyStart(key, article.DataContent), true).kind,
            Ledger::PairClaim::Kind::Claimed);
        QString madeUrl;
        if (before == Before::MadeOnTheService) {
            // The service made the post; the answer never reached the ledger.
            const TestSupport::RoutineOutcome made
                = TestSupport::callRoutine(key, service.login, service.password, article);
            QVERIFY2(made.published, qPrintable(made.text + made.error));
            madeUrl = made.text;
        }
        QCOMPARE(Ledger::interruptRunning(), 1);
        if (before == Before::ServiceFails)
            service.server->setFailure(HttpDouble::Failure::Http500);
        if (before == Before::NothingListens)
            service.server.reset(); // its port is closed: no request can reach a service

        LogCapture log;
        SendJobRequest request;
        request.kind = SendJobRequest::Kind::Resume;
        request.jobId = job;
        request.seed = 3;
        request.dataFolder = folder.path();
        const SendJobResult resumed = SendJob::run(stop.get_token(), request, jobs);

        const QStringList titles = service.server ? service.titles() : QStringList();
        const Ledger::Post settled = Ledger::posts(job).first();
        switch (before) {
        case Before::NotSent:
            QVERIFY2(resumed.complete(), qPrintable(settled.reason));
            QCOMPARE(log.withLabel(SendLabel::PostNotFound).size(), size_t(1));
            QCOMPARE(titles.count(article.DataTile), 2); // the earlier one and this one, once
            QCOMPARE(settled.state, Ledger::State::Sent);
            QVERIFY(settled.url != earlierUrl);
            break;
        case Before::MadeOnTheService:
            QVERIFY2(resumed.complete(), qPrintable(settled.reason));
            QCOMPARE(log.withLabel(SendLabel::PostFound).size(), size_t(1));
            QCOMPARE(titles.count(article.DataTile), 2); // not sent again
            QCOMPARE(settled.state, Ledger::State::Sent);
            QCOMPARE(settled.url, madeUrl);
            break;
        case Before::NothingListens:
            QVERIFY(!resumed.complete());
            QCOMPARE(resumed.unknown, 1);
            QVERIFY(settled.reason.contains(QStringLiteral("无法在服务上查询该文章")));
            QVERIFY(log.withLabel(SendLabel::PostNotFound).empty());
            QCOMPARE(settled.state, Ledger::State::Unknown);
            break;
        case Before::ServiceFails:
            QVERIFY(!resumed.complete());
            QCOMPARE(resumed.unknown, 1);
            QVERIFY(settled.reason.contains(QStringLiteral("无法在服务上查询该文章")));
            QVERIFY(!log.withLabel(SendLabel::PostUnknown).empty());
            QVERIFY(log.withLabel(SendLabel::PostNotFound).empty());
            QCOMPARE(titles.count(article.DataTile), 1); // nothing sent
            QCOMPARE(settled.state, Ledger::State::Unknown);
            break;
        }
        // Each address recorded once.
        const QStringList recorded = Ledger::urlsOfAccount(account.UserId.toLongLong());
        const bool settledNothing = before == Before::ServiceFails || before == Before::NothingListens;
        QCOMPARE(recorded.size(), settledNothing ? 1 : 2);
        QCOMPARE(QSet<QString>(recorded.begin(), recorded.end()).size(), recorded.size());
    }
};

POSTLOOM_TEST(ResumeThroughFindTest)
#include "ResumeThroughFindTest.moc"
