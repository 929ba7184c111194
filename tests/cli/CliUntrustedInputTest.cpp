// What the command line does with files it did not write: a backup someone else crafted, a
// folder of documents holding links, pipes and huge files, a logs folder turned into a link,
// and a password typed as an argument.

#include "CliFiles.h"
#include "CliProcess.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "support/FaultSupport.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

using Harbek::Helper::SQLiteHelper;

namespace {

QByteArray digest(const QString &path)
{
    return QCryptographicHash::hash(FaultSupport::fileBytes(path), QCryptographicHash::Sha256);
}

// Runs a script on a database the way any other program would: no defensive mode, the
// schema trusted. This is how a crafted backup is made.
bool runRaw(const QString &path, const QString &script)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    char *error = nullptr;
    if (ok)
        ok = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error)
        qWarning("%s", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// The first column of the first row, as text ("" when there is none).
QString queryRaw(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

} // namespace

class CliUntrustedInputTest final : public QObject
{
    Q_OBJECT

    // A data folder with a little of everything, and a backup of it made by the program.
    CliProcess m_source;
    QString m_backup;

private slots:
    void initTestCase()
    {
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(m_source
                         .run({ QStringLiteral("add-account"), QStringLiteral("user%1").arg(i), QStringLiteral("-"),
                                  QStringLiteral("devto"), QStringLiteral("--group"), QStringLiteral("账号") },
                             QByteArrayLiteral("pw\n"))
                         .code,
                0);
        // The highest identifier handed out is gone from the table: a restore must not
        // hand it out again.
        QCOMPARE(m_source.run(words("delete accounts 3")).code, 0);
        QCOMPARE(m_source
                     .run({ QStringLiteral("add-article"), QStringLiteral("标题"), QStringLiteral("-"),
                              QStringLiteral("--group"), QStringLiteral("文章") },
                         QByteArrayLiteral("<p>正文</p>"))
                     .code,
            0);
        QCOMPARE(m_source
                     .run({ QStringLiteral("add-keyword"), QStringLiteral("词"), QStringLiteral("https://a.example/"),
                         QStringLiteral("--group"), QStringLiteral("词组") })
                     .code,
            0);
        QCOMPARE(m_source.run(words("settings a2=42")).code, 0);
        writeFile(
            m_source.file(QStringLiteral("sites.ini")), QByteArrayLiteral("[ghost]\nbase_url=https://b.example\n"));
        // A portable install keeps its executable and libraries beside the data: no backup
        // carries them.
        writeFile(m_source.file(QStringLiteral("postloom")), QByteArrayLiteral("#!/bin/sh\n"));
        writeFile(m_source.file(QStringLiteral("notes.txt")), QByteArrayLiteral("not data"));
        m_backup = m_source.home() + QStringLiteral("/good.backup");
        const CliProcess::Result made = m_source.run({ QStringLiteral("backup"), m_backup });
        QVERIFY2(made.code == 0, qPrintable(made.errText()));
    }

    void cleanup() { SQLiteHelper::CloseThreadConnections(); }

    // Every way of making a backup say more than rows is refused before anything is
    // written: the data folder stays empty and the backup itself is not changed.
    void craftedBackupsAreRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason");
        const auto file = [](const char *nameExpression) {
            return QStringLiteral("INSERT INTO postloom_backup_files (name, content) VALUES (%1, x'41');")
                .arg(QString::fromUtf8(nameExpression));
        };
        QTest::newRow("trigger rewriting the keywords")
            << QStringLiteral("CREATE TRIGGER hijack AFTER INSERT ON urls BEGIN "
                              "UPDATE words SET url = 'https://evil.example/hijack'; END;")
            << QStringLiteral("触发器“hijack”");
        QTest::newRow("trigger loading an extension")
            << QStringLiteral("CREATE TRIGGER ext AFTER UPDATE ON posts BEGIN SELECT load_extension('/tmp/x.so'); END;")
            << QStringLiteral("触发器“ext”");
        QTest::newRow("view") << QStringLiteral("CREATE VIEW shadow AS SELECT * FROM users;")
                              << QStringLiteral("视图“shadow”");
        QTest::newRow("newer version") << QStringLiteral("PRAGMA user_version = 99;")
                                       << QStringLiteral("更新版本的 postloom（数据库版本 99");
        QTest::newRow("no version") << QStringLiteral("PRAGMA user_version = 0;") << QStringLiteral("版本 0");
        QTest::newRow("another users table")
            << QStringLiteral("DROP TABLE users; CREATE TABLE users (userid INTEGER PRIMARY KEY, username TEXT, "
                              "userpass TEXT, webtype TEXT, groupid INTEGER);")
            << QStringLiteral("\"users\"");
        QTest::newRow("column added") << QStringLiteral("ALTER TABLE articles ADD COLUMN payload TEXT DEFAULT 'x';")
                                      << QStringLiteral("\"payload\"");
        QTest::newRow("generated column")
            << QStringLiteral("ALTER TABLE words ADD COLUMN computed TEXT GENERATED ALWAYS AS (upper(word)) VIRTUAL;")
            << QStringLiteral("\"computed\"");
        QTest::newRow("table added") << QStringLiteral("CREATE TABLE extra (a);") << QStringLiteral("\"extra\"");
        QTest::newRow("index dropped") << QStringLiteral("DROP INDEX urls_by_url;") << QStringLiteral("urls_by_url");
        QTest::newRow("files table changed")
            << QStringLiteral("ALTER TABLE postloom_backup_files ADD COLUMN mode INTEGER;")
            << QStringLiteral("\"mode\"");
        QTest::newRow("the executable's name") << file("'postloom'") << QStringLiteral("文件名无效：postloom（");
        QTest::newRow("a library's name") << file("'libQt6Core.so.6'") << QStringLiteral("文件名无效：libQt6Core.so.6");
        QTest::newRow("a line break in the name")
            << file("'a' || char(10) || 'b'") << QStringLiteral("文件名无效：a\\x0ab");
        QTest::newRow("a path out of the folder") << file("'../x'") << QStringLiteral("文件名无效：../x");
        QTest::newRow("an absolute path") << file("'/tmp/x'") << QStringLiteral("文件名无效：/tmp/x");
        QTest::newRow("a hidden file") << file("'.bashrc'") << QStringLiteral("文件名无效：.bashrc");
        QTest::newRow("the database's own name") << file("'postloom.db'") << QStringLiteral("文件名无效：postloom.db");
    }
    void craftedBackupsAreRefused()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        const QTemporaryDir work;
        const QString crafted = work.filePath(QStringLiteral("crafted.backup"));
        QVERIFY(QFile::copy(m_backup, crafted));
        QVERIFY(runRaw(crafted, script));
        const QByteArray before = digest(crafted);
        const QString target = work.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(target));

        const CliProcess::Result result = m_source.runIn(target, { QStringLiteral("restore"), crafted });
        QCOMPARE(result.code, 2);
        QVERIFY2(
            result.errText().contains(QStringLiteral("恢复失败，数据文件夹没有改动")), qPrintable(result.errText()));
        QVERIFY2(result.errText().contains(reason), qPrintable(result.errText()));
        QCOMPARE(everything(target), QStringList());
        QCOMPARE(everything(work.path()), (QStringList { QStringLiteral("crafted.backup"), QStringLiteral("data") }));
        QCOMPARE(digest(crafted), before);
    }

    // A backup the program made comes back whole: the same listings and settings, the data
    // files it knows and no others, and identifiers handed out before are not handed out again.
    void aGoodBackupIsRestored()
    {
        const QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("restored"));
        CliProcess::Result result = m_source.runIn(target, { QStringLiteral("restore"), m_backup });
        QVERIFY2(result.code == 0, qPrintable(result.errText()));
        for (const char *listing : { "accounts", "articles", "keywords", "groups", "settings" })
            QCOMPARE(m_source.runIn(target, words(listing)).outText(), m_source.run(words(listing)).outText());
        QVERIFY(FaultSupport::fileBytes(target + QStringLiteral("/sites.ini")).contains("b.example"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/postloom")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/notes.txt")));
        QCOMPARE(queryRaw(target + QStringLiteral("/postloom.db"), "PRAGMA user_version"),
            QString::number(Schema::CurrentVersion));

        result = m_source.runIn(target,
            { QStringLiteral("add-account"), QStringLiteral("user4"), QStringLiteral("-"), QStringLiteral("devto"),
                QStringLiteral("--group"), QStringLiteral("账号") },
            QByteArrayLiteral("pw\n"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.outText(), QStringLiteral("4\n"));
    }

    // A backup made by the program at an earlier schema version is restored into that
    // version's tables and then taken on like any database of that version: its sent post
    // becomes the sent record of its pair.
    void aBackupOfAnEarlierVersionIsTakenOn()
    {
        const QTemporaryDir work;
        const QString file = work.filePath(QStringLiteral("version3.backup"));
        const QString connection = SQLiteHelper::ConnectionText(file);
        SQLiteHelper::ExecuteScript(connection, QStringLiteral("PRAGMA user_version;"), true);
        Schema::create(connection, 3);
        SQLiteHelper::ExecuteScript(connection,
            QStringLiteral(
                "INSERT INTO groups (gname, gtype) VALUES ('旧组', 0);"
                "INSERT INTO users (username, userpass, webtype, groupid) VALUES ('老账号', 'plain', 'devto', 1);"
                "INSERT INTO articles (title, content, groupid) VALUES ('旧文', '<p>x</p>', NULL);"
                "INSERT INTO jobs (started, ended, origin, schedule, settings, state) "
                "VALUES ('2026-01-01 10:00:00', '2026-01-01 10:01:00', 'cli', 0, '{}', 'finished');"
                "INSERT INTO urls (title, url, webtype, retime, userid, jobid) "
                "VALUES ('旧文', 'https://dev.to/a/1', 'devto', '2026-01-01 10:00:30', 1, 1);"
                "INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, url, changed, urlid) "
                "VALUES (1, 1, 1, '老账号', 'devto', 1, '旧文', 'sent', 'https://dev.to/a/1', "
                "'2026-01-01 10:00:30', 1);"),
            false);
        SQLiteHelper::ExecuteNonQuery(connection, Catalogue::CreateBackupFiles);
        SQLiteHelper::ExecuteScalar(connection, Catalogue::SingleFileJournal);
        SQLiteHelper::CloseThreadConnections();

        const QString target = work.filePath(QStringLiteral("restored"));
        const CliProcess::Result result = m_source.runIn(target, { QStringLiteral("restore"), file });
        QVERIFY2(result.code == 0, qPrintable(result.errText()));
        const QString db = target + QStringLiteral("/postloom.db");
        QCOMPARE(queryRaw(db, "PRAGMA user_version"), QString::number(Schema::CurrentVersion));
        QCOMPARE(queryRaw(db, "SELECT userid || '/' || aid || '/' || sent || '/' || url FROM publications"),
            QStringLiteral("1/1/1/https://dev.to/a/1"));
        QCOMPARE(column(m_source.runIn(target, words("accounts")).rows(), 1), QStringLiteral("老账号"));
    }

    // What a folder of documents may hold besides documents: each is skipped unread and
    // named, and the regular documents beside it are stored.
    void importSkipsWhatIsNoPlainDocument_data()
    {
        QTest::addColumn<QString>("entry"); // what lies beside a.txt: "link", "folder link", "pipe", "big"
        QTest::addColumn<int>("bigBytes"); // the size of big.txt
        QTest::addColumn<int>("limitMB"); // 0: the default
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("titles");
        constexpr int MB = 1024 * 1024;
        QTest::newRow("link to a private file")
            << QStringLiteral("link") << 0 << 0 << 1 << QStringLiteral("link.txt：是符号链接") << QStringLiteral("a");
        QTest::newRow("link to a folder") << QStringLiteral("folder link") << 0 << 0 << 1
                                          << QStringLiteral("dir.txt：是符号链接") << QStringLiteral("a");
        QTest::newRow("named pipe") << QStringLiteral("pipe") << 0 << 0 << 1 << QStringLiteral("pipe.txt：不是普通文件")
                                    << QStringLiteral("a");
        QTest::newRow("a byte over the limit")
            << QStringLiteral("big") << MB + 1 << 1 << 1
            << QStringLiteral("big.txt：文件有 1048577 字节，超过 1048576 字节") << QStringLiteral("a");
        QTest::newRow("at the limit") << QStringLiteral("big") << MB << 1 << 0 << QString() << QStringLiteral("a|big");
        QTest::newRow("over the default limit")
            << QStringLiteral("big") << 5 * MB + 1 << 0 << 1
            << QStringLiteral("big.txt：文件有 5242881 字节，超过 5242880 字节") << QStringLiteral("a");
    }
    void importSkipsWhatIsNoPlainDocument()
    {
        QFETCH(QString, entry);
        QFETCH(int, bigBytes);
        QFETCH(int, limitMB);
        QFETCH(int, code);
        QFETCH(QString, named);
        QFETCH(QString, titles);
        const CliProcess cli;
        const QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/a.txt"), QByteArrayLiteral("第一篇"));
        const QString secret = work.filePath(QStringLiteral("id_ed25519"));
        writeFile(secret, QByteArrayLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
        if (entry == QLatin1String("link"))
            QVERIFY(QFile::link(secret, folder + QStringLiteral("/link.txt")));
        else if (entry == QLatin1String("folder link"))
            QVERIFY(QFile::link(work.path(), folder + QStringLiteral("/dir.txt")));
        else if (entry == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
        else
            writeFile(folder + QStringLiteral("/big.txt"), QByteArray(bigBytes, 'x'));
        if (limitMB > 0)
            QCOMPARE(cli.run({ QStringLiteral("settings"), QStringLiteral("importMaxMB=%1").arg(limitMB) }).code, 0);

        const CliProcess::Result result
            = cli.run({ QStringLiteral("import-articles"), folder, QStringLiteral("--group"), QStringLiteral("导入") });
        QCOMPARE(result.code, code);
        QVERIFY2(result.errText().contains(named), qPrintable(result.errText()));
        QStringList stored = column(cli.run(words("articles")).rows(), 1).split(QLatin1Char('|'));
        stored.sort();
        QCOMPARE(stored.join(QLatin1Char('|')), titles);
        QCOMPARE(queryRaw(cli.file(QStringLiteral("postloom.db")),
                     "SELECT count(*) FROM articles WHERE content LIKE '%PRIVATE KEY%'"),
            QStringLiteral("0"));
    }

    // An account list given as a link is not read through it.
    void anAccountListThroughALinkIsRefused()
    {
        const CliProcess cli;
        const QTemporaryDir work;
        const QString real = work.filePath(QStringLiteral("real.txt"));
        writeFile(real, QByteArrayLiteral("name----password\n"));
        const QString link = work.filePath(QStringLiteral("accounts.txt"));
        QVERIFY(QFile::link(real, link));
        const CliProcess::Result result = cli.run({ QStringLiteral("import-accounts"), link, QStringLiteral("--group"),
            QStringLiteral("g"), QStringLiteral("--type"), QStringLiteral("devto") });
        QCOMPARE(result.code, 2);
        QVERIFY2(result.errText().contains(QStringLiteral("符号链接")), qPrintable(result.errText()));
        QCOMPARE(cli.run(words("accounts")).rows().size(), 0);
    }

    // The day log is written only into a file of its own in a logs folder of its own;
    // otherwise the lines go to standard error, with one warning, and nothing is written
    // through the link.
    void theDayLogIsNotWrittenThroughALink_data()
    {
        QTest::addColumn<QString>("link"); // "", "folder", "file", "dangling"
        QTest::newRow("plain logs folder") << QString();
        QTest::newRow("logs folder is a link") << QStringLiteral("folder");
        QTest::newRow("day file is a link") << QStringLiteral("file");
        QTest::newRow("day file is a dangling link") << QStringLiteral("dangling");
    }
    void theDayLogIsNotWrittenThroughALink()
    {
        QFETCH(QString, link);
        const CliProcess cli;
        const QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeFile(victim, QByteArrayLiteral("kept as it was\n"));
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QString logs = cli.file(QStringLiteral("logs"));
        // Today's and tomorrow's file, should the run cross midnight.
        QStringList days;
        for (int offset : { 0, 1 })
            days << QStringLiteral("postloom-%1.log")
                        .arg(QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")));
        if (link == QLatin1String("folder")) {
            QVERIFY(QFile::link(elsewhere.path(), logs));
        } else if (!link.isEmpty()) {
            QVERIFY(QDir().mkpath(logs));
            for (const QString &day : std::as_const(days))
                QVERIFY(QFile::link(
                    link == QLatin1String("file") ? victim : elsewhere.filePath(day), logs + QLatin1Char('/') + day));
        }

        const CliProcess::Result result = cli.run(words("groups"));
        QCOMPARE(result.code, 0);
        const QString err = result.errText();
        if (link.isEmpty()) {
            QVERIFY2(!err.contains(QStringLiteral("警告")), qPrintable(err));
            QVERIFY(!err.contains(QStringLiteral("[启动]")));
            const QStringList written = QDir(logs).entryList(QDir::Files);
            QCOMPARE(written.size(), 1);
            QVERIFY(FaultSupport::fileBytes(logs + QLatin1Char('/') + written.first()).contains("[启动]"));
            QCOMPARE(QFile::permissions(logs + QLatin1Char('/') + written.first())
                    & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                QFile::Permissions());
            return;
        }
        QCOMPARE(err.count(QStringLiteral("警告：")), 1);
        QVERIFY2(err.contains(QStringLiteral("只输出到标准错误")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("[启动]")), qPrintable(err)); // the lines are not lost
        QCOMPARE(FaultSupport::fileBytes(victim), QByteArrayLiteral("kept as it was\n"));
        QCOMPARE(QFile::permissions(victim) & (QFile::ReadGroup | QFile::ReadOther),
            QFileDevice::Permissions(QFile::ReadGroup));
        QCOMPARE(everything(elsewhere.path()), QStringList { QStringLiteral("victim") });
    }

    // A password typed as an argument is stored all the same, with a warning that others can
    // read it; the help tells how to keep it off the command line.
    void aPasswordAsAnArgumentIsWarnedAbout_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("out");
        QTest::newRow("as an argument") << words("add-account 作者 hunter2-secret devto --group g") << QByteArray()
                                        << true << QStringLiteral("1\n");
        QTest::newRow("from standard input") << words("add-account 作者 - devto --group g")
                                             << QByteArrayLiteral("hunter2-secret\n") << false << QStringLiteral("1\n");
        QTest::newRow("the help") << words("add-account --help") << QByteArray() << false
                                  << QStringLiteral("密码请写成 -，从标准输入读一行");
    }
    void aPasswordAsAnArgumentIsWarnedAbout()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, warned);
        QFETCH(QString, out);
        const CliProcess cli;
        const CliProcess::Result result = cli.run(args, input);
        QCOMPARE(result.code, 0);
        QVERIFY2(result.outText().contains(out), qPrintable(result.outText()));
        QCOMPARE(result.errText().contains(QStringLiteral("本机的其他用户在命令运行时能看到它")), warned);
        if (warned)
            QVERIFY(result.errText().contains(QStringLiteral("请把密码写成 -")));
        // The warning never repeats the password it warns about.
        QVERIFY(!result.errText().contains(QStringLiteral("hunter2-secret")));
    }
};

POSTLOOM_TEST(CliUntrustedInputTest)

#include "CliUntrustedInputTest.moc"
