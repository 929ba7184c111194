// check-accounts against a Telegraph and a DEV double: one TSV line per account with its
// health and the service's reason, the counts on stderr, exit 1 when any account is not ok,
// the result kept (the accounts listing shows it), and the filters and --concurrency checked.

#include "CliProcess.h"
#include "support/TestRegistry.h"
#include "support/doubles/ForemDouble.h"
#include "support/doubles/TelegraphDouble.h"

#include <QFile>
#include <QTest>

namespace {
// What send --plan prints on stderr as the reason for leaving out an account whose last check was
// refused.
const QString AccountHealthLabel = QStringLiteral("上次检查：登录失败");
} // namespace

// The two service doubles live as long as the test object and are shared by its tests. The command
// runs as a separate process and reaches them through the base URLs written to sites.ini.
class CliCheckTest final : public QObject
{
    Q_OBJECT

    Doubles::TelegraphDouble telegraph;
    Doubles::ForemDouble forem;

    // Passes "-" as the password so that the command reads the secret from stdin, ended by a
    // newline. Returns a bool for the caller to check, as QVERIFY cannot be used in a function
    // that returns a value.
    bool addAccount(const CliProcess &cli, const QString &name, const QString &type, const QString &secret,
        const QString &group = QStringLiteral("检查组"))
    {
        return cli.run({ QStringLiteral("add-account"), name, QStringLiteral("-"), type, QStringLiteral("--group"),
                           group },
                      secret.toUtf8() + '\n')
                   .code
            == 0;
    }

private slots:
    void initTestCase()
    {
        // The token "tg-revoked" is left unregistered, so the double refuses it.
        telegraph.addAccount(QStringLiteral("tg-good"));
        forem.addKey(QStringLiteral("dev-good"), QStringLiteral("alice"));
    }

    void checksAndKeepsTheHealth()
    {
        CliProcess cli;
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[telegraph]\nbase_url=%1\n[devto]\nbase_url=%2\n")
                      .arg(telegraph.baseUrl(), forem.baseUrl())
                      .toUtf8());
        // Closed before the first command, so that the other process finds the whole file.
        ini.close();
        QVERIFY(addAccount(cli, QStringLiteral("作者甲"), QStringLiteral("telegraph"), QStringLiteral("tg-good")));
        QVERIFY(addAccount(cli, QStringLiteral("作者乙"), QStringLiteral("telegraph"), QStringLiteral("tg-revoked")));
        QVERIFY(addAccount(cli, QStringLiteral("alice"), QStringLiteral("devto"), QStringLiteral("dev-good")));
        // Shares the key of "alice" but sits in another group, so the group filter must leave it
        // out. The check by type at the end still counts it as ok.
        QVERIFY(addAccount(cli, QStringLiteral("other"), QStringLiteral("devto"), QStringLiteral("dev-good"),
            QStringLiteral("别的组")));

        // Before any check the health column is blank.
        CliProcess::Result listed = cli.run({ QStringLiteral("accounts") });
        QCOMPARE(listed.rows().size(), 4);
        for (const QStringList &row : listed.rows())
            QCOMPARE(row.value(4), QString());

        // Three accounts at a concurrency of 2, so one has to wait for a free place.
        CliProcess::Result result = cli.run({ QStringLiteral("check-accounts"), QStringLiteral("--group"),
            QStringLiteral("检查组"), QStringLiteral("--concurrency"), QStringLiteral("2") });
        // One refused account is enough for exit 1, although the other two are ok.
        QCOMPARE(result.code, 1);
        QCOMPARE(result.outText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("id\tname\ttype\thealth\treason"));
        // Looked up by name, so the test does not depend on the order in which the checks finish.
        QMap<QString, QStringList> byName;
        for (const QStringList &row : result.rows())
            byName.insert(row.value(1), row);
        QCOMPARE(byName.size(), 3);
        QCOMPARE(byName.value(QStringLiteral("作者甲")).value(3), QStringLiteral("ok"));
        QCOMPARE(byName.value(QStringLiteral("作者乙")).value(3), QStringLiteral("bad_credentials"));
        QVERIFY(byName.value(QStringLiteral("作者乙")).value(4).contains(QStringLiteral("ACCESS_TOKEN_INVALID")));
        QCOMPARE(byName.value(QStringLiteral("alice")).value(3), QStringLiteral("ok"));
        // The output names the account and the service's reason but must not repeat the token.
        QVERIFY(!result.outText().contains(QStringLiteral("tg-revoked")));
        QVERIFY2(result.errText().contains(QStringLiteral("ok 2")), qPrintable(result.errText()));
        QVERIFY(result.errText().contains(QStringLiteral("bad_credentials 1")));
        QCOMPARE(telegraph.pages().size(), 0); // nothing posted

        // A new process reads the listing, so the health it shows must have been stored by the
        // earlier one.
        listed = cli.run({ QStringLiteral("accounts") });
        QMap<QString, QString> health;
        for (const QStringList &row : listed.rows())
            health.insert(row.value(1), row.value(4));
        QCOMPARE(health.value(QStringLiteral("作者乙")), QStringLiteral("bad_credentials"));
        QCOMPARE(health.value(QStringLiteral("alice")), QStringLiteral("ok"));
        QCOMPARE(health.value(QStringLiteral("other")), QString()); // not in the group checked

        // The send plan leaves the account the check found refused out, and says why.
        QCOMPARE(cli.run({ QStringLiteral("add-article"), QStringLiteral("标题"), QStringLiteral("-"),
                             QStringLiteral("--group"), QStringLiteral("文章") },
                        QByteArrayLiteral("<p>正文</p>"))
                     .code,
            0);
        // With one article and three accounts in the group, the refused account missing gives 2
        // rows; --include-unhealthy brings it back and gives 3.
        const QStringList plan { QStringLiteral("send"), QStringLiteral("--accounts-group"), QStringLiteral("检查组"),
            QStringLiteral("--articles"), QStringLiteral("all"), QStringLiteral("--schedule"), QStringLiteral("full"),
            QStringLiteral("--plan") };
        result = cli.run(plan);
        QCOMPARE(result.code, 0);
        QCOMPARE(result.rows().size(), 2);
        QVERIFY2(result.errText().contains(QStringLiteral("未列入：1 个账号")), qPrintable(result.errText()));
        QVERIFY(result.errText().contains(AccountHealthLabel));
        result = cli.run(plan + QStringList { QStringLiteral("--include-unhealthy") });
        QCOMPARE(result.rows().size(), 3);

        // Every account of one site type that can post: exit 0.
        result = cli.run({ QStringLiteral("check-accounts"), QStringLiteral("--type"), QStringLiteral("devto") });
        // The filter takes in both groups: "alice" and "other" are checked, and the refused
        // Telegraph account does not affect the exit code.
        QCOMPARE(result.code, 0);
        QCOMPARE(result.rows().size(), 2);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown site type") << QStringList { QStringLiteral("--type"), QStringLiteral("nosuch") };
        QTest::newRow("concurrency zero") << QStringList { QStringLiteral("--concurrency"), QStringLiteral("0") };
        QTest::newRow("concurrency not a number")
            << QStringList { QStringLiteral("--concurrency"), QStringLiteral("x") };
        QTest::newRow("unknown group") << QStringList { QStringLiteral("--group"), QStringLiteral("没有这组") };
    }
    void refusesBadOptions()
    {
        QFETCH(QStringList, args);
        CliProcess cli;
        const CliProcess::Result result = cli.run(QStringList { QStringLiteral("check-accounts") } + args);
        // Exit 2 stands for a refused command line, apart from the 1 for a failed account. There
        // are no accounts in this data folder, so the refusal can come only from the options.
        QCOMPARE(result.code, 2);
        QVERIFY(!result.errText().isEmpty());
    }
};

POSTLOOM_TEST(CliCheckTest)
#include "CliCheckTest.moc"
