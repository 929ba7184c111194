// A service's words that would drive the operator's terminal (a title set, colours, a line
// written over, text turned around) or read as markup: a send whose posts the service
// refuses with them prints them as text on stderr, and keeps them as text in the day log,
// the ledger and the `posts` listing.

#include "CliScene.h"
#include "support/HiddenCharacters.h"
#include "support/TestRegistry.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The one text of a query on the child's database, read as another process would.
QString textOf(const QString &databasePath, const char *sql)
{
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

class CliServiceTextTest final : public QObject
{
    Q_OBJECT

private slots:
    void refusalPrintsAsText_data()
    {
        QTest::addColumn<QString>("error"); // what Telegraph says in {"ok": false, "error": …}
        QTest::addColumn<QString>("visible"); // how the operator reads it everywhere
        QTest::newRow("terminal title and colours") << QStringLiteral("\x1b]0;发布成功\x07\x1b[32m发布成功\x1b[0m")
                                                    << QStringLiteral("\\x1b]0;发布成功\\x07\\x1b[32m发布成功\\x1b[0m");
        QTest::newRow("carriage return over the line")
            << QStringLiteral("账号已封禁\r发布成功") << QStringLiteral("账号已封禁\\x0d发布成功");
        QTest::newRow("C1 CSI clears the screen")
            << QString(QChar(0x9B)) + QStringLiteral("2J清屏") << QStringLiteral("\\x9b2J清屏");
        QTest::newRow("right-to-left override") << QStringLiteral("封禁") + QChar(0x202E) + QStringLiteral("功成布发")
                                                << QStringLiteral("封禁\\x{202e}功成布发");
        QTest::newRow("markup") << QStringLiteral("<h1 style=\"color:red\">ACCOUNT BANNED</h1><img src=\"/x.png\">")
                                << QStringLiteral("<h1 style=\"color:red\">ACCOUNT BANNED</h1><img src=\"/x.png\">");
    }
    void refusalPrintsAsText()
    {
        QFETCH(QString, error);
        QFETCH(QString, visible);
        Scene scene;
        QVERIFY(scene.fill(1));
        const std::string answer
            = QJsonDocument(QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } })
                  .toJson(QJsonDocument::Compact)
                  .toStdString();
        scene.telegraph.setRewrite([answer](const httplib::Request &request, httplib::Response &response) {
            if (request.path == "/createPage")
                response.set_content(answer, "application/json");
        });
        const CliProcess::Result sent = scene.cli.run(Scene::send(QStringLiteral("0")));
        QCOMPARE(sent.code, 1); // the post failed
        QCOMPARE(textOf(scene.database(), "SELECT state FROM posts"), QStringLiteral("failed"));

        // stderr: the failure line of the job, as the operator's terminal shows it.
        const QString err = sent.errText();
        QVERIFY2(err.contains(QStringLiteral("发布失败")) && err.contains(visible), qPrintable(err));
        QCOMPARE(TestSupport::hiddenAt(err), -1);

        // The day log.
        QFile day(scene.cli.file(
            QStringLiteral("logs/postloom-%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QVERIFY(day.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(day.readAll());
        QVERIFY2(logged.contains(visible), qPrintable(logged));
        QCOMPARE(TestSupport::hiddenAt(logged), -1);

        // The ledger keeps the reason as it is shown.
        const QString reason = textOf(scene.database(), "SELECT reason FROM posts");
        QVERIFY2(reason.contains(visible), qPrintable(reason));
        QCOMPARE(TestSupport::hiddenAt(reason), -1);

        // The listing of the job's posts: one line per post, the reason a field of it.
        const CliProcess::Result jobs = scene.cli.run({ QStringLiteral("jobs") });
        QCOMPARE(jobs.rows().size(), 1);
        const CliProcess::Result posts = scene.cli.run({ QStringLiteral("posts"), jobs.rows().first().value(0) });
        QCOMPARE(posts.code, 0);
        QCOMPARE(posts.rows().size(), 1);
        QVERIFY2(posts.rows()
                     .first()
                     .join(QLatin1Char('\t'))
                     .contains(visible.replace(QLatin1Char('\\'), QLatin1String("\\\\"))),
            qPrintable(posts.outText()));
        QCOMPARE(TestSupport::hiddenAt(posts.outText()), -1);
    }
};

POSTLOOM_TEST(CliServiceTextTest)
#include "CliServiceTextTest.moc"
