// The log pane: long lines never scroll it sideways, whether they were logged before the
// pane existed or arrive while it is shown; lines are followed while at the bottom.

#include "app/LogPane.h"
#include "sdk/Log/ReLog.h"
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
};

POSTLOOM_TEST(LogPaneTest)
#include "LogPaneTest.moc"
