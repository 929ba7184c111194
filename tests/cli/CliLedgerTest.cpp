// A send job killed outright (SIGKILL) at each point of a post's life, then resumed from the
// command line: every article ends up published exactly once on the double and recorded
// exactly once, and the job's posts all end sent. Also the ledger's listings.

#include "CliProcess.h"
#include "CliScene.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

namespace {

enum class Point { SentThenWaiting, SendingHeldByService, CreatedBeforeAnswer, AnsweredBeforeRecord };

// Holds the write lock of the child's database from this process.
class WriteLock
{
public:
    explicit WriteLock(const QString &databasePath)
    {
        sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~WriteLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Point)

class CliLedgerTest final : public QObject
{
    Q_OBJECT

private slots:
    void killedAnywhereThenResumedPublishesOnce_data()
    {
        QTest::addColumn<Point>("point");
        QTest::newRow("after a sent commit, before the next request") << Point::SentThenWaiting;
        QTest::newRow("after the sending commit, request held by the service") << Point::SendingHeldByService;
        QTest::newRow("after the service created the post, before its answer") << Point::CreatedBeforeAnswer;
        QTest::newRow("after the answer, before the sent commit") << Point::AnsweredBeforeRecord;
    }
    void killedAnywhereThenResumedPublishesOnce()
    {
        QFETCH(Point, point);
        constexpr int Articles = 3;
        Scene scene;
        QVERIFY(scene.fill(Articles));

        QProcess child;
        std::optional<WriteLock> lock;
        const QString db = scene.database();
        if (point == Point::SendingHeldByService)
            scene.telegraph.setFailure(Doubles::HttpDouble::Failure::Stall, 1);
        if (point == Point::CreatedBeforeAnswer || point == Point::AnsweredBeforeRecord) {
            scene.telegraph.setAfterHandled([&, point] {
                if (scene.telegraph.pages().size() != 1)
                    return;
                if (point == Point::CreatedBeforeAnswer)
                    ::kill(pid_t(child.processId()), SIGKILL);
                else if (!lock)
                    lock.emplace(db); // the answer goes out; its record will wait for the lock
            });
        }
        scene.cli.start(child, Scene::send());
        QVERIFY(child.waitForStarted());

        switch (point) {
        case Point::SentThenWaiting:
            QTRY_VERIFY_WITH_TIMEOUT(countOf(db, "SELECT count(*) FROM posts WHERE state = 'sent'") == 1, 30000);
            ::kill(pid_t(child.processId()), SIGKILL);
            break;
        case Point::SendingHeldByService:
            QVERIFY(scene.telegraph.waitForStall(std::chrono::seconds(30)));
            QCOMPARE(countOf(db, "SELECT count(*) FROM posts WHERE state = 'sending'"), 1);
            ::kill(pid_t(child.processId()), SIGKILL);
            break;
        case Point::CreatedBeforeAnswer:
            break; // killed by the double itself
        case Point::AnsweredBeforeRecord:
            QTRY_VERIFY_WITH_TIMEOUT(lock.has_value(), 30000);
            // The answer leaves the double after the lock is held; the child cannot be seen to
            // have read it, so give it a moment. Killed earlier, the point is the one before,
            // and the assertions below hold for both.
            QTest::qWait(300);
            ::kill(pid_t(child.processId()), SIGKILL);
            break;
        }
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        scene.telegraph.setAfterHandled({});
        scene.telegraph.releaseStalls();
        lock.reset();

        // The killed job is listed as interrupted, since nobody holds its lock any more.
        const CliProcess::Result jobs = scene.cli.run({ QStringLiteral("jobs") });
        QCOMPARE(jobs.code, 0);
        QCOMPARE(jobs.rows().size(), 1);
        const QString job = jobs.rows().first().value(0);
        QCOMPARE(jobs.rows().first().value(3), QStringLiteral("interrupted"));

        const CliProcess::Result resumed = scene.cli.run({ QStringLiteral("resume"), job });
        QVERIFY2(resumed.code == 0, qPrintable(resumed.errText()));
        QCOMPARE(resumed.outText().trimmed(), job);

        // Exactly once on the service, exactly once in the record.
        QSet<QString> titles;
        for (const Doubles::TelegraphDouble::Page &page : scene.telegraph.pages())
            titles.insert(page.title);
        QCOMPARE(scene.telegraph.pages().size(), Articles);
        QCOMPARE(titles.size(), Articles);
        const CliProcess::Result urls = scene.cli.run({ QStringLiteral("urls") });
        QCOMPARE(urls.rows().size(), Articles);
        const CliProcess::Result posts = scene.cli.run({ QStringLiteral("posts"), job });
        QCOMPARE(posts.rows().size(), Articles);
        QSet<QString> addresses;
        for (const QStringList &row : posts.rows()) {
            QCOMPARE(row.value(4), QStringLiteral("sent"));
            addresses.insert(row.value(5));
        }
        QCOMPARE(addresses.size(), Articles);
        const CliProcess::Result after = scene.cli.run({ QStringLiteral("jobs") });
        QCOMPARE(after.rows().first().value(3), QStringLiteral("finished"));
        QCOMPARE(after.rows().first().value(5), QString::number(Articles));
    }

    void listingsAndRetry()
    {
        Scene scene;
        QVERIFY(scene.fill(2));
        const CliProcess::Result sent = scene.cli.run(Scene::send());
        QCOMPARE(sent.code, 0);
        const QString job = sent.outText().trimmed();
        QCOMPARE(sent.outText().count(QLatin1Char('\n')), 1); // the job id is the only line
        const CliProcess::Result jobs = scene.cli.run({ QStringLiteral("jobs") });
        QCOMPARE(jobs.outText().section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("job\tstarted\tended\tstate\tplanned\tsent\tfailed\tunknown\tskipped"));
        const QStringList row = jobs.rows().first();
        QCOMPARE(row.value(0), job);
        QVERIFY(QDateTime::fromString(row.value(1), Qt::ISODate).isValid());
        QCOMPARE(row.mid(3), (QStringList { "finished", "2", "2", "0", "0", "0" }));
        const CliProcess::Result posts = scene.cli.run({ QStringLiteral("posts"), job });
        QCOMPARE(posts.outText().section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("post\taccount\ttype\tarticle\tstate\turl\treason\ttime\taccount_id\tarticle_id"));
        QCOMPARE(posts.rows().first().value(1), QStringLiteral("作者"));
        QCOMPARE(posts.rows().first().value(8), QStringLiteral("1"));

        // Nothing failed: a retry sends nothing and succeeds; a finished job cannot be resumed.
        QCOMPARE(scene.cli.run({ QStringLiteral("retry"), job }).code, 0);
        QCOMPARE(scene.telegraph.pages().size(), 2);
        QCOMPARE(scene.cli.run({ QStringLiteral("resume"), job }).code, 2);
        QCOMPARE(scene.cli.run({ QStringLiteral("posts"), QStringLiteral("99") }).code, 2);

        // A repeat is skipped and exits 0; with --allow-repeat it is sent.
        const CliProcess::Result repeat = scene.cli.run(Scene::send());
        QCOMPARE(repeat.code, 0);
        QCOMPARE(scene.telegraph.pages().size(), 2);
        QCOMPARE(scene.cli.run(Scene::send() << QStringLiteral("--allow-repeat")).code, 0);
        QCOMPARE(scene.telegraph.pages().size(), 4);

        // Pruning finished jobs keeps the published records.
        QCOMPARE(scene.cli.run({ QStringLiteral("jobs"), QStringLiteral("--prune"), QStringLiteral("0") }).code, 0);
        QCOMPARE(scene.cli.run({ QStringLiteral("jobs") }).rows().size(), 0);
        QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), 4);
    }
};

POSTLOOM_TEST(CliLedgerTest)
#include "CliLedgerTest.moc"
