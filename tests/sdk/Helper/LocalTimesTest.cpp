#include "sdk/Helper/TimeHelper.h"
#include "support/ShownTimes.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using Harbek::Helper::LocalTimes;

namespace {

// The process's local zone for one test, back to what it was afterwards.
class LocalZone final
{
public:
    explicit LocalZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_before;
};

} // namespace

class LocalTimesTest final : public QObject
{
    Q_OBJECT

private slots:
    // Times on both sides of a change of offset, in the gap and in the overlap, and texts that
    // are no such time.
    void showsTheOffsetOfItsDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("stored"); // true: a stored local time; false: ISO with an offset
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Berlin, last second of winter time")
            << QByteArray("Europe/Berlin") << true << QStringLiteral("2026-03-29 01:59:59")
            << QStringLiteral("2026-03-29T01:59:59+01:00");
        QTest::newRow("Berlin, first hour of summer time")
            << QByteArray("Europe/Berlin") << true << QStringLiteral("2026-03-29 03:00:00")
            << QStringLiteral("2026-03-29T03:00:00+02:00");
        QTest::newRow("Berlin, the day before the change")
            << QByteArray("Europe/Berlin") << true << QStringLiteral("2026-03-28 23:59:59")
            << QStringLiteral("2026-03-28T23:59:59+01:00");
        QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << true << QStringLiteral("2026-07-01 12:00:00")
                                        << QStringLiteral("2026-07-01T12:00:00+02:00");
        QTest::newRow("Berlin, 02:30 the first time")
            << QByteArray("Europe/Berlin") << false << QStringLiteral("2026-10-25T00:30:00Z")
            << QStringLiteral("2026-10-25T02:30:00+02:00");
        QTest::newRow("Berlin, 02:30 the second time")
            << QByteArray("Europe/Berlin") << false << QStringLiteral("2026-10-25T01:30:00Z")
            << QStringLiteral("2026-10-25T02:30:00+01:00");
        QTest::newRow("Berlin, from another offset")
            << QByteArray("Europe/Berlin") << false << QStringLiteral("2026-12-20T14:05:00+08:00")
            << QStringLiteral("2026-12-20T07:05:00+01:00");
        QTest::newRow("Lord Howe, half an hour of summer time")
            << QByteArray("Australia/Lord_Howe") << false << QStringLiteral("2026-01-10T00:00:00Z")
            << QStringLiteral("2026-01-10T11:00:00+11:00");
        QTest::newRow("Lord Howe, winter")
            << QByteArray("Australia/Lord_Howe") << false << QStringLiteral("2026-07-10T00:00:00Z")
            << QStringLiteral("2026-07-10T10:30:00+10:30");
        QTest::newRow("Kolkata, across midnight UTC")
            << QByteArray("Asia/Kolkata") << false << QStringLiteral("2026-12-31T20:00:00-00:00")
            << QStringLiteral("2027-01-01T01:30:00+05:30");
        QTest::newRow("New York, a stored time")
            << QByteArray("America/New_York") << true << QStringLiteral("2026-12-20 14:05:00")
            << QStringLiteral("2026-12-20T14:05:00-05:00");
        QTest::newRow("not a time") << QByteArray("Europe/Berlin") << true << QStringLiteral("not a time")
                                    << QStringLiteral("not a time");
        QTest::newRow("no such day") << QByteArray("Europe/Berlin") << true << QStringLiteral("2026-02-30 10:00:00")
                                     << QStringLiteral("2026-02-30 10:00:00");
        QTest::newRow("never ended") << QByteArray("Europe/Berlin") << false << QString() << QString();
    }

    void showsTheOffsetOfItsDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, stored);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const LocalZone local(zone);
        LocalTimes times;
        // Twice: the second answer comes from what the first one learnt of the day.
        for (int pass = 0; pass < 2; ++pass)
            QCOMPARE(stored ? times.ofStoredLocal(text) : times.ofIsoInLocal(text), shown);
        QCOMPARE(stored ? TestSupport::shownOfStoredLocal(text) : TestSupport::shownOfIso(text), shown);
    }

    // Every 37 minutes of two years, in zones whose changes fall at 02:00, at midnight, by half
    // an hour or not at all: the same text as QDateTime's local time row by row, through one
    // instance that learns the days as it goes.
    void agreesWithLocalTimeAllYear_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone :
            { "Europe/Berlin", "America/Santiago", "Australia/Lord_Howe", "Asia/Kolkata", "America/New_York", "UTC" })
            QTest::newRow(zone) << QByteArray(zone);
    }

    void agreesWithLocalTimeAllYear()
    {
        QFETCH(QByteArray, zone);
        const LocalZone local(zone);
        LocalTimes times;
        const QDateTime first(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime last(QDate(2028, 1, 1), QTime(0, 0), QTimeZone::utc());
        int checked = 0;
        for (QDateTime at = first; at < last; at = at.addSecs(37 * 60)) {
            // The same wall time read as a stored local time, and the instant with two offsets.
            const QString wall = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QCOMPARE(times.ofStoredLocal(wall), TestSupport::shownOfStoredLocal(wall));
            const QString utc = at.toString(Qt::ISODate);
            QCOMPARE(times.ofIsoInLocal(utc), TestSupport::shownOfIso(utc));
            const QString east = at.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
            QCOMPARE(times.ofIsoInLocal(east), TestSupport::shownOfIso(east));
            ++checked;
        }
        QVERIFY(checked > 28000);
    }
};

POSTLOOM_TEST(LocalTimesTest)
#include "LocalTimesTest.moc"
