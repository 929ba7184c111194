#include "sdk/GlobalConfig.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/FileWatch.h"
#include "sdk/Helper/StringHelper.h"
#include "sdk/Helper/TimeHelper.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <thread>
#include <vector>

using namespace Harbek;
using namespace Harbek::Helper;

class HelpersTest final : public QObject
{
    Q_OBJECT
private slots:
    // The fallback text FB marks "no match", which keeps it distinct from a match that is empty.
    // Rows that expect FB cover a missing marker, markers in the wrong order and empty input.
    void getCenterValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("between") << "a[x]b"
                                 << "["
                                 << "]"
                                 << "x";
        QTest::newRow("first pair wins") << "[1][2]"
                                         << "["
                                         << "]"
                                         << "1";
        // An empty span still counts as found: the result is the empty string, not FB.
        QTest::newRow("empty value") << "a[]b"
                                     << "["
                                     << "]"
                                     << "";
        QTest::newRow("no start") << "abc]"
                                  << "["
                                  << "]"
                                  << "FB";
        // The end marker only counts after the start marker. Here ] sits at index 0 and [ at index
        // 2, with no ] behind it, so the fallback is returned.
        QTest::newRow("no end after start") << "]a[bc"
                                            << "["
                                            << "]"
                                            << "FB";
        QTest::newRow("empty text") << ""
                                    << "["
                                    << "]"
                                    << "FB";
        // The value starts after the whole start marker: that marker fills indexes 0 to 4, v is at
        // 5, and the end marker begins at 6.
        QTest::newRow("multi-char markers") << "<<k>>v<</k>>"
                                            << "<<k>>"
                                            << "<</k>>"
                                            << "v";
        QTest::newRow("line breaks kept") << "<a>x\ny\r\n</a>"
                                          << "<a>"
                                          << "</a>"
                                          << "x\ny\r\n";
    }
    void getCenterValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        // The fallback passed here has to stay the same text as the FB in the data rows.
        QCOMPARE(StringHelper::GetCenterValue(text, start, end, QStringLiteral("FB")), expected);
    }

    // Input that is not a whole number within int range gives 0 instead of an error, so a caller
    // cannot tell a real 0 from a failed conversion.
    void toInt_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("digits") << QVariant(QStringLiteral("120")) << 120;
        QTest::newRow("negative") << QVariant(QStringLiteral("-5")) << -5;
        QTest::newRow("empty") << QVariant(QString()) << 0;
        QTest::newRow("letters") << QVariant(QStringLiteral("abc")) << 0;
        // The whole text must be numeric; leading digits are not salvaged, so this gives 0 and not
        // 12.
        QTest::newRow("trailing junk") << QVariant(QStringLiteral("12abc")) << 0;
        // The text is a valid number but lies above the int maximum of 2147483647.
        QTest::newRow("too large") << QVariant(QStringLiteral("99999999999")) << 0;
        QTest::newRow("absent") << QVariant() << 0;
        QTest::newRow("int64 id") << QVariant(qlonglong(42)) << 42;
        QTest::newRow("int64 too large") << QVariant(qlonglong(1) << 40) << 0;
    }
    void toInt()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QCOMPARE(ConvertHelper::ToInt(value), expected);
    }

    // The second argument is the result for unrecognised text. The first two calls pass the
    // opposite of what they expect, so only real parsing can satisfy them. Lower-case "true" with
    // fallback false gives false, which shows that matching is case-sensitive.
    void toBool()
    {
        QCOMPARE(ConvertHelper::ToBool(QStringLiteral("True"), false), true);
        QCOMPARE(ConvertHelper::ToBool(QStringLiteral("False"), true), false);
        QCOMPARE(ConvertHelper::ToBool(QStringLiteral("true"), false), false);
        QCOMPARE(ConvertHelper::ToBool(QStringLiteral("1"), true), true);
        QCOMPARE(ConvertHelper::ToBool(QString(), false), false);
    }

    void unixTime()
    {
        // Clock readings on both sides bracket the value, so a second ticking over during the test
        // does no harm. A result in milliseconds would overshoot the upper bound.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        bool ok = false;
        const qint64 value = TimeHelper::UnixTime().toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY(value >= before && value <= QDateTime::currentSecsSinceEpoch());
    }

    void cancellationScopeIsPerThreadAndNests()
    {
        // With no scope open, the thread's current token has no stop state behind it.
        QVERIFY(!Cancellation::current().stop_possible());
        std::stop_source outer;
        {
            Cancellation::Scope scope(outer.get_token());
            std::stop_source inner;
            {
                // The innermost scope decides: stopRequested now follows inner, although outer has
                // not been stopped.
                Cancellation::Scope nested(inner.get_token());
                inner.request_stop();
                QVERIFY(Cancellation::stopRequested());
                // Starts as true so that the check below passes only if the other thread really
                // stored false. The join makes reading it afterwards well defined.
                bool otherThreadSees = true;
                std::thread([&] { otherThreadSees = Cancellation::stopRequested(); }).join();
                QVERIFY(!otherThreadSees);
            }
            // Leaving the nested scope brings the outer token back, so the stop already requested
            // on inner no longer shows.
            QVERIFY(!Cancellation::stopRequested());
            outer.request_stop();
            QVERIFY(Cancellation::stopRequested());
        }
        QVERIFY(!Cancellation::current().stop_possible());
    }

    // A failure line reaches the day file at once and takes the lines before it along; other
    // lines reach it within a second, or at once on Flush.
    void logFileFlushesFailuresAtOnceAndTheRestWithinASecond()
    {
        TempDataFolder folder(false);
        // Reopens the file on each call to see what has reached it by then. A file that cannot be
        // opened reads as empty text.
        auto dayFile = [&] {
            QFile file(folder.path() + QStringLiteral("/logs/postloom-")
                + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString failure = QStringLiteral("测试失败标签");
        Log::ReLog::FlushAt(failure);
        // This label was not given to FlushAt, so the line may wait until the failure line carries
        // it along.
        Log::ReLog::Put(QStringLiteral("失败前的普通行"), QStringLiteral("测试"));
        Log::ReLog::Put(QStringLiteral("失败行"), failure);
        QVERIFY(dayFile().contains(QStringLiteral("失败前的普通行")));
        QVERIFY(dayFile().contains(QStringLiteral("[测试失败标签] 失败行")));

        Log::ReLog::Put(QStringLiteral("稍后写入的行"), QStringLiteral("测试"));
        // Polls with no Flush call; 2500 ms leaves a margin over the one-second promise.
        QTRY_VERIFY_WITH_TIMEOUT(dayFile().contains(QStringLiteral("稍后写入的行")), 2500);

        Log::ReLog::Put(QStringLiteral("任务结束时的行"), QStringLiteral("测试"));
        Log::ReLog::Flush();
        QVERIFY(dayFile().contains(QStringLiteral("任务结束时的行")));
        const QStringList lines = dayFile().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // each line once, whole
    }

    void fileWatchSeesChangesAtMostOncePerInterval()
    {
        TempDataFolder folder(false);
        const QString path = folder.file(QStringLiteral("watched.txt"));
        // QVERIFY returns only from this lambda. The QFile closes at its end, so the bytes are
        // written before the next check.
        auto write = [&](const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        // Within an hour's interval the file is not looked at again, whatever happens to it.
        FileWatch slow(path, std::chrono::hours(1));
        slow.record();
        QVERIFY(!slow.changed()); // looked at just now by record()
        write("一");
        QVERIFY(!slow.changed()); // within the interval the file is not looked at
        // With no interval every call looks, as a watch does once its interval has passed.
        FileWatch watch(path, std::chrono::milliseconds(0));
        // Removes what the slow part wrote, so that record() takes a missing file as its baseline.
        QVERIFY(QFile::remove(path));
        watch.record();
        write("一");
        QVERIFY(watch.changed()); // it appeared
        watch.record();
        QVERIFY(!watch.changed()); // looked at: unchanged
        // Three characters instead of one change the size, so the check does not depend on time
        // stamp resolution.
        write("一二三");
        QVERIFY(watch.changed()); // another size
        watch.record();
        QVERIFY(QFile::remove(path));
        QVERIFY(watch.changed()); // gone
    }

    void logWritesTheDayFileAndSignalsFromAnyThread()
    {
        TempDataFolder folder(false);
        // Views receive lines queued, on their own thread, as the log pane does.
        QObject view;
        // A plain int is enough because the queued slot runs on the thread that owns view, not on
        // the writer threads.
        int received = 0;
        connect(
            Log::ReLog::instance(), &Log::ReLog::lineAdded, &view, [&] { ++received; }, Qt::QueuedConnection);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 50; ++i)
                    Log::ReLog::Put(QStringLiteral("第%1行").arg(i), QStringLiteral("线程%1").arg(t));
            });
        for (auto &th : threads)
            th.join();
        // The queued calls need a running event loop, which this wait provides; 4 threads times 50
        // lines make 200.
        QTRY_COMPARE(received, 200);
        // Closed before reading, since the count below needs every line on disk.
        Log::ReLog::CloseFile();
        QFile file(folder.path() + QStringLiteral("/logs/postloom-")
            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 200);
        // Whole lines only: time stamp, label, text.
        static const QRegularExpression shape(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[线程\\d\\] 第\\d+行$"));
        for (const QString &line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }
};

POSTLOOM_TEST(HelpersTest)
#include "HelpersTest.moc"
