// The send job settles its uncertain posts through the Find of the services that list an
// account's posts back by date (LiveJournal, Dreamwidth, Hatena, Livedoor, Micro.blog),
// against their doubles: a post whose answer was lost is found and recorded, not sent
// again; a post interrupted before it reached the service is not found and is sent by the
// same resume, once; while the service cannot be asked the post stays unknown and nothing
// is sent, and the next retry settles it. Every article ends up on the service once.

#include "SendingFakes.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/ListingServices.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Doubles::HttpDouble;
using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using TestSupport::ListingService;

namespace {

// AnswerLost and ServiceDownAtFirst both begin with a post the service has made but whose answer
// is replaced; the second also gets one retry while the service fails. In NeverArrived the ledger
// says "sending" although no request was made.
enum class Fate { AnswerLost, NeverArrived, ServiceDownAtFirst };

struct Setup
{
    // Must stay ahead of `service`, which is built from it: members are constructed in declaration
    // order and destroyed in reverse, so the folder outlives the service.
    TempDataFolder folder;
    ListingService service;
    WebUserParam account;
    WebDataParam article;

    explicit Setup(const QString &key)
        : service(key, folder)
    {
        // Take the account that storedAccounts returns, not the literal passed in:
        // interruptedJob() reads UserId as a number, and the literal has no id.
        account = storedAccounts({ { QString(), service.login, service.password, key } }).first();
        const QString title = QStringLiteral("核对文章 %1").arg(key);
        const QString body = QStringLiteral("<p>只发一次的<b>正文</b>，%1。</p>").arg(key);
        // The insert's scalar result becomes the article's DataId, which interruptedJob() later
        // turns back into a number for the ledger row.
        const QVariant id = SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
        article = { id.toString(), title, body, QString() };
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setAllowRepeat(false);
    }

    // The service makes the post, and the answer that says so never arrives whole.
    void loseTheCreateAnswer()
    {
        service.http().setRewrite([](const httplib::Request &request, httplib::Response &response) {
            // On the "/interface/xmlrpc" path only a body naming LJ.XMLRPC.postevent counts as a
            // create, so other POST calls to that endpoint keep their answers. On other paths each
            // POST counts as one.
            const bool create = request.method == "POST"
                && (request.path.find("/interface/xmlrpc") == std::string::npos
                    || request.body.find("LJ.XMLRPC.postevent") != std::string::npos);
            if (create) {
                response.status = 502;
                response.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
            }
        });
    }

    SendJobResult send()
    {
        SendJobRequest request;
        request.users = { account };
        request.articles = { article };
        request.seed = 3;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        return SendJob::run(stop.get_token(), request, jobs);
    }

    SendJobResult again(qint64 job, SendJobRequest::Kind kind)
    {
        SendJobRequest request;
        request.kind = kind;
        request.jobId = job;
        request.seed = 3;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        return SendJob::run(stop.get_token(), request, jobs);
    }

    // A job interrupted right after its post was marked sending, before the request left.
    qint64 interruptedJob()
    {
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{\"a1\":0,\"a2\":0}"),
            { { account.UserId.toLongLong(), account.UserName, account.WebType, article.DataId.toLongLong(),
                article.DataTile, QString() } });
        const Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, article.DataTile, SendJob::bodyStart(account.WebType, article.DataContent));
        Ledger::interruptRunning();
        return job;
    }

    // Counts the local records of successful posts. Compare it with service.published(): after a
    // lost answer the service has 1 and this is still 0.
    int recorded() const { return int(SqlHelper::getUrls(QString()).Rows.size()); }
};

} // namespace

// Lets addColumn and QFETCH carry a Fate inside a QVariant. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fate)

class SettleInListingsJobTest final : public QObject
{
    Q_OBJECT

private slots:

    void everyPostEndsUpPublishedOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Fate>("fate");
        for (const QString &key : ListingService::keys()) {
            const QByteArray k = key.toUtf8();
            QTest::addRow("%s: answer lost, found", k.constData()) << key << Fate::AnswerLost;
            QTest::addRow("%s: never arrived, sent again", k.constData()) << key << Fate::NeverArrived;
            QTest::addRow("%s: service down, stays unknown", k.constData()) << key << Fate::ServiceDownAtFirst;
        }
    }
    void everyPostEndsUpPublishedOnce()
    {
        QFETCH(QString, key);
        QFETCH(Fate, fate);
        Setup s(key);
        // Opened before the first send and kept for the whole row, so the label counts at the end
        // cover every run of the job.
        LogCapture log;
        qint64 job = 0;
        SendJobRequest::Kind kind = SendJobRequest::Kind::Retry;
        if (fate == Fate::NeverArrived) {
            // An interrupted job is continued with Resume; a job that ended with an unknown post
            // keeps the default, Retry.
            job = s.interruptedJob();
            kind = SendJobRequest::Kind::Resume;
            QCOMPARE(s.service.published(s.article.DataTile), 0);
        } else {
            s.loseTheCreateAnswer();
            const SendJobResult first = s.send();
            // Remove the rewrite before going on, or later POST requests that match it would get a
            // 502 as well.
            s.service.http().setRewrite({});
            QCOMPARE(first.unknown, 1);
            // One post on the service and none recorded locally is the gap that the later retry
            // has to close.
            QCOMPARE(s.service.published(s.article.DataTile), 1);
            QCOMPARE(s.recorded(), 0);
            job = first.jobId;
        }

        if (fate == Fate::ServiceDownAtFirst) {
            s.service.http().setFailure(HttpDouble::Failure::Http500);
            const SendJobResult down = s.again(job, kind);
            s.service.http().setFailure(HttpDouble::Failure::None);
            QCOMPARE(down.unknown, 1);
            QCOMPARE(down.sent, 0);
            QCOMPARE(Ledger::posts(job).first().state, Ledger::State::Unknown);
            // Failing to ask is not the same as finding nothing. A "not found" here would clear
            // the way for a second send of a post that is already live.
            QVERIFY(log.withLabel(SendLabel::PostNotFound).empty());
            QVERIFY(!log.withLabel(SendLabel::PostUnknown).empty());
            QCOMPARE(s.service.published(s.article.DataTile), 1);
            QCOMPARE(s.recorded(), 0);
        }

        // For ServiceDownAtFirst this is the second retry of the same job, now with the service
        // answering again.
        const SendJobResult settled = s.again(job, kind);
        QVERIFY(settled.complete());
        QCOMPARE(settled.jobId, job);
        // NeverArrived gets from 0 to 1 here by sending; the other two fates were at 1 already, so
        // a repeated send would show as 2.
        QCOMPARE(s.service.published(s.article.DataTile), 1);
        QCOMPARE(s.recorded(), 1);
        const Ledger::Post post = Ledger::posts(job).first();
        QCOMPARE(post.state, Ledger::State::Sent);
        QVERIFY2(post.url.startsWith(QLatin1String("http")), qPrintable(post.url));
        if (fate == Fate::NeverArrived) {
            QCOMPARE(log.withLabel(SendLabel::PostNotFound).size(), size_t(1));
            QVERIFY(log.withLabel(SendLabel::PostFound).empty());
        } else {
            // Exactly one for ServiceDownAtFirst too, so the retry made during the failure must
            // not have logged a find.
            QCOMPARE(log.withLabel(SendLabel::PostFound).size(), size_t(1));
            QVERIFY(log.withLabel(SendLabel::PostNotFound).empty());
        }
    }
};

POSTLOOM_TEST(SettleInListingsJobTest)
#include "SettleInListingsJobTest.moc"
