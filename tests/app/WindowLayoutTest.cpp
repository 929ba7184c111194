// The main window's size and columns: it opens wide enough for every page's controls, the
// long columns (an address) take the room while a time is never cut, and the operator's
// window size and column widths come back at the next start.

#include "accounts/UserControl_Users.h"
#include "app/Form1.h"
#include "articles/UserControl_Article.h"
#include "jobs/UserControl_Jobs.h"
#include "keywords/UrlListModel.h"
#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QHeaderView>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

// The window's layout as the operator leaves it (QSettings, per user).
void forgetLayout()
{
    QSettings(QStringLiteral("postloom"), QStringLiteral("window")).clear();
}

// The commands of `page`'s tool bars that are not in view in `window` (behind the tool
// bar's overflow button, or past the window's edge).
QStringList hiddenCommands(const QWidget *page, const QWidget *window)
{
    QStringList hidden;
    for (const QToolBar *bar : page->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QWidget *w = bar->widgetForAction(action);
            const bool inView
                = w && w->isVisible() && window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
            if (!inView)
                hidden << (action->text().isEmpty() && w ? w->objectName() : action->text());
        }
    }
    return hidden;
}

Harbek::ConfigFrm::ListView *listOf(QWidget *page)
{
    return page->findChild<Harbek::ConfigFrm::ListView *>(QStringLiteral("listView1"));
}

} // namespace

class WindowLayoutTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Harbek::ConfigFrm::Dialogs::setNonInteractive(true); }
    void init() { forgetLayout(); }
    void cleanup() { forgetLayout(); }

    // At the size it opens at, no page hides a command behind its tool bar's overflow
    // button (the accounts page's search box was one).
    void theDefaultSizeShowsEveryPagesControls_data()
    {
        QTest::addColumn<QSize>("screen"); // less its panels
        QTest::newRow("1366x768") << QSize(1366, 768 - 32);
        QTest::newRow("1920x1080") << QSize(1920, 1080 - 32);
    }
    void theDefaultSizeShowsEveryPagesControls()
    {
        QFETCH(QSize, screen);
        TempDataFolder folder;
        Form1 window;
        const QSize size = window.defaultSize(screen);
        QVERIFY(size.width() <= screen.width() && size.height() <= screen.height());
        window.resize(size);
        window.show();
        QTRY_VERIFY(window.startedUp());
        for (int tab = 0; tab < window.tabControl1->count(); ++tab) {
            window.tabControl1->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QStringList hidden = hiddenCommands(window.tabControl1->widget(tab), &window);
            QVERIFY2(hidden.isEmpty(),
                qPrintable(QStringLiteral("%1 at %2x%3: %4")
                               .arg(window.tabControl1->tabText(tab))
                               .arg(size.width())
                               .arg(size.height())
                               .arg(hidden.join(QStringLiteral(", ")))));
        }
    }

    // The published URLs and the job's posts: the address column takes what the window
    // has, the time is shown whole, and the last column no longer stretches.
    void theAddressTakesTheRoomAndTheTimeIsWhole_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("url");
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("shown"); // a time as the page shows it
        QTest::newRow("published URLs") << 2 << int(UrlListModel::Url) << int(UrlListModel::Time)
                                        << QStringLiteral("2026-01-05T12:34:56+08:00");
        QTest::newRow("send job") << 4 << 5 << 7 << QStringLiteral("2026-01-05 12:34:56");
    }
    void theAddressTakesTheRoomAndTheTimeIsWhole()
    {
        QFETCH(int, tab);
        QFETCH(int, url);
        QFETCH(int, time);
        QFETCH(QString, shown);
        TempDataFolder folder;
        Form1 window;
        window.resize(window.defaultSize(QSize(1366, 768 - 32)));
        window.show();
        QTRY_VERIFY(window.startedUp());
        window.tabControl1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        Harbek::ConfigFrm::ListView *list = listOf(window.tabControl1->widget(tab));
        QVERIFY(list);
        const QHeaderView *header = list->horizontalHeader();
        const int last = header->count() - 1;
        QVERIFY(!header->stretchLastSection());
        QCOMPARE(header->sectionResizeMode(url), QHeaderView::Stretch);
        // Every column in view, the address the widest.
        QCOMPARE(header->length(), list->viewport()->width());
        for (int c = 0; c < header->count(); ++c)
            if (c != url)
                QVERIFY2(header->sectionSize(url) > header->sectionSize(c), qPrintable(QString::number(c)));
        QVERIFY(header->sectionSize(url) >= list->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('x'))));
        // The time's text and the time's title fit their column.
        QVERIFY2(header->sectionSize(time) > list->fontMetrics().horizontalAdvance(shown) + 4,
            qPrintable(QStringLiteral("%1 for %2").arg(header->sectionSize(time)).arg(shown)));
        QVERIFY(header->sectionSize(last) < header->sectionSize(url));
    }

    // The window's size and the widths the operator gave the columns come back at the next
    // start; the stretching column follows the window, and widths kept for a list of
    // another length are left alone.
    void theSizeAndColumnWidthsAreKept()
    {
        TempDataFolder folder;
        const QSize size(1111, 654);
        {
            Form1 window;
            window.show();
            QTRY_VERIFY(window.startedUp());
            window.resize(size);
            listOf(window.userControl_Users1)->setColumnWidth(1, 233);
            listOf(window.userControl_Urls1)->setColumnWidth(UrlListModel::Title, 321);
            listOf(window.userControl_Jobs1)->setColumnWidth(0, 77);
            QVERIFY(window.close());
        }
        // A list whose columns changed since: its kept widths no longer apply.
        QSettings(QStringLiteral("postloom"), QStringLiteral("window"))
            .setValue(QStringLiteral("columns/UserControl_Article"), QVariantList { 500, 500 });
        Form1 again;
        again.show();
        QTRY_VERIFY(again.startedUp());
        QCOMPARE(again.size(), size);
        QCOMPARE(listOf(again.userControl_Users1)->columnWidth(1), 233);
        QCOMPARE(listOf(again.userControl_Urls1)->columnWidth(UrlListModel::Title), 321);
        QCOMPARE(listOf(again.userControl_Jobs1)->columnWidth(0), 77);
        QVERIFY(listOf(again.userControl_Article1)->columnWidth(0) != 500);
        QCOMPARE(listOf(again.userControl_Urls1)->horizontalHeader()->sectionResizeMode(UrlListModel::Url),
            QHeaderView::Stretch);
    }
};

POSTLOOM_TEST(WindowLayoutTest)
#include "WindowLayoutTest.moc"
