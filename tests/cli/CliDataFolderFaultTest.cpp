// The data folder changed under a running send job, from the command line against a local
// Telegraph double. The database file replaced by another one, deleted, or its write-ahead
// log removed while the second post is with the service: the job records nothing more,
// publishes nothing more and exits 4, and what it leaves behind is whole (the other file
// keeps its own rows; the job's record survives a removed log and resumes to each article
// published once). A day-log folder that cannot be written costs one warning line, and the
// job goes on.

#include "CliProcess.h"
#include "CliScene.h"
#include "support/TestRegistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>

namespace {

enum class Change { Replaced, Removed, LogRemoved };

constexpr int Articles = 4;
constexpr int FaultAtPage = 2;

} // namespace

Q_DECLARE_METATYPE(Change)

class CliDataFolderFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void databaseChangedMidJobStopsIt_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("said");
        QTest::newRow("another database renamed over it") << Change::Replaced << QStringLiteral("替换");
        QTest::newRow("database file deleted") << Change::Removed << QStringLiteral("删除");
        QTest::newRow("write-ahead log deleted") << Change::LogRemoved << QStringLiteral("预写日志");
    }
    void databaseChangedMidJobStopsIt()
    {
        QFETCH(Change, change);
        QFETCH(QString, said);
        Scene scene;
        QVERIFY(scene.fill(Articles));

        // The other database: a data folder of its own with one account, closed cleanly (no
        // log of its own beside it).
        QTemporaryDir other;
        QVERIFY(other.isValid());
        if (change == Change::Replaced) {
            QCOMPARE(scene.cli
                         .runIn(other.path(),
                             { QStringLiteral("add-account"), QStringLiteral("另一库的账号"), QStringLiteral("-"),
                                 QStringLiteral("telegraph"), QStringLiteral("--group"), QStringLiteral("另一组") },
                             QByteArrayLiteral("tok-9\n"))
                         .code,
                0);
            QVERIFY(!QFileInfo::exists(other.filePath(QStringLiteral("postloom.db-wal"))));
        }

        // Done while the second post is with the service: the job is waiting for its answer.
        const QString db = scene.database();
        std::atomic<bool> changed { false };
        std::atomic<bool> changeFailed { false };
        scene.telegraph.setAfterHandled([&] {
            if (changed || scene.telegraph.pages().size() != FaultAtPage)
                return;
            changed = true;
            const QByteArray path = QFile::encodeName(db);
            switch (change) {
            case Change::Replaced:
                if (std::rename(
                        QFile::encodeName(other.filePath(QStringLiteral("postloom.db"))).constData(), path.constData())
                    != 0)
                    changeFailed = true;
                break;
            case Change::Removed:
                changeFailed = !QFile::remove(db);
                break;
            case Change::LogRemoved:
                changeFailed = !QFile::remove(db + QStringLiteral("-wal"));
                break;
            }
        });
        const CliProcess::Result sent = scene.cli.run(Scene::send(QStringLiteral("0")));
        scene.telegraph.setAfterHandled({});
        QVERIFY(changed);
        QVERIFY(!changeFailed);

        QCOMPARE(sent.code, 4);
        QVERIFY2(sent.errText().contains(said), qPrintable(sent.errText()));
        // Nothing was published after the change: the post the service had then is the last.
        QCOMPARE(scene.telegraph.pages().size(), FaultAtPage);

        switch (change) {
        case Change::Replaced: {
            // The database put in its place holds its own rows and none of the job's.
            QCOMPARE(scene.cli.run({ QStringLiteral("jobs") }).rows().size(), 0);
            const QList<QStringList> accounts = scene.cli.run({ QStringLiteral("accounts") }).rows();
            QCOMPARE(accounts.size(), 1);
            QVERIFY2(accounts.first().contains(QStringLiteral("另一库的账号")), qPrintable(accounts.first().join(' ')));
            QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), 0);
            break;
        }
        case Change::Removed:
            QVERIFY(!QFileInfo::exists(db));
            break;
        case Change::LogRemoved: {
            // The job ended cleanly, so what it had recorded reached the database file: the job
            // is there, its first post sent, and a resume publishes each article once.
            const QList<QStringList> jobs = scene.cli.run({ QStringLiteral("jobs") }).rows();
            QCOMPARE(jobs.size(), 1);
            const QString job = jobs.first().value(0);
            QCOMPARE(jobs.first().value(5), QString::number(FaultAtPage - 1));
            const CliProcess::Result resumed = scene.cli.run({ QStringLiteral("resume"), job });
            QVERIFY2(resumed.code == 0, qPrintable(resumed.errText()));
            QSet<QString> titles;
            for (const Doubles::TelegraphDouble::Page &page : scene.telegraph.pages())
                titles.insert(page.title);
            QCOMPARE(scene.telegraph.pages().size(), Articles);
            QCOMPARE(titles.size(), Articles);
            QCOMPARE(scene.cli.run({ QStringLiteral("urls") }).rows().size(), Articles);
            break;
        }
        }
    }

    void unwritableLogFolderWarnsOnce_data()
    {
        QTest::addColumn<QString>("blocker"); // a path made a file or a folder, so the day file cannot open
        QTest::addColumn<bool>("folder");
        QTest::newRow("logs is a file") << QStringLiteral("logs") << false;
        QTest::newRow("the day file is a folder")
            << QStringLiteral("logs/postloom-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
            << true;
    }
    void unwritableLogFolderWarnsOnce()
    {
        QFETCH(QString, blocker);
        QFETCH(bool, folder);
        Scene scene;
        QVERIFY(scene.fill(Articles));
        const QString logs = scene.cli.file(QStringLiteral("logs"));
        QVERIFY(QDir(logs).removeRecursively());
        if (folder) {
            QVERIFY(QDir().mkpath(scene.cli.file(blocker)));
        } else {
            QFile file(scene.cli.file(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        const CliProcess::Result sent = scene.cli.run(Scene::send(QStringLiteral("0")));
        QVERIFY2(sent.code == 0, qPrintable(sent.errText()));
        QCOMPARE(scene.telegraph.pages().size(), Articles);
        QCOMPARE(sent.errText().count(QStringLiteral("日志无法写入")), 1);
        // The ledger is the record: every post is in it.
        const QList<QStringList> jobs = scene.cli.run({ QStringLiteral("jobs") }).rows();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().value(5), QString::number(Articles));
    }
};

POSTLOOM_TEST(CliDataFolderFaultTest)
#include "CliDataFolderFaultTest.moc"
