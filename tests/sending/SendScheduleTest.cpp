// The order of a send job, which the job walks to send and the command line's plan walks to
// print.

#include "sending/SendSchedule.h"
#include "support/TestRegistry.h"

#include <QTest>

class SendScheduleTest final : public QObject
{
    Q_OBJECT

    // The walk as text: "P u/a" for a post, "w" for a wait after a post (PostWait), "A" after an
    // account (AccountWait), "r" for a rotating wait.
    static QString walk(qsizetype users, qsizetype articles, bool full)
    {
        QStringList steps;
        SendSchedule::walk(users, articles, full, [&steps](const SendSchedule::Step &step) {
            switch (step.kind) {
            case SendSchedule::Step::Post:
                steps << QStringLiteral("P%1/%2").arg(step.user).arg(step.article);
                break;
            case SendSchedule::Step::PostWait:
                steps << QStringLiteral("w");
                break;
            case SendSchedule::Step::AccountWait:
                steps << QStringLiteral("A");
                break;
            case SendSchedule::Step::RotatingWait:
                steps << QStringLiteral("r");
                break;
            }
        });
        return steps.join(QLatin1Char(' '));
    }

private slots:
    void order_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("articles");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("posts");
        QTest::newRow("rotating, fewer accounts")
            << 2 << 5 << false << QStringLiteral("P0/0 r P1/1 r P0/2 r P1/3 r P0/4 r") << 5;
        QTest::newRow("rotating, more accounts") << 3 << 2 << false << QStringLiteral("P0/0 r P1/1 r") << 2;
        QTest::newRow("rotating, no account") << 0 << 3 << false << QString() << 0;
        QTest::newRow("full") << 2 << 2 << true << QStringLiteral("P0/0 w P0/1 w A P1/0 w P1/1 w A") << 4;
        // The engine has always waited once per account even with no article to send.
        QTest::newRow("full, no article") << 2 << 0 << true << QStringLiteral("A A") << 0;
        QTest::newRow("full, no account") << 0 << 2 << true << QString() << 0;
    }

    void order()
    {
        QFETCH(int, users);
        QFETCH(int, articles);
        QFETCH(bool, full);
        QFETCH(QString, steps);
        QFETCH(int, posts);
        QCOMPARE(walk(users, articles, full), steps);
        QCOMPARE(SendSchedule::postCount(users, articles, full), qsizetype(posts));
    }

    // An exception from a step ends the walk there (a stop of the job).
    void throwingStepEndsTheWalk()
    {
        int seen = 0;
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, SendSchedule::walk(3, 3, true, [&seen](const SendSchedule::Step &) {
                if (++seen == 4)
                    throw std::runtime_error("stopped");
            }));
        QCOMPARE(seen, 4);
    }
};

POSTLOOM_TEST(SendScheduleTest)
#include "SendScheduleTest.moc"
