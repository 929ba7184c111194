// The 计划任务 page: a campaign made in the editor (its plan shown before it is saved, its rules
// as entered, refused while the window is backwards), the list's figures, pause / resume / a
// stop that asks first, and the picture of the selected campaign's days.

#include "campaigns/CampaignChart.h"
#include "campaigns/FormCampaignEdit.h"
#include "campaigns/UserControl_Campaigns.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/CampaignStore.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

// Two account groups (three accounts in the first), one article group with four articles.
struct Groups
{
    qint64 users = 0;
    qint64 others = 0;
    qint64 articles = 0;

    Groups()
    {
        // The groups come first because the accounts and articles below are stored with their ids.
        users = SqlHelper::addGroup(QStringLiteral("白天账号"), GlobalConfig::gtype::Users);
        // Stays without accounts. It gives the editor a second group to leave unticked, so a saved
        // campaign that took every group would be noticed.
        others = SqlHelper::addGroup(QStringLiteral("备用账号"), GlobalConfig::gtype::Users);
        articles = SqlHelper::addGroup(QStringLiteral("白天文章"), GlobalConfig::gtype::Articles);
        // All three accounts are of the one type "ghost", so a daily limit per type applies to
        // them together.
        for (int i = 1; i <= 3; ++i)
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
                { QStringLiteral("作者%1").arg(i), SqlHelper::sealPassword(QStringLiteral("pw")), users,
                    QStringLiteral("ghost") });
        for (int i = 1; i <= 4; ++i)
            SqlHelper::addArticle(QStringLiteral("文章%1").arg(i), QStringLiteral("<p>%1</p>").arg(i), QString(),
                QString::number(articles));
    }
};

void fill(FormCampaignEdit *d, const Groups &g, const QTime &start, const QTime &end)
{
    d->textBox_Name->setText(QStringLiteral("白天计划"));
    for (int i = 0; i < d->listBox_UserGroups->count(); ++i) {
        QListWidgetItem *item = d->listBox_UserGroups->item(i);
        // Sets every item, ticked or not, so the result does not depend on what the editor ticks
        // by default. The group's id is kept in the item's user data.
        item->setCheckState(item->data(Qt::UserRole).toLongLong() == g.users ? Qt::Checked : Qt::Unchecked);
    }
    d->comboBox_ArticleGroup->setCurrentIndex(d->comboBox_ArticleGroup->findData(g.articles));
    // These limits give the plan checked later: 4 articles at one post each make 4 posts. Three
    // accounts at one a day could send 3 a day, but the type's limit of 2 is lower, so the plan
    // takes 2 days.
    d->spin_PerArticle->setValue(1);
    d->spin_PerAccountDay->setValue(1);
    d->spin_PerTypeDay->setValue(2);
    d->time_WindowStart->setTime(start);
    d->time_WindowEnd->setTime(end);
    d->spin_Spacing->setValue(90);
    d->spin_Spread->setValue(20);
    // Tomorrow on: nothing is due while the test runs, so the page's runner only waits.
    d->date_Start->setDate(QDate::currentDate().addDays(1));
    // A named zone, so that the window's hours do not depend on the zone of the machine running
    // the test.
    d->comboBox_TimeZone->setCurrentIndex(d->comboBox_TimeZone->findData(QStringLiteral("Asia/Shanghai")));
}

} // namespace

// Each test fills its own TempDataFolder and drives the page through its menu actions. Results are
// compared with CampaignStore and Ledger, not only with what the page shows.
class CampaignsPageTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void newCampaignFromTheEditor()
    {
        TempDataFolder folder;
        const Groups groups;
        UserControl_Campaigns page;
        page.GetRun();
        QCOMPARE(page.listView1->rows()->rows().size(), 0);
        QString plan;
        bool refusedBackwards = false;
        // Registered before the action is triggered, because trigger() does not return until the
        // editor closes. The lambda only notes what it saw; a failed check inside it would leave
        // the lambda but not the test.
        whenModalShown<FormCampaignEdit>([&](FormCampaignEdit *d) {
            fill(d, groups, QTime(22, 0), QTime(9, 0));
            d->findChild<QPushButton *>(QStringLiteral("button_Save"))->click();
            // Refused means both: a message was shown and the editor is still open, so that the
            // entries can be corrected.
            refusedBackwards = d->isVisible() && !Dialogs::shown().isEmpty();
            d->time_WindowStart->setTime(QTime(9, 0));
            d->time_WindowEnd->setTime(QTime(22, 30));
            // The plan is read before the second save, as that save closes the editor.
            d->findChild<QPushButton *>(QStringLiteral("button_Preview"))->click();
            plan = d->label_Plan->text();
            d->findChild<QPushButton *>(QStringLiteral("button_Save"))->click();
        });
        page.新建ToolStripMenuItem->trigger();
        QVERIFY2(refusedBackwards, "a window that ends before it starts was saved");
        QVERIFY2(plan.contains(QStringLiteral("计划发布 4 篇，分 2 天")), qPrintable(plan)); // two a day (the site's)

        const std::optional<CampaignStore::Campaign> c = CampaignStore::byName(QStringLiteral("白天计划"));
        QVERIFY(c);
        QCOMPARE(c->rules.userGroups, QList<qint64> { groups.users });
        QCOMPARE(c->rules.articleGroup, groups.articles);
        QCOMPARE(c->rules.perTypeDay, 2);
        // The window is kept in minutes since midnight: 9:00 is 540 and 22:30 is 1350.
        QCOMPARE(c->rules.windowStart, 9 * 60);
        QCOMPARE(c->rules.windowEnd, 22 * 60 + 30);
        QCOMPARE(c->rules.spacingMinutes, 90);
        QCOMPARE(c->rules.spreadPercent, 20);
        QCOMPARE(c->rules.timeZone, QStringLiteral("Asia/Shanghai"));
        // The posts are already in the ledger once the campaign is saved: one for each of the 4
        // articles.
        QCOMPARE(Ledger::job(c->jobId)->planned, 4);

        const auto &rows = page.listView1->rows()->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][UserControl_Campaigns::State].text, QStringLiteral("进行中"));
        QCOMPARE(rows[0][UserControl_Campaigns::Accounts].text, QStringLiteral("3"));
        QCOMPARE(rows[0][UserControl_Campaigns::Planned].text, QStringLiteral("4"));
        // Parsed without a zone, so the text is compared just as the operator reads it. The first
        // post is due exactly when the window opens; the 20 percent spread does not move it.
        const QDateTime next
            = QDateTime::fromString(rows[0][UserControl_Campaigns::NextDue].text, QStringLiteral("yyyy-MM-dd HH:mm"));
        QCOMPARE(next.time(), QTime(9, 0)); // tomorrow's window opens, in the campaign's own zone
        QVERIFY(page.runnerRunning());

        // The picture: two posts on each of the next two days, none sent.
        page.listView1->setCurrentIndex(page.listView1->rows()->index(0, 0));
        const QDate today = page.chart->today();
        QVERIFY(today.isValid());
        QCOMPARE(page.chart->plannedOn(today.addDays(1)), 2);
        QCOMPARE(page.chart->plannedOn(today.addDays(2)), 2);
        QCOMPARE(page.chart->sentOn(today), 0);
    }

    void pauseResumeAndAStopThatAsks()
    {
        TempDataFolder folder;
        const Groups groups;
        CampaignStore::Rules rules;
        rules.userGroups = { groups.users };
        rules.articleGroup = groups.articles;
        // Starting tomorrow keeps posts from falling due during the test, although the runner is
        // active. The rules not set here keep their defaults.
        rules.start = QDate::currentDate().addDays(1);
        const qint64 id = CampaignStore::add(QStringLiteral("暂停"), rules);
        UserControl_Campaigns page;
        page.GetRun();
        page.listView1->setCurrentIndex(page.listView1->rows()->index(0, 0));
        // Reads the campaign from the store at each call, so every check sees what was saved and
        // not an earlier copy.
        const auto state = [&] { return CampaignStore::byId(id)->state; };

        page.暂停ToolStripMenuItem->trigger();
        QCOMPARE(state(), CampaignStore::State::Paused);
        QCOMPARE(page.listView1->rows()->rows()[0][UserControl_Campaigns::State].text, QStringLiteral("已暂停"));
        page.继续ToolStripMenuItem->trigger();
        QCOMPARE(state(), CampaignStore::State::Active);
        QVERIFY(page.runnerRunning());

        // The answer is queued before the command that asks. No must leave the campaign active;
        // only the Yes below stops it.
        Dialogs::setNextAnswer(QMessageBox::No);
        page.停止ToolStripMenuItem->trigger();
        QCOMPARE(state(), CampaignStore::State::Active);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Question);
        Dialogs::setNextAnswer(QMessageBox::Yes);
        page.停止ToolStripMenuItem->trigger();
        QCOMPARE(state(), CampaignStore::State::Stopped);
        // Stopping also takes the posts not yet sent out of the plan, so none are left to fall
        // due.
        QCOMPARE(Ledger::job(CampaignStore::byId(id)->jobId)->planned, 0);
        page.继续ToolStripMenuItem->trigger(); // a stopped campaign stays stopped
        QCOMPARE(state(), CampaignStore::State::Stopped);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
    }

    void chartScalesToTheBusiestDay()
    {
        CampaignChart chart;
        chart.resize(420, 140);
        const QDate today(2027, 3, 28);
        // The first list holds the planned posts, the second the sent ones. The picture reaches 14
        // days to each side, so both 99s lie one day outside it. If they counted, the 6 would fill
        // only 6/99 of the height.
        chart.setDays(today, { { today, 3 }, { today.addDays(14), 6 }, { today.addDays(15), 99 } },
            { { today.addDays(-14), 2 }, { today.addDays(-15), 99 } });
        const QImage image = chart.grab().toImage();
        // The busiest day in view is the scale: the 6 reaches the top of the plot, the days
        // outside the picture (99) do not count.
        const int line = chart.fontMetrics().height();
        // These lines repeat the chart's own geometry and have to change together with its
        // painting. With a line height of 15, for example, the plot runs from row 23 to row 118.
        const int plotTop = line + 8;
        const int plotBottom = plotTop + (chart.height() - 2 * line - 14) - 1;
        // 29 places: 14 days before, today at place 14, and 14 days after. At a width of 420 a
        // slot is about 14.07 pixels, so today's bar starts at x = 202 and the last day's at x =
        // 399.
        const double slot = double(chart.width() - 12) / 29;
        const auto leftOf = [&](int place) { return 6 + int(place * slot); }; // a bar's left edge
        const QColor planned = chart.palette().color(QPalette::Highlight);
        // Place 28 is the day with 6 planned posts. The row just below the plot's top is already
        // coloured only if that bar has the full height.
        QCOMPARE(image.pixelColor(leftOf(28), plotTop + 1), planned);
        QVERIFY(image.pixelColor(leftOf(14), plotTop + 1) != planned); // 3 of 6: half as high
        QCOMPARE(image.pixelColor(leftOf(14), plotBottom - 2), planned);
        // The sent posts are filled: the first day's two, a third of the height.
        const QRgb sent = planned.darker(140).rgb();
        // One pixel in from the left edge, to test the inside of the bar. 2 sent of a scale of 6
        // fill the lowest third, so the colour is found near the bottom and not near the top.
        QCOMPARE(image.pixel(leftOf(0) + 1, plotBottom - 1), sent);
        QVERIFY(image.pixel(leftOf(0) + 1, plotTop + 1) != sent);
    }
};

POSTLOOM_TEST(CampaignsPageTest)
#include "CampaignsPageTest.moc"
