// The rows a send job draws its links from: the id range fixed when the job begins, draws
// that skip deleted rows, and an empty table.

#include "storage/LinkRows.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>

#include <random>

using Harbek::Helper::SQLiteHelper;

namespace {

// On a fresh table the n-th word gets wordid n, so wordid 500 holds 词500. The test that deletes by
// wordid relies on this.
void addKeywords(int count)
{
    for (int i = 1; i <= count; ++i)
        SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword,
            { QStringLiteral("词%1").arg(i), QStringLiteral("https://k.example/%1").arg(i), 1 });
}

// What `rows` yields over `draws` draws from a fixed seed.
QSet<QString> drawn(const LinkRows &rows, int draws)
{
    // The fixed seed repeats the same draws on every run, so the set comparisons cannot change
    // their outcome by chance.
    std::mt19937_64 random(7);
    QSet<QString> seen;
    for (int i = 0; i < draws; ++i) {
        // The callback receives a bound n, and the remainder keeps its answer within 0 to n - 1.
        const auto row = rows.draw([&random](qint64 n) { return qint64(random() % quint64(n)); });
        // One failed draw discards everything seen so far. The callers expect non-empty sets, so
        // their comparison then fails.
        if (!row)
            return {};
        seen.insert(row->second);
    }
    return seen;
}

} // namespace

class LinkRowsTest final : public QObject
{
    Q_OBJECT
private slots:
    void anEmptyTableYieldsNothing()
    {
        TempDataFolder folder;
        const LinkRows keywords(LinkRows::Kind::Keywords);
        QVERIFY(keywords.isEmpty());
        QVERIFY(!keywords.draw([](qint64) { return qint64(0); }));
        QVERIFY(!LinkRows().draw([](qint64) { return qint64(0); }));
    }

    void rowsAddedAfterTheStartAreNeverDrawn()
    {
        TempDataFolder folder;
        addKeywords(3);
        // Built between the two inserts, so its range covers the first three rows and the later
        // fifty stay outside it.
        const LinkRows keywords(LinkRows::Kind::Keywords);
        addKeywords(50);
        QCOMPARE(drawn(keywords, 300), (QSet<QString> { "词1", "词2", "词3" }));
    }

    void deletedRowsAreSkippedEvenWhenMostAreGone()
    {
        TempDataFolder folder;
        addKeywords(1000);
        SQLiteHelper::ExecuteNonQuery(
            GlobalConfig::dbConn, QStringLiteral("DELETE FROM words WHERE wordid NOT IN (1, 500, 1000)"));
        // Built after the deletion: the ids still span 1 to 1000 with three rows left, yet each of
        // the 200 draws has to find one.
        const LinkRows keywords(LinkRows::Kind::Keywords);
        QCOMPARE(drawn(keywords, 200), (QSet<QString> { "词1", "词500", "词1000" }));
        // The rows vanish after the range was fixed, so a draw must end with no result instead of
        // searching on.
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, QStringLiteral("DELETE FROM words"));
        QVERIFY(!keywords.draw([](qint64) { return qint64(0); }));
    }

    void earlierPostsGiveAddressAndTitle()
    {
        TempDataFolder folder;
        SqlHelper::saveUrl(QStringLiteral("标题"), QStringLiteral("https://p.example/1"), QStringLiteral("ghost"));
        const LinkRows posts(LinkRows::Kind::EarlierPosts);
        const auto row = posts.draw([](qint64) { return qint64(0); });
        QVERIFY(row);
        QCOMPARE(row->first, QStringLiteral("https://p.example/1"));
        QCOMPARE(row->second, QStringLiteral("标题"));
    }
};

POSTLOOM_TEST(LinkRowsTest)
#include "LinkRowsTest.moc"
