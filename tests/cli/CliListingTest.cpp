// Long listings and exports, read row by row, show every row as the program always has: the
// stored times in the local zone with the offset of their own moment, across changes of
// daylight saving time.

#include "CliProcess.h"
#include "support/ShownTimes.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

namespace {

// The rows of one statement, each as its columns' texts (NULL as empty text).
QList<QStringList> rawRows(const QString &path, const char *sql)
{
    QList<QStringList> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList row;
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
                rows << row;
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

bool runScript(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char *error = nullptr;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
    if (error)
        qWarning("%s", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// Published URLs every 23 minutes over both changes of 2026 in Berlin (the gap of 29 March,
// the hour of 25 October twice), some texts that are no time, and a finished job whose posts
// were written with another offset across the October change.
const char *const Fixture = R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199)
INSERT INTO urls (title, url, webtype, retime)
SELECT 'spring ' || i, 'https://dev.to/a/s' || i, 'devto',
       strftime('%Y-%m-%d %H:%M:%S', '2026-03-28 00:00:00', '+' || (i * 23) || ' minutes') FROM n;
INSERT INTO urls (title, url, webtype, retime) VALUES ('odd', 'https://dev.to/a/o1', 'devto', 'not a time');
INSERT INTO urls (title, url, webtype, retime) VALUES ('odd', 'https://dev.to/a/o2', 'devto', '2026-3-29 2:30:00');
INSERT INTO urls (title, url, webtype, retime) VALUES ('odd', 'https://dev.to/a/o3', 'devto', NULL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199)
INSERT INTO urls (title, url, webtype, retime)
SELECT 'autumn ' || i, 'https://dev.to/a/a' || i, 'devto',
       strftime('%Y-%m-%d %H:%M:%S', '2026-10-24 00:00:00', '+' || (i * 23) || ' minutes') FROM n;
INSERT INTO jobs (started, ended, origin, schedule, settings, state)
VALUES ('2026-10-24T22:00:00+08:00', '2026-10-25T02:30:00Z', 'command', 0, '{}', 'finished');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 799)
INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, reason, changed)
SELECT 1, i, 1, 'user', 'devto', 1, 'title', 'failed', 'no',
       strftime('%Y-%m-%dT%H:%M:%S', '2026-10-24 22:00:00', '+' || (i * 7) || ' minutes') || '+08:00' FROM n;
)";

} // namespace

class CliListingTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_zone = qgetenv("TZ");
        // The program under test inherits the zone (CliProcess passes the environment on).
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QCOMPARE(m_cli.run({ QStringLiteral("urls") }).code, 0);
        QVERIFY(runScript(m_cli.file(QStringLiteral("postloom.db")), Fixture));
    }

    void cleanupTestCase()
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
    }

    // The whole output, byte for byte: the listing as TSV, the export as CSV after its mark.
    void urlsShowEveryStoredTimeInLocalTime_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("csv");
        QTest::newRow("urls") << QStringList { QStringLiteral("urls") } << false;
        QTest::newRow("export urls") << QStringList { QStringLiteral("export"), QStringLiteral("urls") } << true;
        QTest::newRow("export urls to a file")
            << QStringList { QStringLiteral("export"), QStringLiteral("urls"), m_cli.file(QStringLiteral("u.csv")) }
            << true;
    }

    void urlsShowEveryStoredTimeInLocalTime()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, csv);
        const QList<QStringList> stored = rawRows(m_cli.file(QStringLiteral("postloom.db")),
            "SELECT urlid, title, url, webtype, retime FROM urls ORDER BY urlid");
        QCOMPARE(stored.size(), 2403);
        const QString separator = csv ? QStringLiteral(",") : QStringLiteral("\t");
        const QString end = csv ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString expected = (csv ? QString(QChar(0xFEFF)) : QString())
            + QStringList { QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url"),
                  QStringLiteral("type"), QStringLiteral("time") }
                  .join(separator)
            + end;
        for (const QStringList &row : stored)
            expected += QStringList { row[0], row[1], row[2], row[3], TestSupport::shownOfStoredLocal(row[4]) }.join(
                            separator)
                + end;

        const CliProcess::Result result = m_cli.run(args);
        QVERIFY2(result.code == 0, qPrintable(result.errText()));
        QByteArray written = result.out;
        if (args.size() == 3) {
            QVERIFY(written.isEmpty());
            QFile file(args[2]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            written = file.readAll();
        }
        // Both sides of both changes are in the fixture.
        QVERIFY(expected.contains(QStringLiteral("2026-03-29T01:41:00+01:00")));
        QVERIFY(expected.contains(QStringLiteral("2026-03-29T03:13:00+02:00")));
        QVERIFY(expected.contains(QStringLiteral("2026-10-25T01:41:00+02:00")));
        QVERIFY(expected.contains(QStringLiteral("2026-10-25T03:13:00+01:00")));
        QCOMPARE(written, expected.toUtf8());
    }

    // The posts of a job and the job itself, written with +08:00 and Z, are shown in local time.
    void postsAndJobsShowTheirTimesInLocalTime()
    {
        const QString db = m_cli.file(QStringLiteral("postloom.db"));
        QStringList expected;
        for (const QStringList &row : rawRows(db, "SELECT changed FROM posts ORDER BY ord"))
            expected << TestSupport::shownOfIso(row[0]);
        QCOMPARE(expected.size(), 800);
        QVERIFY(expected.contains(QStringLiteral("2026-10-25T02:30:00+02:00")));
        QVERIFY(expected.contains(QStringLiteral("2026-10-25T02:33:00+01:00")));

        const CliProcess::Result posts = m_cli.run({ QStringLiteral("posts"), QStringLiteral("1") });
        QVERIFY2(posts.code == 0, qPrintable(posts.errText()));
        QStringList shown;
        for (const QStringList &row : posts.rows())
            shown << row.value(7);
        QCOMPARE(shown, expected);

        const CliProcess::Result jobs = m_cli.run({ QStringLiteral("jobs") });
        QVERIFY2(jobs.code == 0, qPrintable(jobs.errText()));
        QCOMPARE(jobs.rows().size(), 1);
        QCOMPARE(jobs.rows().first().mid(0, 3),
            (QStringList { QStringLiteral("1"), QStringLiteral("2026-10-24T16:00:00+02:00"),
                QStringLiteral("2026-10-25T03:30:00+01:00") }));
    }

private:
    CliProcess m_cli;
    bool m_hadZone = false;
    QByteArray m_zone;
};

POSTLOOM_TEST(CliListingTest)
#include "CliListingTest.moc"
