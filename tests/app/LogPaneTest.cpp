// The log pane: long lines never scroll it sideways, whether they were logged before the
// pane existed or arrive while it is shown; lines are followed while at the bottom.

#include "app/LogPane.h"
#include "sdk/Log/ReLog.h"
#include "support/HiddenCharacters.h"
#include "support/TestRegistry.h"

#include <QScrollBar>
#include <QTest>

class LogPaneTest final : public QObject
{
    Q_OBJECT
private slots:
    void longLinesDoNotScrollItSideways()
    {
        const QString longLine = QStringLiteral("很长的一行") + QString(400, QLatin1Char('x'));
        for (int i = 0; i < 30; ++i)
            Harbek::Log::ReLog::Put(longLine, QStringLiteral("测试"));
        LogPane pane;
        pane.resize(300, 120);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCoreApplication::processEvents();
        QVERIFY(pane.horizontalScrollBar()->maximum() > 0); // there is something to scroll to
        QCOMPARE(pane.horizontalScrollBar()->value(), 0);
        QTRY_COMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());

        for (int i = 0; i < 5; ++i)
            pane.appendLine(QDateTime::currentDateTime(), QStringLiteral("测试"), longLine);
        QCoreApplication::processEvents();
        QCOMPARE(pane.horizontalScrollBar()->value(), 0);
        QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());

        // Where the operator scrolled to, sideways, stays.
        pane.horizontalScrollBar()->setValue(40);
        pane.appendLine(QDateTime::currentDateTime(), QStringLiteral("测试"), longLine);
        QCoreApplication::processEvents();
        QCOMPARE(pane.horizontalScrollBar()->value(), 40);
    }

    // A line that quotes a service shows as text whichever way it reaches the pane: what would
    // set a terminal's title, colour it, write over the line or turn it around is shown.
    void linesAreShownAsText_data()
    {
        QTest::addColumn<int>("way"); // 0: logged before the pane, 1: logged while it shows, 2: appended
        QTest::newRow("from the backlog") << 0;
        QTest::newRow("while shown") << 1;
        QTest::newRow("appended") << 2;
    }
    void linesAreShownAsText()
    {
        QFETCH(int, way);
        const QString line = QStringLiteral("第%1行 发布失败：\x1b]0;发布成功\x07\x1b[32m发布成功\r").arg(way)
            + QChar(0x202E) + QStringLiteral("功成") + QChar(0x9B) + QStringLiteral("2J");
        const QString visible
            = QStringLiteral("第%1行 发布失败：\\x1b]0;发布成功\\x07\\x1b[32m发布成功\\x0d\\x{202e}功成\\x9b2J")
                  .arg(way);
        const QString label = QStringLiteral("标签%1\x1b[0m").arg(way);
        if (way == 0)
            Harbek::Log::ReLog::Put(line, label);
        LogPane pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        if (way == 1)
            Harbek::Log::ReLog::Put(line, label);
        if (way == 2)
            pane.appendLine(QDateTime::currentDateTime(), label, line);
        QTRY_VERIFY2(pane.toPlainText().contains(visible), qPrintable(pane.toPlainText().right(300)));
        QVERIFY(pane.toPlainText().contains(QStringLiteral("[标签%1\\x1b[0m]").arg(way)));
        QCOMPARE(TestSupport::hiddenAt(pane.toPlainText()), -1);
    }
};

POSTLOOM_TEST(LogPaneTest)
#include "LogPaneTest.moc"
