// A new job meets pairs that a job cut off earlier left in flight, with one lane per site
// type: a post the service made is found and recorded for the old job, and the new one skips
// its pair; a post the service never got goes back to planned in the old job and the new one
// sends it, once.

#include "SendingFakes.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "support/PostListDoubles.h"
#include "support/RoutineCall.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

QByteArray sitesIni(const TempDataFolder &folder)
{
    QFile ini(folder.file(QStringLiteral("sites.ini")));
    return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
}

} // namespace

class OtherJobInFlightTest final : public QObject
{
    Q_OBJECT

private slots:

    void newJobSettlesTheOldJobsPairsFirst()
    {
        TempDataFolder folder;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(1); // every account publishes the article
        // Two site types, so the job runs two lanes; sites.ini points both at their doubles.
        TestSupport::PostListDouble made = TestSupport::makePostListDouble(QStringLiteral("telegraph"), folder);
        const QByteArray first = sitesIni(folder);
        TestSupport::PostListDouble lost = TestSupport::makePostListDouble(QStringLiteral("ghost"), folder);
        const QByteArray second = sitesIni(folder);
        {
            QFile ini(folder.file(QStringLiteral("sites.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(first + '\n' + second);
        }
        const QList<WebUserParam> accounts = storedAccounts(
            { { QString(), made.login, made.password, made.key }, { QString(), lost.login, lost.password, lost.key } });
        const QString title = QStringLiteral("中断时正在发送的文章");
        const QString body = QStringLiteral("<p>上一任务被强行结束时正在发送的正文。</p>");
        const WebDataParam article { SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
                                         { title, body, QString(), QVariant() })
                                         .toString(),
            title, body, QString() };

        // The old job: both posts marked sending, then the process died. Only the first
        // service had made its post.
        QList<Ledger::PlannedPost> plan;
        for (const WebUserParam &a : accounts)
            plan.append({ a.UserId.toLongLong(), a.UserName, a.WebType, article.DataId.toLongLong(), title, {} });
        const qint64 old = Ledger::createJob(QStringLiteral("cli"), 1, QStringLiteral("{}"), plan);
        for (const Ledger::Post &post : Ledger::posts(old))
            QCOMPARE(Ledger::markSending(post.id, title, SendJob::bodyStart(post.webType, body)).kind,
                Ledger::PairClaim::Kind::Claimed);
        const TestSupport::RoutineOutcome published
            = TestSupport::callRoutine(made.key, made.login, made.password, article);
        QVERIFY2(published.published, qPrintable(published.text + published.error));
        QCOMPARE(Ledger::interruptRunning(), 1);
        QCOMPARE(SendJob::interruptedNotices(),
            QStringList { QStringLiteral("任务 %1 中断，有 2 篇结果不明：postloom resume %1").arg(old) });

        LogCapture log;
        SendJobRequest request = SendJobController::newRequest(accounts, { article });
        request.lanes = true;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
        QVERIFY2(result.complete(), qPrintable(result.error));
        QCOMPARE(log.withLabel(SendLabel::LanesStart).size(), size_t(1));

        QCOMPARE(made.titles().count(title), 1);
        QCOMPARE(lost.titles().count(title), 1);
        const QList<Ledger::Post> before = Ledger::posts(old);
        QCOMPARE(before.value(0).state, Ledger::State::Sent); // found on the service
        QCOMPARE(before.value(0).url, published.text);
        QCOMPARE(before.value(1).state, Ledger::State::Planned); // not there: still to do
        const QList<Ledger::Post> now = Ledger::posts(result.jobId);
        QCOMPARE(now.value(0).state, Ledger::State::Skipped);
        QCOMPARE(now.value(0).reason, Ledger::AlreadySent);
        QCOMPARE(now.value(1).state, Ledger::State::Sent);

        // Resuming the old job sends nothing more.
        SendJobRequest resume;
        resume.kind = SendJobRequest::Kind::Resume;
        resume.jobId = old;
        resume.dataFolder = folder.path();
        QVERIFY(SendJob::run(stop.get_token(), resume, jobs).complete());
        QCOMPARE(made.titles().count(title), 1);
        QCOMPARE(lost.titles().count(title), 1);
        QCOMPARE(Ledger::posts(old).value(1).reason, Ledger::AlreadySent);
    }
};

POSTLOOM_TEST(OtherJobInFlightTest)
#include "OtherJobInFlightTest.moc"
