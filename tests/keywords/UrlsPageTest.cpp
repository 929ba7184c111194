/*
 * Checks the page that lists published records: what its columns show, how the site type filter
 * and the search combine, how the header sorts and what a deletion removes. Each test works in a
 * temporary data folder and fills the urls table before building the page, mostly through addUrl;
 * one test lets a ledger job produce its record instead. GetRun loads the list, and later changes
 * go through the same widgets and actions a user would use. Results are read from the list's model
 * and, for deletions, also counted in the table, so a row that only vanished from view would be
 * noticed.
 */
#include "keywords/UrlListModel.h"
#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/ConfigFrm/SearchBox.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "support/ListReader.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

// The values are bound in the order title, address, site type key, time. The time is plain text,
// so tests may pass any wording, even a single digit.
void addUrl(const QString &title, const QString &url, const QString &type, const QString &time)
{
    SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertUrl, { title, url, type, time });
}

// Columns 0 to 4 are id, title, address, site type and time; the account and the job follow them.
QStringList column(const UserControl_Urls &page, int col)
{
    return ListReader::column(page.listView1->model(), col);
}

// Counts the stored records whatever the page's filter or search shows.
int countUrls()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM urls")).toInt();
}

// `count` records t0000 … in one transaction, of site type devto.
void addUrls(int count)
{
    // A single transaction spares a commit for each record, which matters with 2000 of them.
    SQLiteHelper::InTransaction(GlobalConfig::dbConn, [count] {
        // The number is padded to four digits, so 7 becomes t0007 and the order of the titles as
        // text matches the order of insertion.
        for (int i = 0; i < count; ++i)
            addUrl(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("https://d.example/%1").arg(i),
                QStringLiteral("devto"), QStringLiteral("2026-01-01"));
    });
}

} // namespace

class UrlsPageTest final : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so every page below is built after LoadRun.
    void initTestCase()
    {
        Dialogs::setNonInteractive(true);
        GlobalConfig::LoadRun();
    }
    void init() { Dialogs::clearShown(); }

    void emptyTableStillOffersEverySiteType()
    {
        TempDataFolder folder;
        UserControl_Urls page;
        page.GetRun();
        QCOMPARE(ListReader::rows(page.listView1->model()), 0);
        // The entry for all types at index 0 and fifteen more, offered although no record uses
        // them.
        QCOMPARE(page.ComboBox_WebType->count(), 16);
        QCOMPARE(page.ComboBox_WebType->itemText(0), UserControl_Urls::AllTypesText());
        QCOMPARE(page.ComboBox_WebType->itemText(1),
            GlobalConfig::MakeLabel(QStringLiteral("WordPress.com"), QStringLiteral("wordpress_com")));
        QCOMPARE(page.ComboBox_WebType->currentIndex(), -1);
    }

    void listsStoredValuesWithTheFallbackForUnknownKeys()
    {
        TempDataFolder folder;
        addUrl(QStringLiteral("标题<一>"), QStringLiteral("https://x.example/1"), QStringLiteral("cnblogs"),
            QStringLiteral("2026-12-20 09:05:01"));
        // No site type is known under this key, and the time has another format than the first
        // record: the row must be listed all the same.
        addUrl(QStringLiteral("旧站"), QStringLiteral("https://y.example/2"), QStringLiteral("gone_service"),
            QStringLiteral("20/12/2026 9:05"));
        UserControl_Urls page;
        page.GetRun();
        QCOMPARE(column(page, 1), (QStringList { "标题<一>", "旧站" }));
        QCOMPARE(column(page, 3), (QStringList { "博客园", UserControl_Urls::UnknownTypeText() }));
        QCOMPARE(ListReader::cell(page.listView1->model(), 0, 3, Qt::UserRole).toString(), QStringLiteral("cnblogs"));
        // A known type carries its key in the user role; an unknown one carries no value at all,
        // not even an empty text.
        QVERIFY(!ListReader::cell(page.listView1->model(), 1, 3, Qt::UserRole).isValid());
        QCOMPARE(column(page, 4), (QStringList { "2026-12-20 09:05:01", "20/12/2026 9:05" })); // exactly as stored

        page.ComboBox_WebType->setCurrentIndex(page.ComboBox_WebType->findText(
            GlobalConfig::MakeLabel(QStringLiteral("博客园"), QStringLiteral("cnblogs"))));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("标题<一>") });
        // A known type without records gives an empty list, while index 0 lifts the filter and
        // shows the unknown type again.
        page.ComboBox_WebType->setCurrentIndex(
            page.ComboBox_WebType->findText(GlobalConfig::MakeLabel(QStringLiteral("Qiita"), QStringLiteral("qiita"))));
        QCOMPARE(ListReader::rows(page.listView1->model()), 0);
        page.ComboBox_WebType->setCurrentIndex(0);
        QCOMPARE(ListReader::rows(page.listView1->model()), 2);
    }

    // A post a job recorded names its account and its job, after the columns of the list;
    // older records leave both blank. Deleting a record keeps the job's post row.
    void aJobsRecordNamesItsAccountAndJob()
    {
        TempDataFolder folder;
        // Written directly to the table, this record has neither an account nor a job.
        addUrl(QStringLiteral("旧记录"), QStringLiteral("https://old.example/1"), QStringLiteral("devto"),
            QStringLiteral("2025-01-01"));
        const qint64 userId = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { QStringLiteral("发布账号"), QString(), QVariant(), QStringLiteral("devto") })
                                  .toLongLong();
        // A job with a single post for the account just made. Its title is not passed to addUrl
        // anywhere, so the second row of the list can come only from the ledger calls below.
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"),
            { { userId, QStringLiteral("发布账号"), QStringLiteral("devto"), 1, QStringLiteral("新记录"),
                QString() } });
        Ledger::Post post = Ledger::posts(job).first();
        // The post goes through sending to sent as in a real run; the address of the published
        // page is known only at the second step.
        Ledger::markSending(post.id, post.title, QString());
        Ledger::markSent(post, QStringLiteral("https://dev.example/1"));

        UserControl_Urls page;
        page.GetRun();
        QAbstractItemModel *model = page.listView1->model();
        // The five columns of the list and the two added for jobs.
        QCOMPARE(model->columnCount(), 7);
        QCOMPARE(model->headerData(UrlListModel::Account, Qt::Horizontal).toString(), QStringLiteral("账号"));
        QCOMPARE(model->headerData(UrlListModel::Job, Qt::Horizontal).toString(), QStringLiteral("发送任务"));
        QCOMPARE(
            column(page, UrlListModel::Title), QStringList({ QStringLiteral("旧记录"), QStringLiteral("新记录") }));
        QCOMPARE(column(page, UrlListModel::Account), QStringList({ QString(), QStringLiteral("发布账号") }));
        QCOMPARE(column(page, UrlListModel::Job), QStringList({ QString(), QString::number(job) }));

        // An account deleted since keeps its id in the column.
        SQLiteHelper::ExecuteNonQuery(
            GlobalConfig::dbConn, QStringLiteral("DELETE FROM users WHERE userid = ?1"), { userId });
        // The account's name is looked up when the list is read, so after the deletion a reload
        // shows the id behind a hash sign, such as #1 for id 1.
        page.loadData();
        QCOMPARE(column(page, UrlListModel::Account).last(), QStringLiteral("#%1").arg(userId));

        // Row 1 is the job's record; the older one stays, which leaves a count of 1.
        page.listView1->selectRows({ 1 });
        page.删除记录ToolStripMenuItem->trigger();
        QCOMPARE(countUrls(), 1);
        QCOMPARE(Ledger::job(job)->sent, 1); // the ledger still says it was sent
    }

    void severalSelectedRecordsAreDeletedWithoutAQuestion()
    {
        TempDataFolder folder;
        for (int i = 0; i < 4; ++i)
            addUrl(QStringLiteral("t%1").arg(i), QStringLiteral("u%1").arg(i), QStringLiteral("devto"),
                QStringLiteral("2026-01-01 00:00:0%1").arg(i));
        UserControl_Urls page;
        page.GetRun();
        // The gap at row 1 shows that the rows are deleted one by one as selected, not as a span
        // from first to last: t1 remains.
        page.listView1->selectRows({ 0, 2, 3 });
        page.删除记录ToolStripMenuItem->trigger();
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("t1") });
        QCOMPARE(countUrls(), 1);

        // Without a selection the action shows one message and leaves the remaining record alone,
        // as the key press below still finds it.
        page.listView1->clearSelection();
        page.删除记录ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);

        // The Delete key does the same.
        page.listView1->selectRows({ 0 });
        // Sent to the list itself, which must handle the key without the menu being opened.
        QTest::keyClick(page.listView1, Qt::Key_Delete);
        QCOMPARE(countUrls(), 0);
        QCOMPARE(ListReader::rows(page.listView1->model()), 0);
    }

    // Rows past the first pages are read as they are reached; ranges of a selection far
    // apart are deleted together and nothing between them.
    void scatteredRangesOfALongListAreDeletedTogether()
    {
        TempDataFolder folder;
        addUrls(2000);
        UserControl_Urls page;
        // Watches the model while pages of rows are read and while the ranges are removed.
        QAbstractItemModelTester tester(
            page.listView1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.GetRun();
        QAbstractItemModel *model = page.listView1->model();
        QCOMPARE(ListReader::rows(model), 2000);
        // The last row is read before the one in the middle, so rows must be readable in any
        // order, not only by scrolling down.
        QCOMPARE(ListReader::cell(model, 1999, 1).toString(), QStringLiteral("t1999"));
        QCOMPARE(ListReader::cell(model, 700, 2).toString(), QStringLiteral("https://d.example/700"));
        QItemSelection selection;
        // Each range runs from the first column to the last, so its rows are selected whole. The
        // list covers the start, a single row, a long stretch and the very last row.
        for (const auto &[first, last] :
            { QPair { 0, 9 }, QPair { 500, 500 }, QPair { 1290, 1700 }, QPair { 1999, 1999 } })
            selection.select(model->index(first, 0), model->index(last, model->columnCount() - 1));
        page.listView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        page.删除记录ToolStripMenuItem->trigger();
        // The ranges hold 10, 1, 1700 - 1290 + 1 = 411 and 1 rows, 423 together, so 1577 records
        // remain.
        QCOMPARE(countUrls(), 2000 - 10 - 1 - 411 - 1);
        QCOMPARE(ListReader::rows(model), countUrls());
        const QStringList titles = column(page, 1);
        // From here on the rows on both sides of each gap are checked, since a range off by one at
        // each end could still give the right count.
        QCOMPARE(titles.first(), QStringLiteral("t0010"));
        QVERIFY(!titles.contains(QStringLiteral("t0500")));
        QVERIFY(titles.contains(QStringLiteral("t0499")) && titles.contains(QStringLiteral("t0501")));
        QVERIFY(!titles.contains(QStringLiteral("t1290")) && !titles.contains(QStringLiteral("t1700")));
        QVERIFY(titles.contains(QStringLiteral("t1289")) && titles.contains(QStringLiteral("t1701")));
        QCOMPARE(titles.last(), QStringLiteral("t1998"));
    }

    void searchMatchesTitleOrAddressLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("in a title") << "春" << QStringList { "春天", "春_夏" };
        // The text occurs in no title, so this row is found by its address alone.
        QTest::newRow("in an address") << "blog.example" << QStringList { "秋天" };
        // LIKE's own marks match themselves only.
        QTest::newRow("percent") << "100%" << QStringList { "100% 冬" };
        // As a LIKE pattern the underscore would stand for any one character and 春天 would match
        // too.
        QTest::newRow("underscore") << "春_" << QStringList { "春_夏" };
        // The C++ literal is the three characters a\b. A backslash often serves as the escape mark
        // in LIKE, so it needs the same care as the marks it escapes.
        QTest::newRow("backslash") << "a\\b" << QStringList { "路径 a\\b" };
        // An apostrophe would end a quoted SQL text if the search were pasted into the statement.
        QTest::newRow("a quote") << "'" << QStringList { "it's" };
        QTest::newRow("nothing") << "不存在" << QStringList {};
        QTest::newRow("empty: every record")
            << "" << QStringList { "春天", "秋天", "100% 冬", "春_夏", "路径 a\\b", "it's" };
    }
    void searchMatchesTitleOrAddressLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        TempDataFolder folder;
        // All records share one time, and the expected titles are in the order of insertion.
        const QString t = QStringLiteral("2026-01-01");
        addUrl(QStringLiteral("春天"), QStringLiteral("https://a.example/1"), QStringLiteral("devto"), t);
        addUrl(QStringLiteral("秋天"), QStringLiteral("https://blog.example/2"), QStringLiteral("devto"), t);
        addUrl(QStringLiteral("100% 冬"), QStringLiteral("https://a.example/3"), QStringLiteral("devto"), t);
        addUrl(QStringLiteral("春_夏"), QStringLiteral("https://a.example/4"), QStringLiteral("devto"), t);
        addUrl(QStringLiteral("路径 a\\b"), QStringLiteral("https://a.example/5"), QStringLiteral("devto"), t);
        addUrl(QStringLiteral("it's"), QStringLiteral("https://a.example/6"), QStringLiteral("devto"), t);
        UserControl_Urls page;
        page.GetRun();
        page.searchBox->setText(text);
        QCOMPARE(column(page, 1), titles);
        // Once the rows are there, the box must no longer show a search as running.
        QVERIFY(!page.searchBox->isBusy());
    }

    void aSearchIsReplacedByTheNextAndKeepsTheSiteTypeFilter()
    {
        TempDataFolder folder;
        // Titles t0000 to t0299, all of type devto; the one qiita record added next also contains
        // t0001.
        addUrls(300);
        addUrl(QStringLiteral("t0001 again"), QStringLiteral("https://q.example/"), QStringLiteral("qiita"),
            QStringLiteral("2026-01-02"));
        UserControl_Urls page;
        page.GetRun();
        // This search would match the 100 titles t0200 to t0299. The next text follows at once,
        // and none of them may turn up in its result.
        page.searchBox->setText(QStringLiteral("t02"));
        page.searchBox->setText(QStringLiteral("t0001"));
        QCOMPARE(column(page, 1), (QStringList { "t0001", "t0001 again" }));
        // The filter narrows the current search: of its two matches only the qiita record stays.
        page.ComboBox_WebType->setCurrentIndex(
            page.ComboBox_WebType->findText(GlobalConfig::MakeLabel(QStringLiteral("Qiita"), QStringLiteral("qiita"))));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("t0001 again") });
        // Clearing the search lifts only the search. Without the type filter all 301 records would
        // be listed.
        page.searchBox->setText(QString());
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("t0001 again") });
    }

    void theHeaderSortsByItsColumnWithTheIdBreakingTies()
    {
        TempDataFolder folder;
        // The ids are 1, 2 and 3 in this order. Two titles are equal to force a tie, and the times
        // run against the ids.
        addUrl(QStringLiteral("b"), QStringLiteral("https://x/1"), QStringLiteral("qiita"), QStringLiteral("3"));
        addUrl(QStringLiteral("a"), QStringLiteral("https://x/2"), QStringLiteral("devto"), QStringLiteral("1"));
        addUrl(QStringLiteral("b"), QStringLiteral("https://x/3"), QStringLiteral("devto"), QStringLiteral("2"));
        UserControl_Urls page;
        page.GetRun();
        QCOMPARE(column(page, 0), (QStringList { "1", "2", "3" }));
        page.listView1->sortByColumn(UrlListModel::Title, Qt::AscendingOrder);
        // Title a, id 2, comes first; the two titles b follow by id, 1 before 3.
        QCOMPARE(column(page, 0), (QStringList { "2", "1", "3" }));
        page.listView1->sortByColumn(UrlListModel::Title, Qt::DescendingOrder);
        // Descending turns the tie round as well: 3 before 1, then the title a.
        QCOMPARE(column(page, 0), (QStringList { "3", "1", "2" }));
        page.listView1->sortByColumn(UrlListModel::Time, Qt::AscendingOrder);
        // The times 1, 2, 3 belong to the ids 2, 3, 1.
        QCOMPARE(column(page, 0), (QStringList { "2", "3", "1" }));
        // A reload keeps the order the header shows.
        page.loadData();
        QCOMPARE(column(page, 0), (QStringList { "2", "3", "1" }));
        // The header's arrow must still stand on the column the rows are sorted by, or the order
        // after a reload would look wrong.
        QCOMPARE(page.listView1->horizontalHeader()->sortIndicatorSection(), int(UrlListModel::Time));
    }
};

// As the test class is defined in this .cpp, the .moc with its meta-object code is included after
// it.
POSTLOOM_TEST(UrlsPageTest)
#include "UrlsPageTest.moc"
