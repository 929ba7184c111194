// Once per publication across the paths an operator takes between jobs, through the real
// command line on a Telegraph double: a timer's next send after a killed job, resuming an old
// job after a newer one sent its pairs, a send after pruning, and a restore of a backup made
// mid-job. Each ends with every article on the service exactly once and recorded once.

#include "CliProcess.h"
#include "CliScene.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/types.h>

namespace {

enum class Kill { CreatedBeforeAnswer, HeldByService };

// Every title once on the service, and as many urls rows as titles.
void expectOnce(const Scene &scene, const CliProcess &cli, int articles)
{
    const QMap<QString, int> copies = scene.copies();
    QCOMPARE(copies.size(), articles);
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1 × %2").arg(it.key()).arg(it.value())));
    QCOMPARE(cli.run({ QStringLiteral("urls") }).rows().size(), articles);
}

// Holds the double's handler after the first page is stored, until the test lets it go.
class HoldAfterFirstPage
{
public:
    explicit HoldAfterFirstPage(Scene &scene)
        : m_scene(scene)
    {
        scene.telegraph.setAfterHandled([this] {
            if (m_scene.telegraph.pages().size() != 1)
                return;
            std::unique_lock lock(m_mutex);
            m_holding = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_released; });
        });
    }
    ~HoldAfterFirstPage() { release(); }
    bool holding()
    {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    Scene &m_scene;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_holding = false;
    bool m_released = false;
};

} // namespace

Q_DECLARE_METATYPE(Kill)

class CliOnceTest final : public QObject
{
    Q_OBJECT

private slots:
    // The nightly timer: the job before was killed with a post in flight. The next send says
    // so, looks for that post on the service, and sends each pair once; resuming the killed
    // job afterwards sends nothing again.
    void timerSendAfterAKilledJob_data()
    {
        QTest::addColumn<Kill>("kill");
        QTest::addColumn<bool>("lanes");
        QTest::newRow("made on the service, lanes off") << Kill::CreatedBeforeAnswer << false;
        QTest::newRow("made on the service, lanes on") << Kill::CreatedBeforeAnswer << true;
        QTest::newRow("held by the service, lanes off") << Kill::HeldByService << false;
    }
    void timerSendAfterAKilledJob()
    {
        QFETCH(Kill, kill);
        QFETCH(bool, lanes);
        constexpr int Articles = 3;
        Scene scene;
        QVERIFY(scene.fill(Articles));
        const QString lanesFlag = lanes ? QStringLiteral("--lanes") : QStringLiteral("--no-lanes");

        QProcess child;
        if (kill == Kill::HeldByService)
            scene.telegraph.setFailure(Doubles::HttpDouble::Failure::Stall, 1);
        else
            scene.telegraph.setAfterHandled([&] {
                if (scene.telegraph.pages().size() == 1)
                    ::kill(pid_t(child.processId()), SIGKILL);
            });
        scene.cli.start(child, Scene::send(QStringLiteral("0")) << lanesFlag);
        QVERIFY(child.waitForStarted());
        if (kill == Kill::HeldByService) {
            QVERIFY(scene.telegraph.waitForStall(std::chrono::seconds(30)));
            ::kill(pid_t(child.processId()), SIGKILL);
        }
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        scene.telegraph.setAfterHandled({});
        scene.telegraph.releaseStalls();
        // The id came before the first post, so the script that was killed has it.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("1\n"));

        const CliProcess::Result next = scene.cli.run(Scene::send(QStringLiteral("0")) << lanesFlag);
        QVERIFY2(next.code == 0, qPrintable(next.errText()));
        QVERIFY2(next.errText().contains(QStringLiteral("任务 1 中断，有 1 篇结果不明：postloom resume 1")),
            qPrintable(next.errText()));
        expectOnce(scene, scene.cli, Articles);

        const CliProcess::Result resumed = scene.cli.run({ QStringLiteral("resume"), QStringLiteral("1") });
        QVERIFY2(resumed.code == 0, qPrintable(resumed.errText()));
        expectOnce(scene, scene.cli, Articles);
        // Both jobs are recorded as the command line's.
        QCOMPARE(countOf(scene.database(), "SELECT count(*) FROM jobs WHERE origin = 'cli'"), 2);
    }

    // A stopped job resumed after a newer job sent the pairs it still had planned.
    void resumeAfterANewerJobSentItsPairs()
    {
        constexpr int Articles = 3;
        Scene scene;
        QVERIFY(scene.fill(Articles));
        QProcess child;
        // A long wait after the first post: the stop comes during it.
        scene.cli.start(child, Scene::send(QStringLiteral("3600")));
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            countOf(scene.database(), "SELECT count(*) FROM posts WHERE state = 'sent'") == 1, 30000);
        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 3);

        const CliProcess::Result newer = scene.cli.run(Scene::send(QStringLiteral("0")));
        QVERIFY2(newer.code == 0, qPrintable(newer.errText()));
        QCOMPARE(newer.outText(), QStringLiteral("2\n"));
        expectOnce(scene, scene.cli, Articles);

        const CliProcess::Result resumed = scene.cli.run({ QStringLiteral("resume"), QStringLiteral("1") });
        QVERIFY2(resumed.code == 0, qPrintable(resumed.errText()));
        expectOnce(scene, scene.cli, Articles);
        const QList<QStringList> posts = scene.cli.run({ QStringLiteral("posts"), QStringLiteral("1") }).rows();
        QCOMPARE(posts.size(), Articles);
        QCOMPARE(posts.value(0).value(4), QStringLiteral("sent"));
        for (int i = 1; i < Articles; ++i) {
            QCOMPARE(posts.value(i).value(4), QStringLiteral("skipped"));
            QCOMPARE(posts.value(i).value(6), QStringLiteral("该账号已发布过此文章"));
        }
    }

    // Pruning removes jobs and their posts, never what was published.
    void sendAfterPruning()
    {
        constexpr int Articles = 2;
        Scene scene;
        QVERIFY(scene.fill(Articles));
        QCOMPARE(scene.cli.run(Scene::send(QStringLiteral("0"))).code, 0);
        QCOMPARE(scene.cli.run({ QStringLiteral("jobs"), QStringLiteral("--prune"), QStringLiteral("0") }).code, 0);
        QCOMPARE(countOf(scene.database(), "SELECT count(*) FROM posts"), 0);
        const CliProcess::Result again = scene.cli.run(Scene::send(QStringLiteral("0")));
        QVERIFY2(again.code == 0, qPrintable(again.errText()));
        expectOnce(scene, scene.cli, Articles);
    }

    // A backup made while the job was under way (its first post on the service, the others
    // still planned), restored into a new folder and resumed there: everything the original
    // sent since is found on the service, nothing goes out again.
    void restoreOfABackupMadeMidJob()
    {
        constexpr int Articles = 3;
        Scene scene;
        QVERIFY(scene.fill(Articles));
        const QTemporaryDir backups;
        const QString backup = backups.filePath(QStringLiteral("mid-job.db"));
        {
            HoldAfterFirstPage hold(scene);
            QProcess child;
            scene.cli.start(child, Scene::send(QStringLiteral("0")));
            QVERIFY(child.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(hold.holding(), 30000);
            const CliProcess::Result made = scene.cli.run({ QStringLiteral("backup"), backup });
            QVERIFY2(made.code == 0, qPrintable(made.errText()));
            hold.release();
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
        }
        scene.telegraph.setAfterHandled({});
        expectOnce(scene, scene.cli, Articles);

        const QTemporaryDir restoredFolder;
        const QString folder = restoredFolder.filePath(QStringLiteral("restored"));
        const CliProcess::Result restored = scene.cli.runIn(folder, { QStringLiteral("restore"), backup });
        QVERIFY2(restored.code == 0, qPrintable(restored.errText()));
        QVERIFY2(restored.errText().contains(QStringLiteral("任务 1 有 3 篇文章在备份时尚未确认")),
            qPrintable(restored.errText()));
        const CliProcess::Result resumed = scene.cli.runIn(folder, { QStringLiteral("resume"), QStringLiteral("1") });
        QVERIFY2(resumed.code == 0, qPrintable(resumed.errText()));
        expectOnce(scene, scene.cli, Articles);
        const CliProcess::Result posts = scene.cli.runIn(folder, { QStringLiteral("posts"), QStringLiteral("1") });
        QCOMPARE(posts.rows().size(), Articles);
        for (const QStringList &row : posts.rows())
            QCOMPARE(row.value(4), QStringLiteral("sent"));
        QCOMPARE(scene.cli.runIn(folder, { QStringLiteral("urls") }).rows().size(), Articles);
    }
};

POSTLOOM_TEST(CliOnceTest)
#include "CliOnceTest.moc"
