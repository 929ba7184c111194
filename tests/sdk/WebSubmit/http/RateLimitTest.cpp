/*
 * Checks how RateLimit reads an HTTP answer as a rate refusal with a waiting time, and how it adds
 * that time to a fault. The table in delayAsked_data feeds delayAsked one row at a time: each row
 * becomes a made-up HttpResponse, judged against a fixed clock, so the results don't depend on the
 * day of the run. No request is sent.
 */
#include "sdk/WebSubmit/http/RateLimit.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace Harbek::WebSubmit;

namespace {

HttpResponse answer(int status, const QByteArray &retryAfter)
{
    HttpResponse response;
    response.status = status;
    // Null and empty differ here: a null value leaves the header out, while an empty one would add
    // it with no text.
    if (!retryAfter.isNull())
        response.headers.append({ QByteArrayLiteral("Retry-After"), retryAfter });
    return response;
}

} // namespace

// What counts as a rate refusal, and how long it asks to wait.
class RateLimitTest final : public QObject
{
    Q_OBJECT

private slots:
    void delayAsked_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter"); // null: no header
        QTest::addColumn<qint64>("delay"); // -1: no rate refusal
        const QByteArray none;
        QTest::newRow("429 with seconds") << 429 << QByteArray("120") << qint64(120);
        QTest::newRow("429 with spaces") << 429 << QByteArray(" 7 ") << qint64(7);
        QTest::newRow("429 without the header: the default") << 429 << none << qint64(60);
        QTest::newRow("429 with a value that is neither") << 429 << QByteArray("soon") << qint64(60);
        QTest::newRow("429 with a negative number") << 429 << QByteArray("-5") << qint64(60);
        QTest::newRow("429 with an HTTP date") << 429 << QByteArray("Sun, 20 Dec 2026 12:01:30 GMT") << qint64(90);
        QTest::newRow("a date already past") << 429 << QByteArray("Sun, 20 Dec 2026 11:00:00 GMT") << qint64(0);
        // A 503 counts as a rate refusal only with a readable Retry-After; a 429 counts either way
        // and falls back to 60 seconds.
        QTest::newRow("503 with Retry-After") << 503 << QByteArray("30") << qint64(30);
        QTest::newRow("503 without: an outage, no limit") << 503 << none << qint64(-1);
        QTest::newRow("503 with an unreadable one") << 503 << QByteArray("later") << qint64(-1);
        QTest::newRow("400 with Retry-After is no limit") << 400 << QByteArray("30") << qint64(-1);
        QTest::newRow("200") << 200 << QByteArray("30") << qint64(-1);
    }
    void delayAsked()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(qint64, delay);
        // Noon UTC is the base for the date rows: 12:01:30 lies 90 seconds ahead, and 11:00:00 is
        // past, so it gives 0 rather than -3600.
        const QDateTime now(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC);
        const std::optional<std::chrono::seconds> asked = RateLimit::of(answer(status, retryAfter), now);
        // A delay of 0 is still a refusal; only -1 stands for no value.
        QCOMPARE(asked.has_value(), delay >= 0);
        if (asked)
            QCOMPARE(qint64(asked->count()), delay);
    }

    void limitedFaultKeepsTheServiceWordsAndTheDelay()
    {
        const ServiceFault fault(QStringLiteral("HTTP 429"), QStringLiteral("Rate limit reached"),
            QStringLiteral("DEV Community 发布文章失败（HTTP 429）：Rate limit reached"));
        const ServiceFault limited = RateLimit::limited(fault, std::chrono::seconds(30));
        QCOMPARE(limited.code(), fault.code());
        QCOMPARE(limited.serviceText(), fault.serviceText());
        QVERIFY(limited.message().startsWith(fault.message()));
        QVERIFY(limited.message().endsWith(QStringLiteral("请求过于频繁，请 30 秒后再试")));
        QCOMPARE(limited.retryAfter(), std::optional(std::chrono::seconds(30)));
        // The fault passed in stays without a delay; only the returned one carries it.
        QVERIFY(!fault.retryAfter());
    }
};

POSTLOOM_TEST(RateLimitTest)
#include "RateLimitTest.moc"
