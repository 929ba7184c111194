// Campaigns from the command line against a local Telegraph double: the plan printed before
// anything is stored, `run` sending what is due and exiting for a timer (a second run sends
// nothing again), settings that are refused, pause / resume / stop, and `run --stay` ended by
// SIGTERM.

#include "CliProcess.h"
#include "support/TestRegistry.h"
#include "support/doubles/TelegraphDouble.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

// The campaign tests run the command line tool against a Telegraph double that sites.ini points it
// to. fill stores two accounts and a chosen number of articles in two groups, and add makes a
// campaign over those groups, so fill has to come first. What is stored is read back through
// further runs of the tool, mostly with row, while the pages held by the double show what was
// really sent.
class CampaignScene final
{
public:
    CampaignScene()
    {
        // These tokens must match the ones fill builds from "tok-%1", or the accounts it stores
        // would be unknown to the double.
        telegraph.addAccount(QStringLiteral("tok-1"));
        telegraph.addAccount(QStringLiteral("tok-2"));
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[telegraph]\nbase_url=%1\n").arg(telegraph.baseUrl()).toUtf8());
    }

    // Each account and article is added by a run of its own, and the first failure ends the
    // filling, so false can leave part of it stored. There are always two accounts: fill(3) gives
    // 作者1 and 作者2 with 第1篇 to 第3篇.
    bool fill(int articles)
    {
        for (int i = 1; i <= 2; ++i) {
            if (cli.run({ QStringLiteral("add-account"), QStringLiteral("作者%1").arg(i), QStringLiteral("-"),
                            QStringLiteral("telegraph"), QStringLiteral("--group"), QStringLiteral("计划账号") },
                       QStringLiteral("tok-%1\n").arg(i).toUtf8())
                    .code
                != 0)
                return false;
        }
        for (int i = 1; i <= articles; ++i) {
            if (cli.run({ QStringLiteral("add-article"), QStringLiteral("第%1篇").arg(i), QStringLiteral("-"),
                            QStringLiteral("--group"), QStringLiteral("计划文章") },
                       QStringLiteral("<p>正文 %1</p>").arg(i).toUtf8())
                    .code
                != 0)
                return false;
        }
        return true;
    }

    // `campaign add NAME` over the two groups, sending at any hour.
    CliProcess::Result add(const QString &name, const QStringList &more = {}) const
    {
        // The window covers the whole day, so the result does not depend on the hour the tests run
        // at. The extra arguments come last, so a setting in them can repeat a key already given,
        // as spacing=4 does after spacing=4h.
        return cli.run(
            QStringList { QStringLiteral("campaign"), QStringLiteral("add"), name, QStringLiteral("accounts=计划账号"),
                QStringLiteral("articles=计划文章"), QStringLiteral("window=00:00-24:00"),
                QStringLiteral("per-account-day=0"), QStringLiteral("spacing=4h"), QStringLiteral("spread=30%") }
            + more);
    }

    // Every call runs the tool again and so sees the current state. An unknown name gives an empty
    // list, on which value() returns empty strings, so a comparison fails instead of reading out
    // of range.
    QStringList row(const QString &name) const
    {
        for (const QStringList &r : cli.run({ QStringLiteral("campaigns") }).rows()) {
            if (r.value(0) == name)
                return r;
        }
        return {};
    }

    Doubles::TelegraphDouble telegraph;
    CliProcess cli;
};

} // namespace

class CliCampaignTest final : public QObject
{
    Q_OBJECT

private slots:
    void planComesFirstAndStoresNothing()
    {
        CampaignScene scene;
        QVERIFY(scene.fill(3));
        // The plan is written to stderr and stdout stays empty, because stdout is where a campaign
        // that is really added prints its number.
        const CliProcess::Result plan = scene.add(QStringLiteral("白天"), { QStringLiteral("--plan") });
        QCOMPARE(plan.code, 0);
        QVERIFY2(plan.errText().contains(QStringLiteral("计划发布 3 篇")), qPrintable(plan.errText()));
        QVERIFY(plan.outText().isEmpty());
        QVERIFY(scene.cli.run({ QStringLiteral("campaigns") }).rows().isEmpty());

        const CliProcess::Result added = scene.add(QStringLiteral("白天"));
        QCOMPARE(added.code, 0);
        // toLongLong gives 0 for text that is not a number, so this one check covers both a
        // missing and a malformed number.
        QVERIFY(added.outText().trimmed().toLongLong() > 0);
        const QStringList row = scene.row(QStringLiteral("白天"));
        // After the name and state come 2 accounts and 3 articles, then 3 posts still planned and
        // 0 sent. The later tests read the state from column 1 and the planned posts from column
        // 4.
        QCOMPARE(row.mid(0, 7),
            (QStringList { QStringLiteral("白天"), QStringLiteral("active"), QStringLiteral("2"), QStringLiteral("3"),
                QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("0") }));
        QVERIFY(QDateTime::fromString(row.value(7), Qt::ISODate).isValid());
        // The next posts with their due times, the soonest first.
        const QList<QStringList> shown
            = scene.cli.run({ QStringLiteral("campaign"), QStringLiteral("show"), QStringLiteral("白天") }).rows();
        QCOMPARE(shown.size(), 3);
        // The first two posts go to different accounts, which is why a single run can send both
        // without waiting for the spacing.
        QCOMPARE(shown[0].value(1), QStringLiteral("作者1"));
        QCOMPARE(shown[1].value(1), QStringLiteral("作者2"));
        QVERIFY(QDateTime::fromString(shown[0].value(0), Qt::ISODate)
            <= QDateTime::fromString(shown[2].value(0), Qt::ISODate));
        QVERIFY(scene.telegraph.pages().isEmpty()); // nothing is sent before a run
        QCOMPARE(scene.add(QStringLiteral("白天")).code, 2); // a name is one campaign's
    }

    void runSendsWhatIsDueOnce()
    {
        CampaignScene scene;
        QVERIFY(scene.fill(3));
        QCOMPARE(scene.add(QStringLiteral("定时")).code, 0);
        // Articles 1 and 2 are due now through the two accounts; article 3 goes to the first
        // account again, hours later (the spacing), so the run ends after two posts.
        const CliProcess::Result first = scene.cli.run({ QStringLiteral("run") });
        // The run ends with 0 although one post is still planned; waiting for it is left to a
        // later run.
        QCOMPARE(first.code, 0);
        QCOMPARE(scene.telegraph.pages().size(), 2);
        // Columns 4 to 6: of the 3 planned posts 1 is left and 2 are sent.
        QCOMPARE(scene.row(QStringLiteral("定时")).mid(4, 3),
            (QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0") }));
        // The second run is limited to this campaign by name. The page count staying at 2 shows
        // that the sent posts were remembered across processes and that the third was not sent
        // early.
        const CliProcess::Result again
            = scene.cli.run({ QStringLiteral("run"), QStringLiteral("--campaign"), QStringLiteral("定时") });
        QCOMPARE(again.code, 0);
        QCOMPARE(scene.telegraph.pages().size(), 2);
        QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), 2);
    }

    void badSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("window backwards") << QStringLiteral("window=22:00-09:00");
        QTest::newRow("window not a time") << QStringLiteral("window=9-later");
        QTest::newRow("spacing without unit") << QStringLiteral("spacing=4");
        QTest::newRow("spread above 100%") << QStringLiteral("spread=150%");
        QTest::newRow("unknown zone") << QStringLiteral("timezone=Mars/Olympus");
        // add sets no start of its own, and this end date is long past.
        QTest::newRow("end before start") << QStringLiteral("end=2000-01-01");
        QTest::newRow("unknown key") << QStringLiteral("colour=blue");
        // This repeats the accounts key that add has already given with a group that exists, so
        // the refusal must come from the later value.
        QTest::newRow("no group") << QStringLiteral("accounts=没有这个分组");
    }
    void badSettingsAreRefused()
    {
        QFETCH(QString, setting);
        CampaignScene scene;
        // The groups are filled first, so that a missing group cannot be the reason for a refusal
        // in the rows about other settings.
        QVERIFY(scene.fill(1));
        const CliProcess::Result r = scene.add(QStringLiteral("坏"), { setting });
        QCOMPARE(r.code, 2);
        QVERIFY(!r.errText().isEmpty());
        // A refused setting must not leave a half-made campaign behind.
        QVERIFY(scene.cli.run({ QStringLiteral("campaigns") }).rows().isEmpty());
    }

    void pauseResumeStop()
    {
        CampaignScene scene;
        QVERIFY(scene.fill(2));
        QCOMPARE(scene.add(QStringLiteral("暂停")).code, 0);
        // Runs one campaign verb on the campaign and hands back just the exit code; its effect is
        // read separately through row.
        const auto verb = [&](const QString &v) {
            return scene.cli.run({ QStringLiteral("campaign"), v, QStringLiteral("暂停") }).code;
        };
        QCOMPARE(verb(QStringLiteral("pause")), 0);
        QCOMPARE(scene.row(QStringLiteral("暂停")).value(1), QStringLiteral("paused"));
        // Having nothing to send is not an error: the run still exits with 0.
        QCOMPARE(scene.cli.run({ QStringLiteral("run") }).code, 0);
        QVERIFY(scene.telegraph.pages().isEmpty()); // a paused campaign sends nothing
        QCOMPARE(verb(QStringLiteral("resume")), 0);
        // No run takes place between resume and stop, so the posts are still unsent when the
        // campaign stops. The empty page list after the next run therefore shows that stop gave
        // them up.
        QCOMPARE(verb(QStringLiteral("stop")), 0);
        const QStringList row = scene.row(QStringLiteral("暂停"));
        QCOMPARE(row.value(1), QStringLiteral("stopped"));
        QCOMPARE(row.value(4), QStringLiteral("0")); // its planned posts were given up
        QCOMPARE(scene.cli.run({ QStringLiteral("run") }).code, 0);
        QVERIFY(scene.telegraph.pages().isEmpty());
        QCOMPARE(verb(QStringLiteral("resume")), 2); // a stopped campaign stays stopped
    }

    void stayRunsUntilSigterm()
    {
        CampaignScene scene;
        QVERIFY(scene.fill(1));
        QCOMPARE(scene.add(QStringLiteral("服务")).code, 0);
        // Declared after scene, so if a check fails and the test returns early, the process is
        // destroyed, and with it killed, before the double and the data folder go.
        QProcess process;
        scene.cli.start(process, { QStringLiteral("run"), QStringLiteral("--stay") });
        // Kept as bytes and searched as bytes, so a Chinese character cut in two by separate reads
        // is whole again once both parts are appended.
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        // The loop ends on the success message, after 60 seconds, or as soon as the tool exits, so
        // an early failure does not use up the full time.
        while (!seen.contains(QStringLiteral("发布成功").toUtf8()) && timer.elapsed() < 60000
            && process.state() != QProcess::NotRunning) {
            // This waits on the current read channel, which is stdout unless changed, while the
            // message comes on stderr. The short limit brings the loop back to read stderr at
            // least about every 200 ms.
            process.waitForReadyRead(200);
            seen += process.readAllStandardError();
        }
        QVERIFY2(seen.contains(QStringLiteral("发布成功").toUtf8()), seen.constData());
        QCOMPARE(process.state(), QProcess::Running); // nothing more is due, and it stays
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        // On Unix terminate sends SIGTERM. A process killed by the signal would be reported as a
        // crash, so a normal exit shows that the tool caught it and ended by itself, with 3 as its
        // code.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        // The single article went out once, and neither staying on nor the shutdown sent it again.
        QCOMPARE(scene.telegraph.pages().size(), 1);
    }
};

POSTLOOM_TEST(CliCampaignTest)
#include "CliCampaignTest.moc"
