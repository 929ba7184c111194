// The database under faults: missing, not a database, read-only, locked by another
// connection past the busy timeout, full. Every operation that meets one fails with a
// message that names the file and says what is wrong in the operator's words; nothing is
// half-written; saveUrl fails like any other write (a lost record must never pass for
// stored); and the helper never keeps writing
// into a file that is no longer there.

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "support/FaultSupport.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <variant>

using Harbek::Helper::SqlError;
using Harbek::Helper::SQLiteHelper;

namespace {

enum class Fault { Missing, NotADatabase, ReadOnly, Locked, Full };

const QByteArray &junk()
{
    static const QByteArray bytes = QByteArray("这不是数据库。") + QByteArray(5000, 'j');
    return bytes;
}

// A fault for the length of a scope.
class Under final
{
public:
    explicit Under(Fault fault)
    {
        switch (fault) {
        case Fault::Missing:
            FaultSupport::removeDatabase();
            break;
        case Fault::NotADatabase:
            FaultSupport::replaceDatabase(junk());
            break;
        case Fault::ReadOnly:
            m_state.emplace<std::unique_ptr<FaultSupport::ReadOnlyDataFolder>>(
                std::make_unique<FaultSupport::ReadOnlyDataFolder>());
            break;
        case Fault::Locked:
            FaultSupport::shortenBusyTimeout(100);
            m_state.emplace<std::unique_ptr<FaultSupport::DatabaseLock>>(
                std::make_unique<FaultSupport::DatabaseLock>());
            break;
        case Fault::Full:
            m_state.emplace<std::unique_ptr<FaultSupport::DatabaseFull>>(
                std::make_unique<FaultSupport::DatabaseFull>());
            break;
        }
    }
    bool holds() const
    {
        const auto *readOnly = std::get_if<std::unique_ptr<FaultSupport::ReadOnlyDataFolder>>(&m_state);
        return !readOnly || (*readOnly)->holds();
    }

private:
    std::variant<std::monostate, std::unique_ptr<FaultSupport::ReadOnlyDataFolder>,
        std::unique_ptr<FaultSupport::DatabaseLock>, std::unique_ptr<FaultSupport::DatabaseFull>>
        m_state;
};

QVariantList account(const QString &name)
{
    return { name, SqlHelper::sealPassword(QStringLiteral("pw")), 1, QStringLiteral("ghost") };
}

int accountCount()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM users")).toInt();
}

// Runs `statement` and returns the failure it raised; a statement that ran fails the test.
template<typename Fn> std::optional<SqlError> failureOf(Fn &&statement)
{
    try {
        statement();
    } catch (const SqlError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class StorageFaultTest final : public QObject
{
    Q_OBJECT

private slots:
    void operationsReportTheFault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("readable"); // whether lists still work under it
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << Fault::Missing << false << SQLITE_CANTOPEN << "文件不存在";
        QTest::newRow("not a database") << Fault::NotADatabase << false << SQLITE_NOTADB << "不是有效的数据库";
        // A write-ahead log cannot be read where its index cannot be written.
        QTest::newRow("read-only folder") << Fault::ReadOnly << false << SQLITE_READONLY << "只读";
        QTest::newRow("locked past the busy timeout") << Fault::Locked << true << SQLITE_BUSY << "锁定";
        QTest::newRow("full") << Fault::Full << true << SQLITE_FULL << "数据库已满";
    }
    void operationsReportTheFault()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, readable);
        QFETCH(int, code);
        QFETCH(QString, reason);
        TempDataFolder folder;
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("kept")), 1);
        const QString path = GlobalConfig::databaseFilePath();
        {
            const Under under(fault);
            if (!under.holds())
                QSKIP("the data folder cannot be made read-only here");
            const auto listed = failureOf([] {
                SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, Catalogue::ListAccounts, { {}, {} });
            });
            QVERIFY2(!listed.has_value() == readable, listed ? listed->what() : "listed");
            if (listed)
                QVERIFY2(QString::fromUtf8(listed->what()).contains(reason), listed->what());
            // A value that needs new pages, so that a full database has to refuse it.
            const QString big(64 * 1024, QLatin1Char('x'));
            const std::optional<SqlError> inserted = failureOf(
                [&] { SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount, account(big)); });
            QVERIFY(inserted.has_value());
            const QString message = QString::fromUtf8(inserted->what());
            QCOMPARE(inserted->code(), code);
            QVERIFY2(message.contains(reason), qPrintable(message));
            QVERIFY2(message.contains(path), qPrintable(message));
            // The record of a published post fails as loudly as any other write.
            const std::optional<SqlError> recorded = failureOf(
                [&] { SqlHelper::saveUrl(big, QStringLiteral("https://example.org/p"), QStringLiteral("ghost")); });
            QVERIFY(recorded.has_value());
            QCOMPARE(recorded->code(), code);
        }
        switch (fault) {
        case Fault::Missing:
            QVERIFY(!QFileInfo::exists(path)); // never created by a statement
            break;
        case Fault::NotADatabase:
            QCOMPARE(FaultSupport::fileBytes(path), junk()); // never touched
            break;
        default:
            SQLiteHelper::CloseThreadConnections();
            QCOMPARE(accountCount(), 1);
            QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
            QCOMPARE(
                SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("after")), 1);
        }
    }

    // The open connection must not go on writing into a file that was deleted under it,
    // where every record would be lost without a word; a file put in its place is used.
    void deletedFileIsNotWrittenBlindly()
    {
        TempDataFolder folder;
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("a")), 1);
        FaultSupport::removeDatabase();

        const auto inserted = failureOf(
            [] { SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("lost")); });
        QVERIFY(inserted.has_value());
        QCOMPARE(inserted->code(), SQLITE_CANTOPEN);
        QVERIFY(failureOf([] {
            SqlHelper::saveUrl(QStringLiteral("t"), QStringLiteral("https://example.org/p"), QStringLiteral("ghost"));
        }).has_value());
        QVERIFY(!QFileInfo::exists(GlobalConfig::databaseFilePath()));

        Schema::ensure(GlobalConfig::dbConn); // the operator puts a database back
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("b")), 1);
        SQLiteHelper::CloseThreadConnections();
        const auto rows = SqlHelper::getUsers(QString(), QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.Rows[0].value(QStringLiteral("username")), QStringLiteral("b"));
    }

    void fullDatabaseRollsTheWholeBatchBack()
    {
        TempDataFolder folder;
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount, account("kept")), 1);
        const FaultSupport::DatabaseFull full(8); // room for a few rows and their index entries
        int inserted = 0;
        const auto failed = failureOf([&] {
            SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
                for (int i = 0; i < 200; ++i) {
                    SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertAccount,
                        account(QStringLiteral("batch-%1-").arg(i) + QString(2000, QLatin1Char('y'))));
                    ++inserted;
                }
            });
        });
        QVERIFY(failed.has_value());
        QCOMPARE(failed->code(), SQLITE_FULL);
        QVERIFY2(inserted > 0, "the batch failed before it began to fill the file");
        QCOMPARE(accountCount(), 1);
        // The connection is not left inside the failed transaction.
        QCOMPARE(SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::DeleteAccount, { 1 }), 1);
        QCOMPARE(accountCount(), 0);
    }
};

POSTLOOM_TEST(StorageFaultTest)
#include "FaultTest.moc"
