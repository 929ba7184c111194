// The list model over a table: ids in list order with cells read on demand, the load split
// between the calling thread and its worker, searches that replace each other, and the
// selection commands' batched statements.

#include "storage/SqlListModel.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/ListQuery.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Harbek::Helper::SQLiteHelper;

namespace {

// The keywords table as a plain list: wordid, word, url, groupid.
class WordList final : public SqlListModel
{
public:
    WordList()
        : SqlListModel(
            layout(), { QStringLiteral("id"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("group") })
    { }
    // Static, so the constructor can call it for the base class argument before the object itself
    // exists.
    static const ListLayout &layout()
    {
        // Both four-name lists have the same order, so one column number serves for the cell
        // values and for sorting: 2 means url in either.
        static const ListLayout s { QStringLiteral("words"), QStringLiteral("wordid"),
            { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") },
            { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") },
            { QStringLiteral("word") } };
        return s;
    }

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // No values at all means the row behind the id no longer exists, and each of its cells
        // then shows the gone text.
        return values.isEmpty() ? GoneText() : values.value(column);
    }
};

// `count` keywords w00000 …, group 1 for even numbers and 2 for odd ones, in one transaction.
void addWords(int count)
{
    // One transaction for the batch. Without it every insert would commit by itself, which is slow
    // for thousands of rows.
    SQLiteHelper::InTransaction(GlobalConfig::dbConn, [count] {
        // Counting from 0 while ids start at 1 puts id n + 1 in list row n: row 0 is w00000 with
        // id 1. The padding to five digits makes text order agree with number order.
        for (int i = 0; i < count; ++i)
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword,
                { QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("https://k.example/%1").arg(i),
                    i % 2 == 0 ? 1 : 2 });
    });
}

QString text(const SqlListModel &model, int row, int column = 1)
{
    // Goes through a model index, as a view would, so the cell is loaded on demand. An invalid
    // index gives an empty string.
    return model.index(row, column).data().toString();
}

int wordCount()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM words")).toInt();
}

} // namespace

class SqlListModelTest final : public QObject
{
    Q_OBJECT
private slots:
    void nothingIsReadBeforeTheFirstLoad()
    {
        TempDataFolder folder;
        addWords(3);
        WordList model;
        // The order is set before any load and has to be applied by the reload: descending by word
        // puts the last of the three first.
        model.sort(1, Qt::DescendingOrder); // only remembered
        QCOMPARE(model.rowCount(), 0);
        model.reload();
        QCOMPARE(text(model, 0), QStringLiteral("w00002"));
    }

    void aLongListCountsAtOnceAndFillsInTheRestOfItsIds()
    {
        TempDataFolder folder;
        addWords(5000);
        WordList model;
        // The tester follows the model's signals and checks them against its row counts while rows
        // arrive. It is declared after the model, so it is destroyed first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reload();
        // The count and the first rows come at once; a row further down once its id is in.
        QCOMPARE(model.rowCount(), 5000);
        // Read before waitUntilLoaded(), so the ids of the first rows have to be there when
        // reload() returns.
        QCOMPARE(text(model, 0), QStringLiteral("w00000"));
        model.waitUntilLoaded();
        QVERIFY(!model.isBusy());
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(text(model, 4999), QStringLiteral("w04999"));
        QCOMPARE(text(model, 2500, 2), QStringLiteral("https://k.example/2500"));
        // Jumping about reads the pages it reaches, and reads them again once evicted.
        for (int row : { 4000, 10, 3000, 64, 63, 4999, 0 })
            QCOMPARE(text(model, row), QStringLiteral("w%1").arg(row, 5, 10, QLatin1Char('0')));
    }

    void idsOfRangesFollowTheGivenOrderAndWaitForTheLoad()
    {
        TempDataFolder folder;
        addWords(3000);
        WordList model;
        model.reload();
        // The ranges include both ends and keep the order given. With id = row + 1, rows 2990 and
        // 2991 give 2991 and 2992, rows 0 and 1 give 1 and 2, and row 299 gives 300.
        const std::vector<qint64> ids = model.ids({ { 2990, 2991 }, { 0, 1 }, { 299, 299 } });
        QCOMPARE(ids, (std::vector<qint64> { 2991, 2992, 1, 2, 300 }));
        model.reload();
        QCOMPARE(model.idOf(2999), qint64(3000)); // past the first page: waits for the rest
        // With 3000 rows the last one is 2999, so 3000 is the first row past the end. Rows out of
        // range give -1 instead of failing.
        QCOMPARE(model.idOf(3000), qint64(-1));
        QCOMPARE(model.idOf(-1), qint64(-1));
    }

    void filtersAndOrderAreSql_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("group 2 by id") << 2 << 0 << false << QStringList { "w00001", "w00003", "w00005" };
        // Group 1 holds the even numbers, so the largest of the 1000 words in it is w00998.
        QTest::newRow("group 1, word descending") << 1 << 1 << true << QStringList { "w00998", "w00996", "w00994" };
        // The addresses have no padding, so as text /10 comes before /2 and the third row is
        // w00010.
        QTest::newRow("all, url ascending (text order)")
            << 0 << 2 << false << QStringList { "w00000", "w00001", "w00010" };
        // Group 2, the odd numbers, comes first. Equal groups are ordered by id in the same
        // direction, which gives 999, 997, 995.
        QTest::newRow("all, group descending, ids descending within")
            << 0 << 3 << true << QStringList { "w00999", "w00997", "w00995" };
    }
    void filtersAndOrderAreSql()
    {
        QFETCH(int, group);
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, first);
        TempDataFolder folder;
        addWords(1000);
        WordList model;
        ListCriteria criteria;
        // Group 0 stands for no filter, so the criterion is left out rather than compared with 0.
        if (group)
            criteria.equals.append({ QStringLiteral("groupid"), group });
        criteria.sortColumn = column;
        criteria.order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
        model.setCriteria(criteria);
        model.waitUntilLoaded();
        QCOMPARE(model.rowCount(), group ? 500 : 1000);
        QCOMPARE((QStringList { text(model, 0), text(model, 1), text(model, 2) }), first);
    }

    void aSearchRunsOffThisThreadAndTheNextOneReplacesIt()
    {
        TempDataFolder folder;
        addWords(20000);
        WordList model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reload();
        model.waitUntilLoaded();
        // Attached after the first load has finished, so it records only the signals of the two
        // searches.
        QSignalSpy busy(&model, &SqlListModel::busyChanged);
        ListCriteria criteria;
        criteria.contains = QStringLiteral("w1");
        model.setCriteria(criteria);
        // A contains search goes to the worker, so the model is still busy when setCriteria
        // returns.
        QVERIFY(model.isBusy());
        criteria.contains = QStringLiteral("w1999");
        model.setCriteria(criteria); // cancels the first
        model.waitUntilLoaded();
        QVERIFY(!model.isBusy());
        // The replaced search for w1 would match the 10000 words from w10000 on. Finding ten shows
        // that none of its rows got in.
        QCOMPARE(model.rowCount(), 10); // w19990 … w19999
        QCOMPARE(text(model, 0), QStringLiteral("w19990"));
        QCOMPARE(text(model, 9), QStringLiteral("w19999"));
        // Only the first and last signals are checked, which leaves open how often the state
        // changes in between.
        QCOMPARE(busy.first().first().toBool(), true);
        QCOMPARE(busy.last().first().toBool(), false);
        // The queued result of the finished load does not apply twice.
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 10);
    }

    void anAppendedRecordStaysUntilTheNextLoadAndAnEditIsReadAgain()
    {
        TempDataFolder folder;
        addWords(3);
        WordList model;
        ListCriteria criteria;
        criteria.equals.append({ QStringLiteral("groupid"), 1 });
        // Unlike a contains search, an equals filter has its count ready when setCriteria returns,
        // so the next check needs no wait.
        model.setCriteria(criteria);
        QCOMPARE(model.rowCount(), 2);
        const qint64 id = SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertKeyword, { QStringLiteral("new"), QStringLiteral("u"), 2 })
                              .toLongLong();
        // The new record is in group 2 and does not match the filter for group 1, yet it is listed
        // at the end.
        model.appendId(id);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(text(model, 2), QStringLiteral("new"));
        QCOMPARE(model.idAt(2), id);
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::UpdateKeyword,
            { QStringLiteral("changed"), QStringLiteral("u"), 1, model.idAt(0) });
        QCOMPARE(text(model, 0), QStringLiteral("w00000")); // read before, kept
        model.rowChanged(0);
        QCOMPARE(text(model, 0), QStringLiteral("changed"));
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::DeleteKeyword, { model.idAt(1) });
        // The row stays in the list after its record is deleted. Only its cells are dropped, and
        // reading them again finds nothing.
        model.rowChanged(1);
        QCOMPARE(text(model, 1), SqlListModel::GoneText());
        model.reload();
        // Only the edited record remains: the second was deleted, and the appended one is in group
        // 2, which the filter now leaves out.
        QCOMPARE(model.rowCount(), 1);
    }

    void aFailedLoadLeavesNoRows()
    {
        TempDataFolder folder;
        addWords(3);
        WordList model;
        // A successful load first, so the model has three rows that the failed one must clear.
        model.reload();
        SQLiteHelper::ExecuteScript(GlobalConfig::dbConn, QStringLiteral("DROP TABLE words"), false);
        QVERIFY_THROWS_EXCEPTION(Harbek::Helper::SqlError, model.reload());
        QCOMPARE(model.rowCount(), 0);
    }

    void batchedCommandsTouchTheGivenIdsOnly_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        // The sizes sit on both sides of the batch limit, where a wrong split would lose or repeat
        // an id.
        QTest::newRow("exactly a batch") << Catalogue::IdBatch;
        QTest::newRow("a batch and one") << Catalogue::IdBatch + 1;
        QTest::newRow("several batches") << 3 * Catalogue::IdBatch + 7;
    }
    void batchedCommandsTouchTheGivenIdsOnly()
    {
        QFETCH(int, count);
        TempDataFolder folder;
        // Enough rows for every id in the selection and a few beyond it. For count = 1 there are 6
        // rows and the id is 2, and for count = 0 there are 3 rows and no ids.
        const int rows = 3 * count + 3;
        addWords(rows);
        // Every third id, starting at 2.
        std::vector<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(2 + 3 * i);
        // The result has to be the sum over all batches, not the number from the last one.
        QCOMPARE(SqlHelper::deleteKeywords(ids), count);
        QCOMPARE(wordCount(), rows - count);
        // Ids 1 and 3 are the neighbours of the first deleted id, and both exist even when nothing
        // is deleted.
        for (qint64 id : { qint64(1), qint64(3) })
            QCOMPARE(SQLiteHelper::ExecuteScalar(
                         GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM words WHERE wordid = ?"), { id })
                         .toInt(),
                1);
        // Deleting them again changes nothing.
        QCOMPARE(SqlHelper::deleteKeywords(ids), 0);
    }

    void containsPatternsMatchTheTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "ab"
                               << "%ab%";
        // The percent sign from the text gets a backslash so it matches itself, while the outer
        // two remain wildcards.
        QTest::newRow("percent") << "5%"
                                 << "%5\\%%";
        QTest::newRow("underscore") << "a_b"
                                    << "%a\\_b%";
        // The escape character has to be escaped too, or it would alter the meaning of the
        // character after it.
        QTest::newRow("backslash") << "a\\b"
                                   << "%a\\\\b%";
        // The quote is not doubled. That belongs to SQL literals and has no part in a LIKE
        // pattern.
        QTest::newRow("quote") << "it's"
                               << "%it's%";
    }
    void containsPatternsMatchTheTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(ListQuery::containsPattern(text), pattern);
    }
};

POSTLOOM_TEST(SqlListModelTest)
#include "SqlListModelTest.moc"
