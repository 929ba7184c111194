// A stop of the job reaches the rewriting of a post: it is seen between the steps and
// between links, so a large body never holds the window that waits for the job.

#include "SendingFakes.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sdk/Log/ReLog.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stop_token>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// The rewriting steps the tests switch on, off again when the test ends.
struct AllSteps
{
    AllSteps()
    {
        configParam &c = GlobalConfig::config;
        c.setB1(true);
        c.setB2(true);
        c.setB3(true);
        c.setB3_1(5);
    }
    ~AllSteps()
    {
        configParam &c = GlobalConfig::config;
        c.setB1(false);
        c.setB2(false);
        c.setB3(false);
    }
};

const QString Body = QStringLiteral("<p>一段。</p><p>二段。</p><p>三段。</p>");

} // namespace

class RewriteStopTest final : public QObject
{
    Q_OBJECT

private slots:
    // The stop comes while the synonym step works (it loads the table): the shuffle and the
    // links do not run.
    void stopDuringTheRewritingEndsItBetweenSteps()
    {
        TempDataFolder folder;
        const AllSteps steps;
        std::stop_source source;
        const Cancellation::Scope scope(source.get_token());
        ContentHelper content(5);
        content.setSynonymSource([&source] {
            source.request_stop(); // the operator presses stop while this step works
            return std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(QStringLiteral("一,壹")));
        });
        DataTable words(
            { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") });
        words.addRow({ QStringLiteral("1"), QStringLiteral("词"), QStringLiteral("https://k.example/"), QString() });
        WebDataParam data { QStringLiteral("7"), QStringLiteral("标题"), Body, QString() };
        QVERIFY_THROWS_EXCEPTION(Cancelled, ThreadRun::Rewrite(data, words, DataTable(), content));
        QVERIFY2(!data.DataContent.contains(QStringLiteral("<a ")), qPrintable(data.DataContent));
        QVERIFY(data.DataContent.contains(QStringLiteral("壹段")) || data.DataContent.contains(QStringLiteral("一段")));
    }

    // In the job: a stop that comes once the post has begun (its start line is out, the
    // rewriting under way) abandons it. Nothing is sent or recorded, and the post is still to do.
    void stopDuringTheRewritingAbandonsThePost()
    {
        TempDataFolder folder;
        FakeSites sites;
        const AllSteps steps;
        Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword,
            { QStringLiteral("词"), QStringLiteral("https://k.example/"), QVariant() });
        std::stop_source source;
        // No context object: the stop is asked on the job's thread, as the start line is written.
        const QMetaObject::Connection connection = QObject::connect(Harbek::Log::ReLog::instance(),
            &Harbek::Log::ReLog::lineAdded, [&source](const QDateTime &, const QString &label, const QString &) {
                if (label == SendLabel::PostStart)
                    source.request_stop();
            });
        SendJobRequest request;
        request.users = storedAccounts(
            { { QString(), QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("fake_ok") } });
        request.articles = { { QStringLiteral("7"), QStringLiteral("标题"), Body, QString() } };
        request.seed = 5;
        request.dataFolder = folder.path();
        SendJobController jobs; // what the job reports to, and pauses on
        const SendJobResult result = SendJob::run(source.get_token(), request, jobs);
        QObject::disconnect(connection);
        QVERIFY(result.stopped);
        QVERIFY(sites.calls().empty());
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
        const QList<Ledger::Post> posts = Ledger::posts(result.jobId);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().state, Ledger::State::Planned);
    }
};

POSTLOOM_TEST(RewriteStopTest)
#include "RewriteStopTest.moc"
