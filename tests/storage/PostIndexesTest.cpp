// The indexes of posts and urls: a database of version 6 loses the index no statement reads
// and then has the shape a new file has, its posts kept; and each statement the send path
// runs per post or per job still finds its rows through an index, so that no index a
// statement needs can be dropped unnoticed.

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

using Harbek::Helper::SQLiteHelper;

namespace {

QStringList freshShape()
{
    TempDataFolder folder(false);
    SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA user_version;"), true);
    Schema::create(GlobalConfig::dbConn, Schema::CurrentVersion);
    const QStringList shape = Schema::shape(GlobalConfig::dbConn);
    SQLiteHelper::CloseThreadConnections();
    return shape;
}

bool mentions(const QStringList &shape, const QString &name)
{
    return std::any_of(shape.begin(), shape.end(), [&](const QString &line) { return line.contains(name); });
}

} // namespace

class PostIndexesTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SQLiteHelper::CloseThreadConnections(); }

    void versionSixUpgradesToTheFreshShape()
    {
        const QStringList fresh = freshShape();
        TempDataFolder folder(false);
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("PRAGMA user_version;"), true);
        Schema::create(GlobalConfig::dbConn, 6);
        QVERIFY(mentions(Schema::shape(GlobalConfig::dbConn), QStringLiteral("\"posts_by_pair\"")));
        const qint64 jobId = Ledger::createJob(QStringLiteral("gui"), 1, QStringLiteral("{}"),
            { { 1, QStringLiteral("甲"), QStringLiteral("devto"), 10, QStringLiteral("文章一"), QString() },
                { 2, QStringLiteral("乙"), QStringLiteral("devto"), 10, QStringLiteral("文章一"), QString() } });

        Schema::ensure(GlobalConfig::dbConn);
        QCOMPARE(Schema::version(GlobalConfig::dbConn), Schema::CurrentVersion);
        const QStringList upgraded = Schema::shape(GlobalConfig::dbConn);
        QCOMPARE(upgraded, fresh);
        QVERIFY(!mentions(upgraded, QStringLiteral("\"posts_by_pair\"")));
        const QList<Ledger::Post> posts = Ledger::posts(jobId);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[1].userName, QStringLiteral("乙"));
        QCOMPARE(posts[1].state, Ledger::State::Planned);
    }

    void sendStatementsReadThroughAnIndex_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("posts of a job") << LedgerStatements::ListPosts;
        QTest::newRow("accounts left in a job") << LedgerStatements::AccountsWithPlannedPosts;
        QTest::newRow("pair of a post") << LedgerStatements::PairOfPost;
        QTest::newRow("pair record") << LedgerStatements::PairRecord;
        QTest::newRow("pair sent") << LedgerStatements::SentPair;
        QTest::newRow("claim") << LedgerStatements::ClaimPair;
        QTest::newRow("mark sending") << LedgerStatements::MarkSending;
        QTest::newRow("mark sent") << LedgerStatements::MarkSent;
        QTest::newRow("release pair") << LedgerStatements::ReleasePair;
        QTest::newRow("urls of an account") << LedgerStatements::UrlsOfAccount;
        QTest::newRow("open posts of a job") << LedgerStatements::JobHasOpenPosts;
    }
    void sendStatementsReadThroughAnIndex()
    {
        QFETCH(QString, statement);
        TempDataFolder folder;
        // Each ?N bound (to NULL): the plan does not depend on the values.
        int parameters = 0;
        QRegularExpressionMatchIterator slot = QRegularExpression(QStringLiteral("\\?(\\d+)")).globalMatch(statement);
        while (slot.hasNext())
            parameters = std::max(parameters, slot.next().captured(1).toInt());
        QStringList plan;
        SQLiteHelper::ExecuteEach(GlobalConfig::dbConn, QStringLiteral("EXPLAIN QUERY PLAN ") + statement,
            QVariantList(parameters),
            [&](Harbek::Helper::DataRow &row) { plan << row.value(QStringLiteral("detail")); });
        QVERIFY(!plan.isEmpty());
        for (const QString &step : std::as_const(plan)) {
            // A scan of a small table (jobs by its key is a search) is fine; of these, never.
            for (const char *table : { "posts", "urls", "publications" })
                QVERIFY2(!step.startsWith(QStringLiteral("SCAN %1").arg(QLatin1String(table))), qPrintable(step));
        }
    }
};

POSTLOOM_TEST(PostIndexesTest)
#include "PostIndexesTest.moc"
