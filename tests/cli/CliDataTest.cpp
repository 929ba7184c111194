// The data commands as a script runs them: imports, then listings, the single-record
// commands, groups by name or id, bulk commands, export, backup and restore, and a data
// folder whose key is not at hand.

#include "CliFiles.h"
#include "CliProcess.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "storage/Catalogue.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <atomic>
#include <thread>

using Harbek::Helper::SQLiteHelper;

namespace {

// The records of an RFC 4180 text (quoted fields, doubled quotes, CRLF between records).
QList<QStringList> csvRecords(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            field.clear();
            records << record;
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

} // namespace

class CliDataTest final : public QObject
{
    Q_OBJECT

private slots:
    // Some tests open a command's database in this process. Connections are kept per thread, so
    // they are closed after each test, before the next one works with another data folder.
    void cleanup() { SQLiteHelper::CloseThreadConnections(); }

    void importAccountsThenList()
    {
        const CliProcess cli;
        const QString list = cli.file(QStringLiteral("accounts.txt"));
        // CRLF and LF mixed, a line without the separator, a duplicate line, and a third
        // field that is ignored.
        writeFile(
            list, QByteArrayLiteral("张三----pass1\r\nno separator here\r\nlisi----pw2----extra\n\n张三----again\n"));
        const QStringList import { QStringLiteral("import-accounts"), list, QStringLiteral("--group"),
            QStringLiteral("夜间"), QStringLiteral("--type"), QStringLiteral("telegraph") };
        CliProcess::Result result = cli.run(import);
        QCOMPARE(result.code, 1); // a line could not be imported
        QVERIFY2(result.errText().contains(QStringLiteral("存入 2 个")), qPrintable(result.errText()));
        QVERIFY(result.errText().contains(QStringLiteral("第 2 行：没有分隔符")));
        QVERIFY(result.errText().contains(QStringLiteral("重复（已有的账号或文件中重复的行）1 个")));

        result = cli.run({ QStringLiteral("accounts") });
        QCOMPARE(result.code, 0);
        QCOMPARE(
            result.outText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("id\tname\ttype\tgroup\thealth\tproxy"));
        QCOMPARE(column(result.rows(), 1), QStringLiteral("张三|lisi"));
        QCOMPARE(column(result.rows(), 2), QStringLiteral("telegraph|telegraph"));
        QCOMPARE(column(result.rows(), 3), QStringLiteral("夜间|夜间"));
        QVERIFY(!result.outText().contains(QStringLiteral("pass1"))); // never a password

        // Again: every account is a duplicate of a stored one, which alone is no failure.
        writeFile(list, QByteArrayLiteral("张三----pass1\nlisi----pw2\n"));
        result = cli.run(import);
        QCOMPARE(result.code, 0);
        QVERIFY(result.errText().contains(QStringLiteral("存入 0 个")));
        QCOMPARE(cli.run({ QStringLiteral("accounts") }).rows().size(), 2);
        result = cli.run(import + QStringList { QStringLiteral("--allow-duplicates") });
        QCOMPARE(result.code, 0);
        QCOMPARE(cli.run({ QStringLiteral("accounts") }).rows().size(), 4);
        // Another site type is another account.
        QCOMPARE(
            cli.run({ QStringLiteral("accounts"), QStringLiteral("--type"), QStringLiteral("devto") }).rows().size(),
            0);

        QCOMPARE(cli.run({ QStringLiteral("import-accounts"), cli.file(QStringLiteral("missing.txt")),
                             QStringLiteral("--group"), QStringLiteral("夜间"), QStringLiteral("--type"),
                             QStringLiteral("telegraph") })
                     .code,
            2);
    }

    void importArticlesThenList()
    {
        const CliProcess cli;
        QDir(cli.dataFolder()).mkdir(QStringLiteral("docs"));
        const QString docs = cli.file(QStringLiteral("docs"));
        writeFile(docs + QStringLiteral("/第一篇.txt"), QStringLiteral("<p>正文一</p>").toUtf8());
        QStringEncoder gbk("GB18030");
        writeFile(docs + QStringLiteral("/第二篇.txt"), QByteArray(gbk.encode(QStringLiteral("<p>正文二</p>"))));
        writeFile(docs + QStringLiteral("/坏的.txt"), QByteArray("\xFF\xFE\x00", 3)); // UTF-16 cut in half
        writeFile(docs + QStringLiteral("/readme.md"), QByteArrayLiteral("not a text document"));
        // The extension in capitals or mixed, as a Windows editor may save it.
        writeFile(docs + QStringLiteral("/第三篇.TXT"), QStringLiteral("<p>正文三</p>").toUtf8());
        writeFile(docs + QStringLiteral("/第四篇.Txt"), QStringLiteral("<p>正文四</p>").toUtf8());
        writeFile(docs + QStringLiteral("/空的.TXT"), QByteArray());

        CliProcess::Result result
            = cli.run({ QStringLiteral("import-articles"), docs, QStringLiteral("--group"), QStringLiteral("文章组") });
        QCOMPARE(result.code, 1);
        QVERIFY2(result.errText().contains(
                     QStringLiteral("存入 4 篇（文件夹中有 6 个 TXT 文档），跳过 1 个空文件，未能导入 1 个文件")),
            qPrintable(result.errText()));
        // Each document not stored is named: the skipped one and the one that failed.
        QVERIFY2(result.errText().contains(QStringLiteral("跳过的空文件：空的.TXT")), qPrintable(result.errText()));
        QVERIFY(result.errText().contains(QStringLiteral("坏的.txt")));
        QVERIFY(!result.errText().contains(QStringLiteral("readme.md")));

        result = cli.run({ QStringLiteral("articles"), QStringLiteral("--group"), QStringLiteral("文章组") });
        QCOMPARE(result.code, 0);
        QStringList titles = column(result.rows(), 1).split(QLatin1Char('|'));
        titles.sort();
        QStringList expected { QStringLiteral("第一篇"), QStringLiteral("第二篇"), QStringLiteral("第三篇"),
            QStringLiteral("第四篇") };
        expected.sort();
        QCOMPARE(titles, expected);
        // The GBK file's body came through the same decoding as the page's import.
        result = cli.run({ QStringLiteral("export"), QStringLiteral("articles") });
        QVERIFY(result.outText().contains(QStringLiteral("<p>正文二</p>")));
    }

    // import-articles --tags gives every imported article the tags, so that a site type
    // that requires one (Qiita) takes them: the plan counts no refusal then.
    void importArticlesWithTags_data()
    {
        QTest::addColumn<QStringList>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("tags"); // of each stored article
        QTest::addColumn<int>("refused"); // posts the plan says Qiita will refuse
        QTest::newRow("without --tags") << QStringList() << 0 << QString() << 2;
        QTest::newRow("--tags") << QStringList { QStringLiteral("--tags"), QStringLiteral(" Python, Qt ") } << 0
                                << QStringLiteral("Python, Qt") << 0;
        QTest::newRow("--tags=") << QStringList { QStringLiteral("--tags=C++") } << 0 << QStringLiteral("C++") << 0;
        QTest::newRow("--tags empty") << QStringList { QStringLiteral("--tags"), QStringLiteral(" ") } << 2 << QString()
                                      << -1;
    }
    void importArticlesWithTags()
    {
        QFETCH(QStringList, option);
        QFETCH(int, code);
        QFETCH(QString, tags);
        QFETCH(int, refused);
        const CliProcess cli;
        QDir(cli.dataFolder()).mkdir(QStringLiteral("docs"));
        const QString docs = cli.file(QStringLiteral("docs"));
        writeFile(docs + QStringLiteral("/第一篇.txt"), QStringLiteral("正文一").toUtf8());
        writeFile(docs + QStringLiteral("/第二篇.txt"), QStringLiteral("正文二").toUtf8());
        CliProcess::Result result = cli.run(
            QStringList { QStringLiteral("import-articles"), docs, QStringLiteral("--group"), QStringLiteral("文章组") }
            + option);
        QCOMPARE(result.code, code);
        result = cli.run({ QStringLiteral("articles") });
        if (code != 0) {
            QCOMPARE(result.rows().size(), 0); // a usage error stores nothing
            return;
        }
        QCOMPARE(result.rows().size(), 2);
        for (const QStringList &row : result.rows())
            QCOMPARE(row.value(2), tags);

        QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("作者"), QStringLiteral("-"),
                             QStringLiteral("qiita"), QStringLiteral("--group"), QStringLiteral("账号组") },
                        QByteArrayLiteral("qiitaToken0123abcd\n"))
                     .code,
            0);
        result = cli.run({ QStringLiteral("send"), QStringLiteral("--accounts-group"), QStringLiteral("账号组"),
            QStringLiteral("--articles-group"), QStringLiteral("文章组"), QStringLiteral("--plan") });
        QCOMPARE(result.code, 0);
        int refusedRows = 0;
        for (const QStringList &row : result.rows())
            refusedRows += row.value(7).isEmpty() ? 0 : 1;
        QCOMPARE(refusedRows, refused);
        QCOMPARE(result.errText().contains(QStringLiteral("会被网站拒绝")), refused > 0);
    }

    void addCommandsAndEscaping()
    {
        const CliProcess cli;
        // The body from stdin; a title holding a tab, a backslash and a line break.
        const QString title = QStringLiteral("一\t二\\三\n四");
        CliProcess::Result result
            = cli.run({ QStringLiteral("add-article"), title, QStringLiteral("-"), QStringLiteral("--group"),
                          QStringLiteral("g"), QStringLiteral("--tags"), QStringLiteral("a,b") },
                QStringLiteral("<p>从标准输入</p>").toUtf8());
        QCOMPARE(result.code, 0);
        // On success stdout holds nothing but the new id, which a script can capture. For other
        // text toInt() gives 0 and the next check fails.
        const QString id = result.outText().trimmed();
        QVERIFY(id.toInt() > 0);
        result = cli.run({ QStringLiteral("articles") });
        // Tab, backslash and line break come out as two characters each, so a record stays on one
        // line with four fields. Doubling the backslash is what keeps an escaped tab distinct from
        // a backslash followed by "t".
        QCOMPARE(result.outText(), QStringLiteral("id\ttitle\ttags\tgroup\n%1\t一\\t二\\\\三\\n四\ta,b\tg\n").arg(id));

        // No input is passed to this run, so "-" reads an empty body.
        QCOMPARE(cli.run({ QStringLiteral("add-article"), QStringLiteral("空"), QStringLiteral("-"),
                             QStringLiteral("--group"), QStringLiteral("g") })
                     .code,
            2); // an empty body, as the editor refuses it

        // The password from stdin: it never stands on the command line.
        result = cli.run({ QStringLiteral("add-account"), QStringLiteral("王五"), QStringLiteral("-"),
                             QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("g") },
            QByteArrayLiteral("s3cret\n"));
        QCOMPARE(result.code, 0);
        QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("赵六"), QStringLiteral("-"),
                             QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("g") })
                     .code,
            2); // nothing on stdin
        // An unknown site type is refused before anything is stored, so 王五 remains the one account
        // and the query below finds a single row.
        QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("赵六"), QStringLiteral("pw"),
                             QStringLiteral("nosuchtype"), QStringLiteral("--group"), QStringLiteral("g") })
                     .code,
            2);
        // Stored sealed, like the editor stores it.
        const QString db = SQLiteHelper::ConnectionText(cli.file(QStringLiteral("postloom.db")));
        const QString stored = SQLiteHelper::ExecuteScalar(db, QStringLiteral("SELECT userpass FROM users")).toString();
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        // Needed beside the check above, which an empty value would pass as well.
        QVERIFY(!stored.isEmpty());

        result = cli.run({ QStringLiteral("add-keyword"), QStringLiteral("关键词"),
            QStringLiteral("https://example.com/k"), QStringLiteral("--group"), QStringLiteral("kw") });
        QCOMPARE(result.code, 0);
        // A link that is no web address never gets in: it would go into every post.
        for (const QString &bad : { QStringLiteral("javascript:alert(1)"), QStringLiteral("java\tscript:alert(1)"),
                 QStringLiteral("data:text/html,x"), QStringLiteral("/relative") }) {
            // The samples cover a script address, the same with a tab inside the scheme, which
            // browsers remove when they parse a URL, a data address and a path without a scheme. A
            // plain comparison with "javascript:" would let the second one in.
            const CliProcess::Result refused = cli.run({ QStringLiteral("add-keyword"), QStringLiteral("坏"), bad,
                QStringLiteral("--group"), QStringLiteral("kw") });
            QCOMPARE(refused.code, 2);
            QVERIFY2(refused.errText().contains(QStringLiteral("http")), qPrintable(refused.errText()));
        }
        result = cli.run({ QStringLiteral("keywords") });
        // The refused links left no record behind.
        QCOMPARE(result.rows().size(), 1);
        QCOMPARE(result.rows().value(0).mid(1),
            QStringList({ QStringLiteral("关键词"), QStringLiteral("https://example.com/k"), QStringLiteral("kw") }));

        // Every --group created its group once; add-group returns the existing id.
        result = cli.run({ QStringLiteral("groups") });
        // Three groups in all, although several commands named "g". Accounts and articles each
        // have their own "g", because a group belongs to one kind of record.
        QCOMPARE(column(result.rows(), 1), QStringLiteral("accounts|articles|keywords"));
        const QString articlesGroup = result.rows().at(1).at(0);
        QCOMPARE(cli.run({ QStringLiteral("add-group"), QStringLiteral("articles"), QStringLiteral("g") })
                     .outText()
                     .trimmed(),
            articlesGroup);
    }

    // Group names need not be unique: a name of two groups is refused with their ids, and
    // id:N names one of them.
    void ambiguousGroupNames()
    {
        const CliProcess cli;
        QCOMPARE(cli.run({ QStringLiteral("groups") }).code, 0); // creates the database
        const QString db = SQLiteHelper::ConnectionText(cli.file(QStringLiteral("postloom.db")));
        // Inserted straight into the database, because add-group returns the existing id for a
        // known name and so cannot create a second group of that name.
        for (int i = 0; i < 2; ++i)
            SQLiteHelper::ExecuteScalar(db, Catalogue::InsertGroup, { QStringLiteral("同名"), 1 });
        // Closed before the next command, which opens the same database from its own process.
        SQLiteHelper::CloseThreadConnections();
        CliProcess::Result result = cli.run({ QStringLiteral("add-account"), QStringLiteral("a"), QStringLiteral("p"),
            QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("同名") });
        QCOMPARE(result.code, 2);
        // The message lists the ids of both candidates, which the caller can then use as id:1 or
        // id:2.
        QVERIFY2(result.errText().contains(QStringLiteral("1、2")), qPrintable(result.errText()));
        QCOMPARE(cli.run({ QStringLiteral("accounts") }).rows().size(), 0); // nothing half-written

        result = cli.run({ QStringLiteral("add-account"), QStringLiteral("a"), QStringLiteral("p"),
            QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("id:2") });
        QCOMPARE(result.code, 0);
        QCOMPARE(
            cli.run({ QStringLiteral("accounts"), QStringLiteral("--group"), QStringLiteral("id:2") }).rows().size(),
            1);
        QCOMPARE(
            cli.run({ QStringLiteral("accounts"), QStringLiteral("--group"), QStringLiteral("id:1") }).rows().size(),
            0);
        // An id that no group has is an error; an empty listing would hide a mistyped id from a
        // script.
        QCOMPARE(cli.run({ QStringLiteral("accounts"), QStringLiteral("--group"), QStringLiteral("id:9") }).code, 2);
        // An article group of that id is not an account group.
        QCOMPARE(cli.run({ QStringLiteral("articles"), QStringLiteral("--group"), QStringLiteral("id:2") }).code, 2);
    }

    void deleteAndMove()
    {
        const CliProcess cli;
        // Three separate runs in a new data folder, so the accounts get the ids 1, 2 and 3 that
        // the commands below use.
        for (const char *name : { "a", "b", "c" })
            QCOMPARE(cli.run({ QStringLiteral("add-account"), QString::fromLatin1(name), QStringLiteral("p"),
                                 QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("一组") })
                         .code,
                0);
        // The target group does not exist yet; --group creates it here as it does for the add
        // commands.
        CliProcess::Result result = cli.run({ QStringLiteral("move"), QStringLiteral("accounts"), QStringLiteral("1"),
            QStringLiteral("3"), QStringLiteral("--group"), QStringLiteral("二组") });
        QCOMPARE(result.code, 0);
        // Accounts 1 and 3 have moved while 2 stays, and the listing keeps the order of the ids.
        QCOMPARE(column(cli.run({ QStringLiteral("accounts") }).rows(), 3), QStringLiteral("二组|一组|二组"));
        // One id of no record: the others are still deleted, and the exit says so.
        result = cli.run(
            { QStringLiteral("delete"), QStringLiteral("accounts"), QStringLiteral("2"), QStringLiteral("99") });
        // Exit 1 means that part of the work was done: account 2 is gone, and 99 is named on
        // stderr.
        QCOMPARE(result.code, 1);
        QVERIFY(result.errText().contains(QStringLiteral("99")));
        QCOMPARE(column(cli.run({ QStringLiteral("accounts") }).rows(), 1), QStringLiteral("a|c"));
    }

    // clear-logins forgets the cached logins of the accounts of one site type, the page's
    // 清除登录缓存 without the selection.
    void clearLogins()
    {
        const CliProcess cli;
        // Both accounts are called "a", so just the site type tells their cached logins apart.
        for (const char *type : { "devto", "qiita" })
            QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("a"), QStringLiteral("p"),
                                 QString::fromLatin1(type), QStringLiteral("--group"), QStringLiteral("g") })
                         .code,
                0);
        // This process seals with the command's key, in its data folder.
        QFile keyFile(cli.home() + QStringLiteral("/.config/postloom/user.key"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // The key has to match the command's own, otherwise neither side could read what the other
        // sealed. Key and data folder are set before the cache is reloaded and filled.
        Harbek::Helper::UserKey::inject(keyFile.readAll());
        Harbek::GlobalConfig::SetDataFolder(cli.dataFolder());
        Harbek::WebSubmit::CacheWebUser::Reload();
        Harbek::WebSubmit::CacheWebUser::SaveCache(
            QStringLiteral("devto"), QStringLiteral("a"), QStringLiteral("tok-d"));
        Harbek::WebSubmit::CacheWebUser::SaveCache(
            QStringLiteral("qiita"), QStringLiteral("a"), QStringLiteral("tok-q"));

        const CliProcess::Result result
            = cli.run({ QStringLiteral("clear-logins"), QStringLiteral("--type"), QStringLiteral("devto") });
        QCOMPARE(result.code, 0);
        QVERIFY2(result.errText().contains(QStringLiteral("1 个账号")), qPrintable(result.errText()));
        // Drops what this process remembers, so that the checks below see what the command left in
        // the data folder.
        Harbek::WebSubmit::CacheWebUser::Reload();
        QCOMPARE(Harbek::WebSubmit::CacheWebUser::GetCache(QStringLiteral("devto"), QStringLiteral("a")), QString());
        QCOMPARE(Harbek::WebSubmit::CacheWebUser::GetCache(QStringLiteral("qiita"), QStringLiteral("a")),
            QStringLiteral("tok-q"));
        // Key and cache belong to the whole process, so they are reset here for the tests that
        // follow.
        Harbek::WebSubmit::CacheWebUser::Reload();
        Harbek::Helper::UserKey::inject({});
    }

    // backup while another connection writes, restore into a new folder: the same
    // listings; restore never overwrites a folder that has a database.
    void backupAndRestore()
    {
        const CliProcess cli;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("user%1").arg(i), QStringLiteral("pw"),
                                 QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("备份组") })
                         .code,
                0);
        // Gives the settings listing a value of its own, so that the comparison after the restore
        // has something to find.
        QCOMPARE(cli.run({ QStringLiteral("settings"), QStringLiteral("a2=42") }).code, 0);
        writeFile(cli.file(QStringLiteral("sites.ini")), QByteArrayLiteral("[ghost]\nbase_url=https://blog.example\n"));

        // Another connection keeps writing while the backup is taken.
        const QString db = SQLiteHelper::ConnectionText(cli.file(QStringLiteral("postloom.db")));
        // Shared between the two threads and therefore atomic: one tells the writer to end, the
        // other counts finished inserts.
        std::atomic_bool stop { false };
        std::atomic_int written { 0 };
        std::thread writer([&] {
            while (!stop.load()) {
                SQLiteHelper::ExecuteNonQuery(db, Catalogue::InsertUrl,
                    { QStringLiteral("t"), QStringLiteral("https://x.example/"), QStringLiteral("devto"),
                        QStringLiteral("2026-12-20 10:00:00") });
                ++written;
            }
            // Connections belong to the thread that opened them, so the writer closes its own;
            // cleanup() runs on the main thread and would not reach them.
            SQLiteHelper::CloseThreadConnections();
        });
        // Waits until the writer is clearly at work, so the backup overlaps with its inserts and
        // is sure to find some rows.
        QTRY_VERIFY(written.load() > 10);
        const QString backup = cli.home() + QStringLiteral("/nightly.backup");
        CliProcess::Result result = cli.run({ QStringLiteral("backup"), backup });
        // The writer is stopped and joined before the checks that follow. A failing check returns
        // from the test, and destroying a thread that is still joinable would end the whole
        // process.
        stop = true;
        writer.join();
        QCOMPARE(result.code, 0);
        // The backup holds data that is still sealed, so the message says it can be used by the
        // same system user.
        QVERIFY2(result.errText().contains(QStringLiteral("同一个系统用户")), qPrintable(result.errText()));
        QVERIFY(QFileInfo::exists(backup));
        // The backup has to be complete as one file: a write-ahead log beside it would be lost
        // when the file is copied elsewhere.
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral("-wal")));
        QCOMPARE(cli.run({ QStringLiteral("backup"), backup }).code, 2); // never overwrites

        const QString restored = cli.home() + QStringLiteral("/restored");
        // Another data folder but the same home, so the same key is at hand and the restored data
        // can be read.
        result = cli.runIn(restored, { QStringLiteral("restore"), backup });
        QCOMPARE(result.code, 0);
        for (const char *listing : { "accounts", "groups", "settings" })
            QCOMPARE(cli.runIn(restored, { QString::fromLatin1(listing) }).outText(),
                cli.run({ QString::fromLatin1(listing) }).outText());
        // A consistent copy: some of the writer's rows, all of them whole.
        const qsizetype urls = cli.runIn(restored, { QStringLiteral("urls") }).rows().size();
        // The count grows after an insert has returned and is final once the thread has been
        // joined, so it is an upper limit for the rows in the copy.
        QVERIFY(urls > 0 && urls <= written.load());
        // The backup carries the site settings file along with the database.
        QFile ini(restored + QStringLiteral("/sites.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("blog.example"));

        // Into a folder that has a database: refused, nothing touched.
        result = cli.run({ QStringLiteral("restore"), backup });
        QCOMPARE(result.code, 2);
        QVERIFY(result.errText().contains(QStringLiteral("已有数据库")));
        // A backup whose file names lead out of the data folder restores nothing.
        const QString crafted = cli.home() + QStringLiteral("/crafted.backup");
        QVERIFY(QFile::copy(backup, crafted));
        // Adds a file entry to a copy of a good backup. From the target folder, "../escaped.txt"
        // would land in the home folder, which is where the test looks for it.
        SQLiteHelper::ExecuteNonQuery(SQLiteHelper::ConnectionText(crafted), Catalogue::InsertBackupFile,
            { QStringLiteral("../escaped.txt"), QByteArrayLiteral("outside") });
        SQLiteHelper::CloseThreadConnections();
        const QString target = cli.home() + QStringLiteral("/crafted-target");
        result = cli.runIn(target, { QStringLiteral("restore"), crafted });
        // One bad name refuses the whole backup. Database and sites.ini are missing from the
        // target as well, so the names must be checked before the first file is written.
        QCOMPARE(result.code, 2);
        QVERIFY(result.errText().contains(QStringLiteral("../escaped.txt")));
        QVERIFY(!QFileInfo::exists(cli.home() + QStringLiteral("/escaped.txt")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/postloom.db")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/sites.ini")));
        // A file that is not a backup.
        writeFile(cli.home() + QStringLiteral("/other.db"), QByteArray());
        // SQLite opens a file of zero bytes as an empty database without complaint, so restore has
        // to look for the contents of a backup and cannot rely on the open failing.
        QCOMPARE(cli.runIn(cli.home() + QStringLiteral("/new2"),
                        { QStringLiteral("restore"), cli.home() + QStringLiteral("/other.db") })
                     .code,
            2);
        QVERIFY(!QFileInfo::exists(cli.home() + QStringLiteral("/new2/postloom.db")));
    }

    void exportCsv()
    {
        const CliProcess cli;
        // The comma in the name forces the field into quotes; without them the row would have one
        // column too many.
        QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("名,字"), QStringLiteral("secret-pw"),
                             QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("g") })
                     .code,
            0);
        CliProcess::Result result = cli.run({ QStringLiteral("export"), QStringLiteral("accounts") });
        QCOMPARE(result.code, 0);
        // Compared as raw bytes, since the mark in front matters: spreadsheet programs use it to
        // recognise UTF-8. Lines end in CRLF, unlike the tab-separated listings.
        QVERIFY(result.out.startsWith("\xEF\xBB\xBF"
                                      "id,name,type,group\r\n"));
        QVERIFY(result.outText().contains(QStringLiteral("\"名,字\",devto,g\r\n")));
        QVERIFY(!result.outText().contains(QStringLiteral("secret-pw")));
        const QString file = cli.home() + QStringLiteral("/accounts.csv");
        QCOMPARE(cli.run({ QStringLiteral("export"), QStringLiteral("accounts"), file }).code, 0);
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // A file gets the very bytes that go to stdout, mark included, so both ways of exporting
        // are interchangeable.
        QCOMPARE(csv.readAll(), result.out);
        // Passwords are not among the things that can be exported, so the name is refused like an
        // unknown one.
        QCOMPARE(cli.run({ QStringLiteral("export"), QStringLiteral("passwords") }).code, 2);
    }

    // Every table's export writes a cell a spreadsheet would run (OWASP's list) as text, and
    // a terminal's control characters visibly, by the same rule as the send job page's export.
    void exportWritesFormulasAsText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("column"); // where the value shows in the export
        QTest::addColumn<QString>("cell"); // the cell as a spreadsheet reads it
        const QString link = QStringLiteral("=HYPERLINK(\"http://evil.example\",\"点我\")");
        QTest::newRow("accounts, a name") << QStringLiteral("accounts") << link << 1 << QStringLiteral("'") + link;
        QTest::newRow("accounts, a group")
            << QStringLiteral("accounts group") << QStringLiteral("@SUM(1+1)*cmd|' /C calc'!A0") << 3
            << QStringLiteral("'@SUM(1+1)*cmd|' /C calc'!A0");
        QTest::newRow("articles, a title")
            << QStringLiteral("articles") << QStringLiteral("+1+1") << 1 << QStringLiteral("'+1+1");
        QTest::newRow("articles, a tab first")
            << QStringLiteral("articles") << QStringLiteral("\t=1+1") << 1 << QStringLiteral("'\t=1+1");
        QTest::newRow("keywords, a word") << QStringLiteral("keywords") << QStringLiteral("=cmd|' /C calc'!A0") << 1
                                          << QStringLiteral("'=cmd|' /C calc'!A0");
        QTest::newRow("urls, a title") << QStringLiteral("urls") << QStringLiteral("-2+3") << 1
                                       << QStringLiteral("'-2+3");
        QTest::newRow("urls, terminal sequences")
            << QStringLiteral("urls") << QStringLiteral("\x1b]0;发布成功\x07\x1b[31m标题") << 1
            << QStringLiteral("\\x1b]0;发布成功\\x07\\x1b[31m标题");
    }
    void exportWritesFormulasAsText()
    {
        QFETCH(QString, table);
        QFETCH(QString, value);
        QFETCH(int, column);
        QFETCH(QString, cell);
        const CliProcess cli;
        if (table == QLatin1String("accounts")) {
            QCOMPARE(cli.run({ QStringLiteral("add-account"), value, QStringLiteral("pw"), QStringLiteral("devto"),
                                 QStringLiteral("--group"), QStringLiteral("g") })
                         .code,
                0);
        } else if (table == QLatin1String("accounts group")) {
            table = QStringLiteral("accounts");
            QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("名"), QStringLiteral("pw"),
                                 QStringLiteral("devto"), QStringLiteral("--group"), value })
                         .code,
                0);
        } else if (table == QLatin1String("articles")) {
            QCOMPARE(cli.run({ QStringLiteral("add-article"), value, QStringLiteral("-"), QStringLiteral("--group"),
                                 QStringLiteral("g") },
                            QByteArrayLiteral("<p>x</p>"))
                         .code,
                0);
        } else if (table == QLatin1String("keywords")) {
            QCOMPARE(cli.run({ QStringLiteral("add-keyword"), value, QStringLiteral("https://x.example/"),
                                 QStringLiteral("--group"), QStringLiteral("g") })
                         .code,
                0);
        } else {
            QCOMPARE(cli.run({ QStringLiteral("groups") }).code, 0); // the database, created
            SQLiteHelper::ExecuteNonQuery(SQLiteHelper::ConnectionText(cli.file(QStringLiteral("postloom.db"))),
                Catalogue::InsertUrl,
                { value, QStringLiteral("https://x.example/1"), QStringLiteral("devto"),
                    QStringLiteral("2026-12-20 10:00:00") });
            SQLiteHelper::CloseThreadConnections();
        }
        const CliProcess::Result result = cli.run({ QStringLiteral("export"), table });
        QCOMPARE(result.code, 0);
        QVERIFY(result.out.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> records = csvRecords(QString::fromUtf8(result.out.mid(3)));
        QCOMPARE(records.size(), 2); // the heading and the one record
        QCOMPARE(records.at(1).value(column), cell);
    }

    // Data sealed by one user's key, opened where that key is not at hand: exit 2 and the
    // way out (key-to-file), before anything is written.
    void keyNotAtHand()
    {
        CliProcess cli;
        QCOMPARE(cli.run({ QStringLiteral("add-account"), QStringLiteral("a"), QStringLiteral("pw"),
                             QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("g") })
                     .code,
            0);
        QTemporaryDir otherHome;
        // Changes the home folder, where the key file lies, and leaves the data folder as it is:
        // sealed data is there, its key is not.
        cli.useHome(otherHome.path());
        // One command that reads and one that writes; both must stop at the missing key.
        for (const QStringList &args : { QStringList { QStringLiteral("accounts") },
                 QStringList { QStringLiteral("settings"), QStringLiteral("a1=1") } }) {
            const CliProcess::Result result = cli.run(args);
            QCOMPARE(result.code, 2);
            QVERIFY2(result.errText().contains(QStringLiteral("postloom key-to-file")), qPrintable(result.errText()));
        }
        // The settings command would have written this file, so its absence shows that the refusal
        // came first.
        QVERIFY(!QFileInfo::exists(cli.file(QStringLiteral("postloom.cfg"))));
        // Without a keyring there is nothing to move.
        QCOMPARE(cli.run({ QStringLiteral("key-to-file") }).code, 2);
    }
};

POSTLOOM_TEST(CliDataTest)
#include "CliDataTest.moc"
