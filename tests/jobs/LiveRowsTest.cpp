// Live updates of a list over the ledger, without a reset: the ids read again after posts
// change state are applied as removals, insertions and moves, so the rows end up exactly as a
// fresh load would show them and a selected row follows its record.

#include "jobs/PostListModel.h"
#include "storage/Ledger.h"
#include "support/ListReader.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

namespace {

// Six planned posts, titles p1..p6.
qint64 sixPosts(QList<qint64> *ids)
{
    QList<Ledger::PlannedPost> plan;
    for (int i = 1; i <= 6; ++i)
        plan.append(
            { 1, QStringLiteral("账号"), QStringLiteral("gate"), qint64(i), QStringLiteral("p%1").arg(i), QString() });
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), plan);
    for (const Ledger::Post &post : Ledger::posts(job))
        *ids << post.id;
    return job;
}

QStringList titles(PostListModel &model)
{
    return ListReader::column(&model, PostListModel::Title);
}

} // namespace

class LiveRowsTest final : public QObject
{
    Q_OBJECT
private slots:
    void changesApplyWithoutAReset_data()
    {
        QTest::addColumn<QString>("filter"); // state shown, empty for all
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<QString>("changes"); // post number = new state, in order
        QTest::addColumn<int>("selected"); // the post number selected before
        // Sorted by state: posts move as they change (failed < planned < sent).
        QTest::newRow("moves") << QString() << int(PostListModel::State) << QStringLiteral("5=sent 2=failed 6=failed")
                               << 5;
        // Only planned ones: posts that change leave the list, one put back returns.
        QTest::newRow("leave and return") << Ledger::State::Planned << int(PostListModel::Order)
                                          << QStringLiteral("1=sent 2=sent 4=failed 1=planned") << 3;
        // Only failed ones, sorted by state: the list fills from empty.
        QTest::newRow("fill") << Ledger::State::Failed << int(PostListModel::Order)
                              << QStringLiteral("6=failed 3=failed") << 0;
    }

    void changesApplyWithoutAReset()
    {
        QFETCH(QString, filter);
        QFETCH(int, sortColumn);
        QFETCH(QString, changes);
        QFETCH(int, selected);
        TempDataFolder folder;
        QList<qint64> ids;
        const qint64 job = sixPosts(&ids);
        PostListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sort(sortColumn, Qt::AscendingOrder);
        model.showJob(job, filter);
        ListReader::settle(&model);
        QPersistentModelIndex chosen;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (selected > 0 && model.idAt(row) == ids[selected - 1])
                chosen = model.index(row, PostListModel::Title);
        }
        QCOMPARE(chosen.isValid(), selected > 0);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        for (const QString &change : changes.split(QLatin1Char(' '))) {
            const int post = change.section(QLatin1Char('='), 0, 0).toInt();
            Ledger::markState(ids[post - 1], change.section(QLatin1Char('='), 1), QString());
            model.refreshIds();
        }
        QCOMPARE(resets.size(), 0);
        const QStringList live = titles(model);
        PostListModel fresh;
        fresh.sort(sortColumn, Qt::AscendingOrder);
        fresh.showJob(job, filter);
        QCOMPARE(live, titles(fresh));
        if (chosen.isValid())
            QCOMPARE(chosen.data().toString(), QStringLiteral("p%1").arg(selected));
    }

    void changedRecordsAreReadAgainInPlace()
    {
        TempDataFolder folder;
        QList<qint64> ids;
        const qint64 job = sixPosts(&ids);
        PostListModel model;
        model.showJob(job, QString());
        QCOMPARE(ListReader::cell(&model, 2, PostListModel::State).toString(), QStringLiteral("待发送"));
        Ledger::markState(ids[2], Ledger::State::Failed, QStringLiteral("拒绝"));
        // Read from the cache until told.
        QCOMPARE(ListReader::cell(&model, 2, PostListModel::State).toString(), QStringLiteral("待发送"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.recordsChanged({ ids[2], 999999 }), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(ListReader::cell(&model, 2, PostListModel::State).toString(), QStringLiteral("失败"));
        QCOMPARE(ListReader::cell(&model, 2, PostListModel::Reason).toString(), QStringLiteral("拒绝"));
    }
};

POSTLOOM_TEST(LiveRowsTest)
#include "LiveRowsTest.moc"
