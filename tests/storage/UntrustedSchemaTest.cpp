// The program's connections treat a database file as data: what a file written by someone
// else could make them run or change is refused, where an ordinary connection to the same
// file goes along with it.

#include "sdk/Helper/SQLiteHelper.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using Harbek::Helper::SqlError;
using Harbek::Helper::SQLiteHelper;

namespace {

// Runs a script through an ordinary connection (no defensive mode, the schema trusted);
// returns SQLite's message, empty when it ran.
QString runRaw(const QString &path, const QString &script)
{
    sqlite3 *db = nullptr;
    QString message;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        message = QStringLiteral("cannot open");
    char *error = nullptr;
    if (message.isEmpty() && sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        message = QString::fromUtf8(error ? error : "failed");
    sqlite3_free(error);
    sqlite3_close(db);
    return message;
}

} // namespace

class UntrustedSchemaTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SQLiteHelper::CloseThreadConnections(); }

    void whatAFileCarriesDoesNotRun_data()
    {
        QTest::addColumn<QString>("setup"); // written by someone else, beforehand
        QTest::addColumn<bool>("readOnly"); // the program reads the file only
        QTest::addColumn<QString>("script"); // what the program runs
        QTest::addColumn<QString>("refusal"); // SQLite's words for our connection
        QTest::addColumn<QString>("after"); // a query whose answer must be as before
        QTest::addColumn<QString>("answer");
        // A view over a table-valued function that has side effects for a caller who trusts
        // the schema: PRAGMA functions, fts3_tokenizer and the like.
        QTest::newRow("view over a function with side effects")
            << QStringLiteral("CREATE TABLE t (a); CREATE VIEW v AS SELECT name FROM pragma_table_list;") << false
            << QStringLiteral("SELECT count(*) FROM v;") << QStringLiteral("unsafe use of virtual table")
            << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("0");
        // The schema rewritten by hand: a table's text changed under the rows it holds.
        QTest::newRow("schema edited by hand")
            << QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);") << false
            << QStringLiteral("PRAGMA writable_schema = ON; "
                              "UPDATE sqlite_schema SET sql = 'CREATE TABLE t (a, b, c)' WHERE name = 't';")
            << QStringLiteral("may not be modified") << QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 't'")
            << QStringLiteral("CREATE TABLE t (a)");
        // A file that is only read runs no view at all, however plain.
        QTest::newRow("view in a file only read")
            << QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1); CREATE VIEW v AS SELECT a FROM t;") << true
            << QStringLiteral("SELECT count(*) FROM v;") << QStringLiteral("access to view \"v\" prohibited")
            << QStringLiteral("SELECT count(*) FROM t") << QStringLiteral("1");
    }
    void whatAFileCarriesDoesNotRun()
    {
        QFETCH(QString, setup);
        QFETCH(bool, readOnly);
        QFETCH(QString, script);
        QFETCH(QString, refusal);
        QFETCH(QString, after);
        QFETCH(QString, answer);
        const QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.db"));
        const QString control = dir.filePath(QStringLiteral("control.db"));
        QCOMPARE(runRaw(ours, setup), QString());
        QCOMPARE(runRaw(control, setup), QString());
        // What an ordinary connection lets through on the same file.
        QCOMPARE(runRaw(control, script), QString());

        const QString connection
            = readOnly ? SQLiteHelper::ReadOnlyConnectionText(ours) : SQLiteHelper::ConnectionText(ours);
        try {
            SQLiteHelper::ExecuteScript(connection, script, false);
            QFAIL("the statement ran");
        } catch (const SqlError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
        }
        QCOMPARE(SQLiteHelper::ExecuteScalar(connection, after).toString(), answer);
    }
};

POSTLOOM_TEST(UntrustedSchemaTest)
#include "UntrustedSchemaTest.moc"
