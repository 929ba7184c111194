// The send job from the command line against a local Telegraph double: the plan that sends
// nothing, the real send with its exit codes, the one-job-per-folder lock, and a stop by
// SIGTERM that keeps the post the service confirmed.

#include "CliProcess.h"
#include "sending/JobLock.h"
#include "support/TestRegistry.h"
#include "support/doubles/TelegraphDouble.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

class SendScene final
{
public:
    SendScene()
    {
        telegraph.addAccount(QStringLiteral("tok-1"));
        telegraph.addAccount(QStringLiteral("tok-2"));
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[telegraph]\nbase_url=%1\n").arg(telegraph.baseUrl()).toUtf8());
    }

    // Two accounts (their tokens from stdin) and `articles` articles.
    bool fill(int articles, const QString &badToken = QString())
    {
        const QStringList tokens { QStringLiteral("tok-1"), badToken.isEmpty() ? QStringLiteral("tok-2") : badToken };
        for (int i = 0; i < tokens.size(); ++i) {
            if (cli.run({ QStringLiteral("add-account"), QStringLiteral("作者%1").arg(i + 1), QStringLiteral("-"),
                            QStringLiteral("telegraph"), QStringLiteral("--group"), QStringLiteral("夜间账号") },
                       tokens.at(i).toUtf8() + '\n')
                    .code
                != 0)
                return false;
        }
        for (int i = 1; i <= articles; ++i) {
            if (cli.run({ QStringLiteral("add-article"), QStringLiteral("第%1篇").arg(i), QStringLiteral("-"),
                            QStringLiteral("--group"), QStringLiteral("夜间文章") },
                       QStringLiteral("<p>正文 %1</p>").arg(i).toUtf8())
                    .code
                != 0)
                return false;
        }
        return true;
    }

    static QStringList send(const QStringList &more)
    {
        return QStringList { QStringLiteral("send"), QStringLiteral("--accounts-group"), QStringLiteral("夜间账号"),
            QStringLiteral("--articles-group"), QStringLiteral("夜间文章") }
        + more;
    }

    Doubles::TelegraphDouble telegraph;
    CliProcess cli;
};

// Reads a running process's stderr until it holds `text`.
bool waitForErr(QProcess &process, QByteArray &seen, const QByteArray &text, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text)) {
        if (timer.elapsed() > ms || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        seen += process.readAllStandardError();
    }
    return true;
}

} // namespace

class CliSendTest final : public QObject
{
    Q_OBJECT

private slots:
    void planSendsNothing_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("waits");
        QTest::addColumn<QString>("totals");
        // Rotating: each article to the next account, a2 (--wait-account) between posts.
        QTest::newRow("rotating") << QStringLiteral("rotating") << QStringLiteral("作者1|作者2|作者1")
                                  << QStringLiteral("0|7|7") << QStringLiteral("等待合计 14 秒");
        // Full: every account every article, a1 after each post, a2 more after an account.
        QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("作者1|作者1|作者1|作者2|作者2|作者2")
                              << QStringLiteral("0|5|5|12|5|5") << QStringLiteral("等待合计 32 秒");
    }

    void planSendsNothing()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, accounts);
        QFETCH(QString, waits);
        QFETCH(QString, totals);
        SendScene scene;
        QVERIFY(scene.fill(3));
        const CliProcess::Result result = scene.cli.run(SendScene::send(
            { QStringLiteral("--plan"), QStringLiteral("--schedule"), schedule, QStringLiteral("--wait-post"),
                QStringLiteral("5"), QStringLiteral("--wait-account"), QStringLiteral("7") }));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.outText().section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("order\taccount\ttype\tarticle\twait_before\taccount_id\tarticle_id\trefusal"));
        QStringList names;
        QStringList before;
        for (const QStringList &row : result.rows()) {
            names << row.value(1);
            before << row.value(4);
            QCOMPARE(row.size(), 8);
            QCOMPARE(row.value(7), QString()); // Telegraph takes each of these
            QCOMPARE(row.value(2), QStringLiteral("telegraph"));
            QCOMPARE(row.value(5), row.value(1) == QStringLiteral("作者1") ? QStringLiteral("1") : QStringLiteral("2"));
        }
        QCOMPARE(names.join(QLatin1Char('|')), accounts);
        QCOMPARE(before.join(QLatin1Char('|')), waits);
        QVERIFY2(result.errText().contains(totals), qPrintable(result.errText()));
        QCOMPARE(scene.telegraph.requestCount(), 0); // no request left
        // The overrides were for that run only.
        QVERIFY(scene.cli.run({ QStringLiteral("settings") }).outText().contains(QStringLiteral("\na1\t60\t")));
    }

    // The plan names the posts a service will refuse for a reason known beforehand and counts
    // them apart: one article of two without the tag Qiita requires, a Telegraph page above
    // its 64 KB (the head text of the settings counts, as the job adds it).
    void planCountsKnownRefusalsApart_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("tags"); // of the second article
        QTest::addColumn<int>("bodyKb"); // of the second article's body, 0: a short one
        QTest::addColumn<int>("headKb"); // the settings' head text
        QTest::addColumn<QString>("reason"); // empty: nothing refused
        QTest::newRow("qiita, no tags") << QStringLiteral("qiita") << QString() << 0 << 0
                                        << QStringLiteral("至少要有一个标签");
        QTest::newRow("qiita, no tag it can take")
            << QStringLiteral("qiita") << QStringLiteral("!!!, ***") << 0 << 0 << QStringLiteral("至少要有一个标签");
        QTest::newRow("qiita, tagged") << QStringLiteral("qiita") << QStringLiteral("Python") << 0 << 0 << QString();
        QTest::newRow("telegraph, above its size") << QStringLiteral("telegraph") << QString() << 70 << 0
                                                   << QStringLiteral("超过 Telegraph 每篇 64 KB 的上限");
        QTest::newRow("telegraph, the head text takes it above") << QStringLiteral("telegraph") << QString() << 60 << 10
                                                                 << QStringLiteral("超过 Telegraph 每篇 64 KB 的上限");
        QTest::newRow("telegraph, within its size") << QStringLiteral("telegraph") << QString() << 60 << 0 << QString();
    }

    void planCountsKnownRefusalsApart()
    {
        QFETCH(QString, type);
        QFETCH(QString, tags);
        QFETCH(int, bodyKb);
        QFETCH(int, headKb);
        QFETCH(QString, reason);
        CliProcess cli;
        for (int i = 1; i <= 2; ++i)
            QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("作者%1").arg(i), QStringLiteral("-"),
                                 type, QStringLiteral("--group"), QStringLiteral("夜间账号") },
                            QByteArrayLiteral("token0123abcd\n"))
                         .code,
                0);
        const auto body = [](int kb) {
            QByteArray html("<p>正文</p>");
            for (int k = 0; k < kb; ++k)
                html += "<p>" + QByteArray(1017, 'x') + "</p>";
            return html;
        };
        QCOMPARE(cli.run({ QStringLiteral("add-article"), QStringLiteral("有标签"), QStringLiteral("-"),
                             QStringLiteral("--group"), QStringLiteral("夜间文章"), QStringLiteral("--tags"),
                             QStringLiteral("Qt") },
                        body(0))
                     .code,
            0);
        QStringList second { QStringLiteral("add-article"), QStringLiteral("第二篇"), QStringLiteral("-"),
            QStringLiteral("--group"), QStringLiteral("夜间文章") };
        if (!tags.isEmpty())
            second << QStringLiteral("--tags") << tags;
        QCOMPARE(cli.run(second, body(bodyKb)).code, 0);
        if (headKb > 0)
            QCOMPARE(
                cli.run({ QStringLiteral("settings"),
                            QStringLiteral("blogHeadStr=<p>%1</p>").arg(QString(headKb * 1024, QLatin1Char('h'))) })
                    .code,
                0);

        // Full: each account each article, so each refused article counts once per account.
        const CliProcess::Result result = cli.run(SendScene::send({ QStringLiteral("--plan"),
            QStringLiteral("--schedule"), QStringLiteral("full"), QStringLiteral("--wait-post"), QStringLiteral("0"),
            QStringLiteral("--wait-account"), QStringLiteral("0") }));
        QCOMPARE(result.code, 0);
        const QList<QStringList> rows = result.rows();
        QCOMPARE(rows.size(), 4); // refused posts are still in the plan: the job tries them
        QStringList refusedArticles;
        for (const QStringList &row : rows) {
            if (!row.value(7).isEmpty()) {
                refusedArticles << row.value(3);
                QVERIFY2(row.value(7).contains(reason), qPrintable(row.value(7)));
            }
        }
        const QString err = result.errText();
        if (reason.isEmpty()) {
            QCOMPARE(refusedArticles, QStringList());
            QVERIFY2(!err.contains(QStringLiteral("拒绝")), qPrintable(err));
            return;
        }
        QCOMPARE(refusedArticles, QStringList({ QStringLiteral("第二篇"), QStringLiteral("第二篇") }));
        QVERIFY2(err.contains(QStringLiteral("计划发布 4 篇")) && err.contains(QStringLiteral("其中 2 篇会被网站拒绝")),
            qPrintable(err));
        // One line for the reason, naming the site type, the count and the article.
        QCOMPARE(err.count(QStringLiteral("会被拒绝：")), 1);
        QVERIFY2(err.contains(QStringLiteral("会被拒绝：%1 2 篇（1 篇文章：“第二篇”）：").arg(type)), qPrintable(err));
    }

    void realSend_data()
    {
        QTest::addColumn<QString>("badToken");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("published");
        QTest::addColumn<QString>("lanes"); // an override for this run only
        QTest::newRow("every post published") << QString() << 0 << 3 << QString();
        QTest::newRow("one account refused") << QStringLiteral("wrong-token") << 1 << 2 << QString();
        QTest::newRow("lanes for this run") << QString() << 0 << 3 << QStringLiteral("--lanes");
        QTest::newRow("no lanes for this run") << QString() << 0 << 3 << QStringLiteral("--no-lanes");
    }

    void realSend()
    {
        QFETCH(QString, badToken);
        QFETCH(int, code);
        QFETCH(int, published);
        QFETCH(QString, lanes);
        SendScene scene;
        QVERIFY(scene.fill(3, badToken));
        // The saved setting is the opposite of the override, which must not change it.
        const QString saved = lanes == QLatin1String("--no-lanes") ? QStringLiteral("true") : QStringLiteral("false");
        QCOMPARE(scene.cli.run({ QStringLiteral("settings"), QStringLiteral("lanes=") + saved }).code, 0);
        QStringList more { QStringLiteral("--wait-account"), QStringLiteral("0") };
        if (!lanes.isEmpty())
            more << lanes;
        const CliProcess::Result result = scene.cli.run(SendScene::send(more));
        QCOMPARE(result.code, code);
        QCOMPARE(scene.telegraph.pages().size(), published);
        QVERIFY2(result.errText().contains(QStringLiteral("发布成功")), qPrintable(result.errText()));
        QVERIFY(result.errText().contains(QStringLiteral("成功 %1").arg(published)));
        // The day file is written through a buffer: every log line of the run reached it
        // before the process ended.
        QFile day(scene.cli.file(
            QStringLiteral("logs/postloom-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QVERIFY(day.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(day.readAll());
        QCOMPARE(logged.count(QStringLiteral("[发布成功]")), published);
        QCOMPARE(logged.count(QStringLiteral("[开始发布]")), 3);
        QVERIFY2(logged.contains(QStringLiteral("[任务结束]")), qPrintable(logged));
        const CliProcess::Result urls = scene.cli.run({ QStringLiteral("urls") });
        QCOMPARE(urls.rows().size(), published);
        for (const QStringList &row : urls.rows()) {
            QCOMPARE(row.value(3), QStringLiteral("telegraph"));
            QVERIFY(QDateTime::fromString(row.value(4), Qt::ISODate).isValid());
            QVERIFY(row.value(4).contains(QLatin1Char('T')));
        }
        // The export of what was published.
        const CliProcess::Result csv = scene.cli.run({ QStringLiteral("export"), QStringLiteral("urls") });
        QCOMPARE(csv.code, 0);
        QCOMPARE(csv.outText().count(QStringLiteral("\r\n")), published + 1);
        // No lock is left behind.
        QVERIFY(!QFileInfo::exists(scene.cli.file(JobLock::FileName())));
        QVERIFY(scene.cli.run({ QStringLiteral("settings") }).outText().contains(QStringLiteral("\nlanes\t") + saved));
    }

    // One job per data folder: refused while another process holds the lock, naming it;
    // a lock whose process is gone is taken over.
    void lockRefusesSecondJob()
    {
        SendScene scene;
        QVERIFY(scene.fill(1));
        {
            QString refusal;
            const std::unique_ptr<JobLock> held = JobLock::acquire(scene.cli.dataFolder(), &refusal);
            QVERIFY(held);
            const CliProcess::Result result
                = scene.cli.run(SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("0") }));
            QCOMPARE(result.code, 5); // its own code: a timer tells "came too early" from bad usage
            QVERIFY2(result.errText().contains(QString::number(QCoreApplication::applicationPid())),
                qPrintable(result.errText()));
            QCOMPARE(scene.telegraph.requestCount(), 0);
            // The same refusal in this process (the window's path).
            QVERIFY(!JobLock::acquire(scene.cli.dataFolder(), &refusal));
            QVERIFY(refusal.contains(QString::number(QCoreApplication::applicationPid())));
        }

        // A job killed outright leaves its lock; the next one takes it over.
        QProcess killed;
        scene.cli.start(killed, SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("600") }));
        QByteArray seen;
        QVERIFY(waitForErr(killed, seen, QStringLiteral("发布成功").toUtf8()));
        QVERIFY(QFileInfo::exists(scene.cli.file(JobLock::FileName())));
        killed.kill();
        QVERIFY(killed.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(scene.cli.file(JobLock::FileName())));
        const CliProcess::Result result
            = scene.cli.run(SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("0") }));
        QCOMPARE(result.code, 0);
        // The pair the killed job sent is not sent again: the new job plans it skipped.
        QCOMPARE(scene.telegraph.pages().size(), 1);
        bool numeric = false;
        const qint64 job = result.outText().trimmed().toLongLong(&numeric);
        QVERIFY2(numeric && job > 0, qPrintable(result.outText()));
        const CliProcess::Result posts = scene.cli.run({ QStringLiteral("posts"), QString::number(job) });
        QCOMPARE(posts.code, 0);
        QVERIFY2(posts.outText().contains(QStringLiteral("\tskipped\t")), qPrintable(posts.outText()));
        // The killed job is interrupted now that nobody holds the lock.
        const CliProcess::Result jobs = scene.cli.run({ QStringLiteral("jobs") });
        QVERIFY2(jobs.outText().contains(QStringLiteral("\tinterrupted\t")), qPrintable(jobs.outText()));
    }

    // The other commands that start a job, while another holds the data folder: exit 5 as for
    // send, nothing sent, and the message names what is in the way (the lock's process, or the
    // job the ledger says runs).
    void lockedDataFolderExitsFive_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("jobRuns"); // the ledger says job 1 runs: its process holds the lock
        QTest::addColumn<QString>("says");
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QTest::newRow("retry of a finished job")
            << QStringList { QStringLiteral("retry"), QStringLiteral("1") } << false << pid;
        QTest::newRow("retry of the job that runs") << QStringList { QStringLiteral("retry"), QStringLiteral("1") }
                                                    << true << QStringLiteral("发送任务 1 正在运行");
        QTest::newRow("resume of the job that runs") << QStringList { QStringLiteral("resume"), QStringLiteral("1") }
                                                     << true << QStringLiteral("发送任务 1 正在运行");
    }
    void lockedDataFolderExitsFive()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, jobRuns);
        QFETCH(QString, says);
        SendScene scene;
        QVERIFY(scene.fill(1));
        const CliProcess::Result first
            = scene.cli.run(SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("0") }));
        QCOMPARE(first.code, 0);
        QCOMPARE(first.outText().trimmed(), QStringLiteral("1"));
        if (jobRuns) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(scene.cli.file(QStringLiteral("postloom.db"))).constData(), &db),
                SQLITE_OK);
            const int rc
                = sqlite3_exec(db, "UPDATE jobs SET state = 'running' WHERE jobid = 1", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
        }
        const int requests = scene.telegraph.requestCount();

        QString refusal;
        const std::unique_ptr<JobLock> held = JobLock::acquire(scene.cli.dataFolder(), &refusal);
        QVERIFY(held);
        const CliProcess::Result result = scene.cli.run(args);
        QCOMPARE(result.code, 5);
        QVERIFY2(result.errText().contains(says), qPrintable(result.errText()));
        QCOMPARE(scene.telegraph.requestCount(), requests);
    }

    // SIGTERM in the wait after a confirmed post: the job stops at once, the post is recorded,
    // the exit is 3.
    void sigtermStops()
    {
        SendScene scene;
        QVERIFY(scene.fill(2));
        QProcess process;
        scene.cli.start(process, SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("600") }));
        QByteArray seen;
        QVERIFY(waitForErr(process, seen, QStringLiteral("发布成功").toUtf8()));
        QElapsedTimer timer;
        timer.start();
        process.terminate(); // SIGTERM
        QVERIFY(process.waitForFinished(30000));
        QVERIFY(timer.elapsed() < 20000); // the 600 s wait was cut short
        seen += process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        QVERIFY2(QString::fromUtf8(seen).contains(QStringLiteral("已停止")), seen.constData());
        QCOMPARE(scene.telegraph.pages().size(), 1);
        QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), 1);
        QVERIFY(!QFileInfo::exists(scene.cli.file(JobLock::FileName())));
    }

    // SIGTERM while a request is held by the service: the transfer is aborted at once,
    // nothing is recorded, the exit is 3.
    void sigtermAbortsTheTransfer()
    {
        SendScene scene;
        QVERIFY(scene.fill(1));
        scene.telegraph.setFailure(Doubles::HttpDouble::Failure::Stall, 1);
        QProcess process;
        scene.cli.start(process, SendScene::send({ QStringLiteral("--wait-account"), QStringLiteral("0") }));
        QVERIFY(scene.telegraph.waitForStall(std::chrono::seconds(60)));
        QElapsedTimer timer;
        timer.start();
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        QVERIFY(timer.elapsed() < 20000); // well before the 120 s request timeout
        QCOMPARE(process.exitCode(), 3);
        scene.telegraph.releaseStalls();
        QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), 0);
    }
};

POSTLOOM_TEST(CliSendTest)
#include "CliSendTest.moc"
