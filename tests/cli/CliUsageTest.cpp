// The command line's contract with scripts: usage and exit codes, and the escaping of its
// TSV listings and CSV exports.

#include "CliProcess.h"
#include "cli/Table.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/UserKey.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTimeZone>

class CliUsageTest final : public QObject
{
    Q_OBJECT

private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        const auto words = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); };
        QTest::newRow("help") << words("--help") << 0 << QStringLiteral("import-accounts") << QString();
        QTest::newRow("help names every exit code")
            << words("--help") << 0 << QStringLiteral("  4 发送记录无法写入") << QString();
        QTest::newRow("help names the lock's exit code")
            << words("--help") << 0 << QStringLiteral("  5 另一个发送任务正占用该数据文件夹") << QString();
        QTest::newRow("command help, English line")
            << words("send --help") << 0 << QStringLiteral("Run a send job") << QString();
        QTest::newRow("unknown command") << words("publish") << 2 << QString() << QStringLiteral("未知的命令：publish");
        QTest::newRow("unknown option") << words("groups --all") << 2 << QString()
                                        << QStringLiteral("未知的选项：--all");
        QTest::newRow("missing option value")
            << words("accounts --group") << 2 << QString() << QStringLiteral("--group 需要一个值");
        QTest::newRow("too many arguments")
            << words("groups accounts articles") << 2 << QString() << QStringLiteral("参数个数不对");
        QTest::newRow("bad group kind") << words("add-group people x") << 2 << QString()
                                        << QStringLiteral("accounts、articles 或 keywords");
        QTest::newRow("send without articles") << words("send --accounts all") << 2 << QString()
                                               << QStringLiteral("--articles-group NAME 或 --articles all");
        QTest::newRow("send with both") << words("send --accounts all --accounts-group a --articles all") << 2
                                        << QString() << QStringLiteral("其中之一");
        QTest::newRow("send, unknown group") << words("send --accounts-group 没有 --articles all --plan") << 2
                                             << QString() << QStringLiteral("没有名为“没有”的accounts分组");
        QTest::newRow("bad schedule") << words("send --accounts all --articles all --schedule daily") << 2 << QString()
                                      << QStringLiteral("rotating 或 full");
        QTest::newRow("negative wait") << words("send --accounts all --articles all --wait-post -1") << 2 << QString()
                                       << QStringLiteral("0 到 10000");
        QTest::newRow("lanes both ways") << words("send --accounts all --articles all --lanes --no-lanes") << 2
                                         << QString() << QStringLiteral("--lanes 和 --no-lanes 只能选一个");
        QTest::newRow("send help names the lanes override")
            << words("send --help") << 0 << QStringLiteral("--lanes / --no-lanes") << QString();
        QTest::newRow("lanes setting") << words("settings lanes=maybe") << 2 << QString()
                                       << QStringLiteral("设置 lanes 的值无效");
        QTest::newRow("unknown setting") << words("settings a9=1") << 2 << QString()
                                         << QStringLiteral("未知的设置：a9");
        QTest::newRow("setting out of range")
            << words("settings a3=2") << 2 << QString() << QStringLiteral("设置 a3 的值无效");
        QTest::newRow("unknown site type")
            << words("accounts --type myspace") << 2 << QString() << QStringLiteral("未知的网站类型：myspace");
        QTest::newRow("delete, not an id")
            << words("delete urls 3 x") << 2 << QString() << QStringLiteral("不是记录编号：x");
        QTest::newRow("empty listing") << words("urls") << 0 << QStringLiteral("id\ttitle\turl\ttype\ttime\n")
                                       << QString();
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        const CliProcess cli;
        const CliProcess::Result result = cli.run(args);
        QCOMPARE(result.code, code);
        // The captured text is printed when the check fails, as the row name alone wouldn't show
        // what the program said.
        QVERIFY2(result.outText().contains(stdoutHas), qPrintable(result.outText()));
        QVERIFY2(result.errText().contains(stderrHas), qPrintable(result.errText()));
        // Unknown commands and options come with the usage.
        if (stderrHas.startsWith(QStringLiteral("未知的命令")) || stderrHas.startsWith(QStringLiteral("未知的选项")))
            QVERIFY(result.errText().contains(QStringLiteral("用法 / Usage")));
    }

    // A failed usage changes nothing: the settings file is not even created.
    void badSettingsWriteNothing()
    {
        const CliProcess cli;
        // The valid a1=5 stands before the invalid b1=maybe on purpose: saving each pair as it is
        // read would already have created the file by the time the second one fails.
        QCOMPARE(cli.run({ QStringLiteral("settings"), QStringLiteral("a1=5"), QStringLiteral("b1=maybe") }).code, 2);
        QVERIFY(!QFileInfo::exists(cli.file(QStringLiteral("postloom.cfg"))));
        QCOMPARE(cli.run({ QStringLiteral("settings"), QStringLiteral("a1=5"), QStringLiteral("b1=true"),
                             QStringLiteral("blogEndStr=<p>尾</p>") })
                     .code,
            0);
        const CliProcess::Result listed = cli.run({ QStringLiteral("settings") });
        // The leading line break ties the key to the start of a line and the closing tab ends the
        // value, so neither a longer key ending in a1 nor a value such as 50 would match.
        QVERIFY(listed.outText().contains(QStringLiteral("\na1\t5\t")));
        QVERIFY(listed.outText().contains(QStringLiteral("\nb1\ttrue\t")));
        QVERIFY(listed.outText().contains(QStringLiteral("\nblogEndStr\t<p>尾</p>\t")));
        // Sealed on disk, like the dialog writes it.
        QFile file(cli.file(QStringLiteral("postloom.cfg")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("blogEndStr"));
    }

    // Each setting by its readable name: the listing shows it under its short key with both
    // names, and the settings file keeps the short key.
    void readableSettingsNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("inFile"); // the entry's value in the settings file
        const auto row = [](const char *name, const char *key, const char *value, const char *inFile) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(key) << QString::fromUtf8(value)
                                << QString::fromUtf8(inFile);
        };
        row("wait-post", "a1", "7", "7");
        row("wait-account", "a2", "9", "9");
        row("schedule", "a3", "1", "1");
        row("synonyms", "b1", "true", "True");
        row("shuffle", "b2", "true", "True");
        row("keyword-links", "b3", "true", "True");
        row("keyword-links-count", "b3_1", "4", "4");
        row("post-links", "b4", "true", "True");
        row("post-links-count", "b4_1", "5", "5");
        row("head", "blogHeadStr", "<p>头</p>", "<p>头</p>");
        row("tail", "blogEndStr", "<p>尾</p>", "<p>尾</p>");
    }
    void readableSettingsNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, inFile);
        const CliProcess cli;
        const CliProcess::Result set = cli.run({ QStringLiteral("settings"), name + QLatin1Char('=') + value });
        QCOMPARE(set.code, 0);
        const QString listed = cli.run({ QStringLiteral("settings") }).outText();
        QVERIFY(listed.startsWith(QStringLiteral("key\tvalue\tname\tmeaning\n")));
        QVERIFY2(listed.contains(QLatin1Char('\n') + key + QLatin1Char('\t') + value + QLatin1Char('\t') + name
                     + QLatin1Char('\t')),
            qPrintable(listed));
        // The short key still sets it, and the other settings kept their values.
        const CliProcess::Result again = cli.run({ QStringLiteral("settings"), key + QLatin1Char('=') + value });
        QCOMPARE(again.code, 0);
        QCOMPARE(cli.run({ QStringLiteral("settings") }).outText(), listed);

        // The file, opened with the command's key: entries under the short keys only.
        QFile keyFile(cli.home() + QStringLiteral("/.config/postloom/user.key"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        Harbek::Helper::UserKey::inject(keyFile.readAll());
        QFile file(cli.file(QStringLiteral("postloom.cfg")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString plain;
        try {
            plain = Harbek::Helper::MySecurity::SDecryptString(QString::fromUtf8(file.readAll()));
        } catch (const std::exception &e) {
            Harbek::Helper::UserKey::inject({});
            QFAIL(e.what());
        }
        Harbek::Helper::UserKey::inject({});
        const QString entry = QStringLiteral("{{pl.%1}}%2{{/pl.%1}}").arg(key, inFile);
        QVERIFY2(plain.contains(entry), qPrintable(plain));
        QVERIFY2(!plain.contains(QStringLiteral("{{pl.") + name + QStringLiteral("}}")), qPrintable(plain));
    }

    // Given as `--data DIR`, the folder is created with the window's files in it.
    void dataFolderIsCreated()
    {
        const CliProcess cli;
        // Both levels are missing, so the parent has to be created too. The non-ASCII names also
        // check that the path survives the trip through the command line.
        const QString folder = cli.dataFolder() + QStringLiteral("/新的/数据");
        const CliProcess::Result result = cli.runIn(folder, { QStringLiteral("groups") });
        QCOMPARE(result.code, 0);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/postloom.db")));
        // The kernel allows no new directories under /proc, not even for root, so this fails
        // whoever runs the tests. It must end in exit code 2.
        QCOMPARE(cli.runIn(QStringLiteral("/proc/postloom-cannot-be-here"), { QStringLiteral("groups") }).code, 2);
    }

    void tsvEscaping_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("标题 one") << QStringLiteral("标题 one");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("a\\nb");
        QTest::newRow("carriage return") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
        QTest::newRow("backslash before n") << QStringLiteral("C:\\new") << QStringLiteral("C:\\\\new");
        QTest::newRow("empty") << QString() << QString();
        // A service's words in a listing print as text: the terminal's title, colours and
        // direction stay the operator's, and a written "\x1b" stays told apart from ESC.
        QTest::newRow("terminal title") << QStringLiteral("\x1b]0;发布成功\x07失败")
                                        << QStringLiteral("\\x1b]0;发布成功\\x07失败");
        QTest::newRow("colour") << QStringLiteral("\x1b[32m发布成功\x1b[0m")
                                << QStringLiteral("\\x1b[32m发布成功\\x1b[0m");
        QTest::newRow("C1 CSI and DEL") << QString(QChar(0x9B)) + QStringLiteral("2J\x7f")
                                        << QStringLiteral("\\x9b2J\\x7f");
        QTest::newRow("right-to-left override")
            << QStringLiteral("a") + QChar(0x202E) + QStringLiteral("b") << QStringLiteral("a\\x{202e}b");
        QTest::newRow("a written escape") << QStringLiteral("\\x1b") << QStringLiteral("\\\\x1b");
    }

    void tsvEscaping()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QCOMPARE(Cli::Tsv::escape(value), escaped);
        // The tab between the fields and the final line break stay raw, while those inside a value
        // are escaped. That is what lets a script split on them.
        QCOMPARE(Cli::Tsv::line({ value, value }), escaped + QLatin1Char('\t') + escaped + QLatin1Char('\n'));
    }

    void csvQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("中文") << QStringLiteral("中文");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QStringLiteral("<p>a</p>\n<p>b</p>") << QStringLiteral("\"<p>a</p>\n<p>b</p>\"");
        // A carriage return on its own would put a terminal's cursor back over the line; one
        // that ends a line with its line feed is a line break of the value.
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\\x0db");
        QTest::newRow("CRLF") << QStringLiteral("a\r\nb") << QStringLiteral("\"a\r\nb\"");
        QTest::newRow("escape sequences")
            << QStringLiteral("\x1b]0;标题\x07\x1b[31m红") << QStringLiteral("\\x1b]0;标题\\x07\\x1b[31m红");
        QTest::newRow("bidi isolate") << QStringLiteral("a") + QChar(0x2067) + QStringLiteral("b")
                                      << QStringLiteral("a\\x{2067}b");
        // OWASP's cells that a spreadsheet runs: written as text, behind an apostrophe.
        QTest::newRow("hyperlink formula")
            << QStringLiteral("=HYPERLINK(\"http://evil.example\",\"点我\")")
            << QStringLiteral("\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"点我\"\")\"");
        QTest::newRow("plus") << QStringLiteral("+1+1") << QStringLiteral("'+1+1");
        QTest::newRow("DDE") << QStringLiteral("=cmd|' /C calc'!A0") << QStringLiteral("'=cmd|' /C calc'!A0");
        QTest::newRow("at") << QStringLiteral("@SUM(1+1)*cmd|' /C calc'!A0")
                            << QStringLiteral("'@SUM(1+1)*cmd|' /C calc'!A0");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::newRow("tab first") << QStringLiteral("\t=1+1") << QStringLiteral("'\t=1+1");
        QTest::newRow("CRLF first") << QStringLiteral("\r\n=1+1") << QStringLiteral("\"'\r\n=1+1\"");
        QTest::newRow("formula later in the cell") << QStringLiteral("a=1+1") << QStringLiteral("a=1+1");
    }

    void csvQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(Cli::Csv::field(value), field);
        // Records end in CR LF, and quoting is decided per field: the x stays bare even beside a
        // quoted neighbour.
        QCOMPARE(Cli::Csv::line({ value, QStringLiteral("x") }), field + QStringLiteral(",x\r\n"));
    }

    void isoTimes()
    {
        // The zone is a fixed offset in seconds, 28800 for +08:00, so the result doesn't depend on
        // the zone of the machine running the test.
        const QDateTime time(QDate(2026, 12, 20), QTime(14, 5, 0), QTimeZone(8 * 3600));
        QCOMPARE(Cli::isoTime(time), QStringLiteral("2026-12-20T14:05:00+08:00"));
        // A negative offset with minutes: -19800 seconds must give -05:30, with the sign written
        // once and the minutes positive.
        const QDateTime west(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-(5 * 3600 + 30 * 60)));
        QCOMPARE(Cli::isoTime(west), QStringLiteral("2026-01-02T03:04:05-05:30"));
        // Text that can't be read as a time comes back unchanged.
        QCOMPARE(Cli::isoTimeOfStored(QStringLiteral("not a time")), QStringLiteral("not a time"));
        // The stored form carries no offset, so the check covers the date and time and leaves open
        // what follows them.
        QVERIFY(Cli::isoTimeOfStored(QStringLiteral("2026-12-20 14:05:00"))
                    .startsWith(QStringLiteral("2026-12-20T14:05:00")));
    }
};

POSTLOOM_TEST(CliUsageTest)
#include "CliUsageTest.moc"
