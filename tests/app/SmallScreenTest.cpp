#include "accounts/FormSiteConfig.h"
#include "accounts/FormUserEdit.h"
#include "accounts/UserControl_Users.h"
#include "app/Form1.h"
#include "articles/FormArticleEdit.h"
#include "articles/FormSelectArticle.h"
#include "groups/FormGroup.h"
#include "keywords/FormWordEdit.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/ConfigFrm/FrmSelectComBox.h"
#include "sdk/ConfigFrm/FrmSynonyms.h"
#include "sdk/ConfigFrm/FrmVerCode.h"
#include "sdk/ConfigFrm/ListView.h"
#include "settings/dialog/FormConfig.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QDockWidget>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <memory>

// The window and the dialogs on small screens, by widget geometry: 1024 by 600 at scale 1,
// and 1366 by 768 at QT_SCALE_FACTOR=2, which lays out exactly like 683 by 384 at scale 1
// (the scale multiplies fonts and sizes alike).
namespace {

// What a window manager's frame takes of the height at most (caption bar and borders).
constexpr int kFrame = 32;

QString describe(const QWidget *w)
{
    QString text = w->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text += QStringLiteral(" “") + button->text() + QStringLiteral("”");
    return text;
}

// Fully in view: inside the window and not cut by a scroll area or a splitter.
bool inView(const QWidget *w, const QWidget *window)
{
    if (!w->isVisibleTo(window))
        return false;
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    return window->rect().contains(inWindow) && w->visibleRegion().boundingRect() == w->rect();
}

} // namespace

class SmallScreenTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Harbek::ConfigFrm::Dialogs::setNonInteractive(true); }

    void screens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x600 at scale 1") << QSize(1024, 600);
        QTest::newRow("1366x768 at scale 2") << QSize(683, 384);
    }

    void everyMainButtonOfEachPageIsInView_data() { screens_data(); }
    void everyMainButtonOfEachPageIsInView()
    {
        QFETCH(QSize, screen);
        TempDataFolder folder;
        Form1 window;
        window.resize(screen - QSize(0, kFrame));
        window.show();
        QTRY_VERIFY(window.startedUp());
        for (int tab = 0; tab < window.tabControl1->count(); ++tab) {
            window.tabControl1->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            QWidget *page = window.tabControl1->widget(tab);
            for (const QToolBar *bar : page->findChildren<QToolBar *>()) {
                for (QAction *action : bar->actions()) {
                    if (action->isSeparator() || !action->isVisible())
                        continue;
                    const QWidget *w = bar->widgetForAction(action);
                    QVERIFY2(w && inView(w, &window),
                        qPrintable(window.tabControl1->tabText(tab) + QStringLiteral(": ") + action->text()));
                }
            }
            for (const QPushButton *button : page->findChildren<QPushButton *>()) {
                // A button shown only while its work runs (a check's cancel) is not one to reach now.
                if (!button->isVisibleTo(page))
                    continue;
                QVERIFY2(inView(button, &window),
                    qPrintable(window.tabControl1->tabText(tab) + QStringLiteral(": ") + describe(button)
                        + QStringLiteral(" at %1,%2 %3x%4 in a window of %5x%6, %7 of it in view")
                              .arg(button->mapTo(&window, QPoint(0, 0)).x())
                              .arg(button->mapTo(&window, QPoint(0, 0)).y())
                              .arg(button->width())
                              .arg(button->height())
                              .arg(window.width())
                              .arg(window.height())
                              .arg(button->visibleRegion().boundingRect().height())));
            }
            // The list shows a few rows, not one and a half.
            const auto *list = page->findChild<Harbek::ConfigFrm::ListView *>(QStringLiteral("listView1"));
            QVERIFY(list);
            const int rows = list->viewport()->height() / list->verticalHeader()->defaultSectionSize();
            QVERIFY2(rows >= 4, qPrintable(window.tabControl1->tabText(tab) + QStringLiteral(": %1 rows").arg(rows)));
        }
    }

    // The log pane's height is the operator's to change, and starts small enough to leave
    // the page its room.
    void theLogPaneIsResizable_data() { screens_data(); }
    void theLogPaneIsResizable()
    {
        QFETCH(QSize, screen);
        TempDataFolder folder;
        Form1 window;
        window.resize(screen - QSize(0, kFrame));
        window.show();
        QTRY_VERIFY(window.startedUp());
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("logDock"));
        QVERIFY(dock);
        QVERIFY2(dock->height() <= window.height() / 3, qPrintable(QString::number(dock->height())));
        const int before = dock->height();
        window.resizeDocks({ dock }, { before + 60 }, Qt::Vertical);
        QTRY_VERIFY2(dock->height() > before + 30, qPrintable(QString::number(dock->height())));
        window.resizeDocks({ dock }, { before - 20 }, Qt::Vertical);
        QTRY_VERIFY(dock->height() < before);
    }

    // Every dialog can be made small enough for the screen: its layout's minimum fits, the
    // rest scrolls.
    void everyDialogFits_data() { screens_data(); }
    void everyDialogFits()
    {
        QFETCH(QSize, screen);
        TempDataFolder folder;
        const QSize room = screen - QSize(0, kFrame);
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.emplace_back(new FormConfig);
        dialogs.emplace_back(new FormUserEdit);
        dialogs.emplace_back(new FormArticleEdit);
        dialogs.emplace_back(new FormSelectArticle);
        dialogs.emplace_back(new FormGroup(GlobalConfig::gtype::Users));
        dialogs.emplace_back(new FormWordEdit(FormWordEdit::GroupMap {}));
        dialogs.emplace_back(new FormSiteConfig(nullptr, QString()));
        dialogs.emplace_back(new Harbek::ConfigFrm::FrmVerCode);
        dialogs.emplace_back(new Harbek::ConfigFrm::FrmSynonyms);
        dialogs.emplace_back(
            new Harbek::ConfigFrm::FrmInputStr_More(QStringLiteral("标题"), QStringLiteral("说明"), QString()));
        dialogs.emplace_back(
            new Harbek::ConfigFrm::FrmSelectComBox(QStringLiteral("标题"), QStringLiteral("说明"), QString()));
        for (const auto &dialog : dialogs) {
            const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
            QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                qPrintable(QStringLiteral("%1 needs %2x%3")
                               .arg(QString::fromLatin1(dialog->metaObject()->className()))
                               .arg(least.width())
                               .arg(least.height())));
        }
    }
};

POSTLOOM_TEST(SmallScreenTest)
#include "SmallScreenTest.moc"
