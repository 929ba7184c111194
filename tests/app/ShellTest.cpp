#include "app/Form1.h"
#include "app/LogPane.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "state/GlobalConfig.h"
#include "state/Startup.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <sqlite3.h>

#include <thread>

namespace {

// Counts the load lines each page writes, by the page's log label.
class LoadCounter final
{
public:
    // The spy records from here on, so a counter must be made before the window whose loads it
    // counts.
    LoadCounter()
        : m_spy(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded)
    { }
    // Gives the total since construction or the last clear(), not since the last call. A line
    // counts when its label matches and its text starts with the loading words, so other lines
    // from the same page are ignored.
    int loads(const QString &label)
    {
        // Delivers lines still in the event queue; without this a load that has just been logged
        // could be missed.
        QCoreApplication::processEvents();
        int n = 0;
        for (const QList<QVariant> &args : std::as_const(m_spy))
            if (args.at(1).toString() == label && args.at(2).toString().startsWith(QStringLiteral("开始加载")))
                ++n;
        return n;
    }
    void clear() { m_spy.clear(); }

private:
    QSignalSpy m_spy;
};

// SHA-256 of the whole content, or an empty array when the file cannot be opened.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class ShellTest final : public QObject
{
    Q_OBJECT
private slots:
    // Dialogs keeps what was shown beyond a single test, so each test starts with an empty record.
    void init() { Harbek::ConfigFrm::Dialogs::clearShown(); }

    // Each row pairs a text with the id expected from it. Text without a complete pair of markers
    // gives an empty string, and a name may hold markers itself without changing the id.
    void getId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label") << GlobalConfig::MakeLabel(QStringLiteral("销售组"), QStringLiteral("12")) << "12";
        QTest::newRow("site type key") << GlobalConfig::MakeLabel(QStringLiteral("博客园"), QStringLiteral("cnblogs"))
                                       << "cnblogs";
        QTest::newRow("empty name part") << GlobalConfig::MakeLabel(QString(), QStringLiteral("7")) << "7";
        QTest::newRow("no markers") << "全部分组"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only an opening marker") << QString(QStringLiteral("a") + GlobalConfig::LabelOpen() + "3") << "";
        QTest::newRow("name holding an opening marker")
            << GlobalConfig::MakeLabel(QStringLiteral("a") + GlobalConfig::LabelOpen() + "b", QStringLiteral("5"))
            << "5";
        QTest::newRow("name holding a closing marker")
            << GlobalConfig::MakeLabel(QStringLiteral("a") + GlobalConfig::LabelClose() + "b", QStringLiteral("9"))
            << "9";
        // The name is itself a label with id 1, wrapped in a label with id 2. The answer must be
        // 2, so the last label in the text decides, not the first one found.
        QTest::newRow("name holding a whole label") << GlobalConfig::MakeLabel(
            GlobalConfig::MakeLabel(QStringLiteral("x"), QStringLiteral("1")), QStringLiteral("2"))
                                                    << "2";
    }
    void getId()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(GlobalConfig::GetID(text), expected);
    }

    void loadRunFillsFifteenSiteTypesOnce()
    {
        TempDataFolder folder(false);
        GlobalConfig::LoadRun();
        GlobalConfig::LoadRun();
        QCOMPARE(GlobalConfig::WebTypes.size(), 15);
        const QStringList expected { "wordpress_com", "livejournal", "dreamwidth", "blogger", "tumblr", "writeas",
            "telegraph", "devto", "hatena", "livedoor", "ghost", "microblog", "mataroa", "cnblogs", "qiita" };
        QStringList keys;
        for (const auto &e : GlobalConfig::WebTypes)
            keys << e.key;
        QCOMPARE(keys, expected);
        // The list and the registry come from one table: every site type shown can be posted to.
        for (const QString &key : keys)
            QVERIFY2(Harbek::WebSubmit::ServiceRegistry::find(key), qPrintable(key));
        QCOMPARE(GlobalConfig::WebTypes.name(QStringLiteral("cnblogs")), QStringLiteral("博客园"));
        QCOMPARE(
            GlobalConfig::WebTypes.nameOr(QStringLiteral("nosuch"), QStringLiteral("未知")), QStringLiteral("未知"));
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, GlobalConfig::WebTypes.add(QStringLiteral("qiita"), QStringLiteral("again")));
    }

    // A file that holds something else must be refused and left as it is. The hash taken before
    // and after shows that prepare wrote nothing into it, and the size check confirms the 4096
    // bytes are still there.
    void startupRefusesAFileThatIsNotADatabase()
    {
        TempDataFolder folder(false);
        const QString db = folder.file(QStringLiteral("postloom.db"));
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        const QByteArray before = fileHash(db);
        QString message;
        QVERIFY(!Startup::prepare(folder.path(), &message));
        QVERIFY2(message.contains(QStringLiteral("不是有效的数据库")), qPrintable(message));
        QCOMPARE(fileHash(db), before);
        QCOMPARE(QFileInfo(db).size(), 4096);
    }

    // An empty database file becomes a new database, and the log says so; a missing one is
    // created without a word about it.
    void startupNotesAnEmptyDatabaseFile_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("0-byte file") << true;
        QTest::newRow("no file") << false;
    }
    void startupNotesAnEmptyDatabaseFile()
    {
        QFETCH(bool, emptyFile);
        TempDataFolder folder(false);
        const QString db = folder.file(QStringLiteral("postloom.db"));
        if (emptyFile) {
            // Opening for writing is enough to create the file with 0 bytes; it is closed at the
            // end of this block, before prepare looks at it.
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Remembers the last sequence number before the start, or 0 when the backlog is empty.
        // Only later entries count below, so a note left by an earlier row or test cannot pass for
        // this one.
        const QList<Harbek::Log::ReLog::Entry> earlier = Harbek::Log::ReLog::Backlog();
        const qint64 before = earlier.isEmpty() ? 0 : earlier.last().seq;
        QString message;
        QVERIFY2(Startup::prepare(folder.path(), &message), qPrintable(message));
        // Holds for both rows: the tables must have reached the file on disk, which is no longer
        // empty or missing.
        QVERIFY(QFileInfo(db).size() > 0);
        QCOMPARE(Harbek::Helper::SQLiteHelper::ExecuteScalar(
                     GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'"))
                     .toInt()
                > 0,
            true);
        bool noted = false;
        for (const Harbek::Log::ReLog::Entry &entry : Harbek::Log::ReLog::Backlog())
            noted = noted || (entry.seq > before && entry.line.contains(QStringLiteral("空文件")));
        // Checks both directions: the 0-byte row needs the note, and the row without a file must
        // not have it.
        QCOMPARE(noted, emptyFile);
    }

    // Files of the program that other users could read are made the owner's at start.
    void startupTightensLooseDataFiles()
    {
        TempDataFolder folder(false);
        const QString cfg = folder.file(QStringLiteral("postloom.cfg"));
        {
            QFile f(cfg);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Owner read and write, group read and others read make the mode 0644, which the log line
        // is expected to name below.
        QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QString message;
        QVERIFY2(Startup::prepare(folder.path(), &message), qPrintable(message));
        // Only the two loose bits are masked out and compared, so the test says nothing about
        // which rights the owner keeps.
        QCOMPARE(QFile::permissions(cfg) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        bool logged = false;
        for (const Harbek::Log::ReLog::Entry &entry : Harbek::Log::ReLog::Backlog())
            logged = logged
                || (entry.line.contains(QStringLiteral("postloom.cfg")) && entry.line.contains(QStringLiteral("0644")));
        QVERIFY(logged);
    }

    // The refusal must come back as false with a message for the operator, not as an exception.
    void startupRefusesAFolderThatCannotBeWritten()
    {
        TempDataFolder folder(false);
        QString message;
        // Not even root can create a folder here.
        QVERIFY(!Startup::prepare(QStringLiteral("/proc/postloom-no-such-folder"), &message));
        QVERIFY(message.contains(QStringLiteral("无法写入数据文件夹")));
    }

    void startupReportsALockedDatabase()
    {
        TempDataFolder folder; // creates the database
        // SQLite can leave WAL mode only when no other connection has the database open, so this
        // thread's own connections are closed before the second one switches the journal mode.
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(qPrintable(folder.file(QStringLiteral("postloom.db"))), &other), SQLITE_OK);
        // In WAL mode an exclusive transaction still lets others read. With the rollback journal
        // it shuts out readers as well, so prepare meets the lock whatever it does first.
        QCOMPARE(
            sqlite3_exec(other, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        QString message;
        // The result is kept and checked only after the rollback and the close. A failing check
        // returns from the test at once and would otherwise leave the database locked.
        const bool ok = Startup::prepare(folder.path(), &message);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY(!ok);
        QVERIFY2(message.contains(QStringLiteral("锁定")), qPrintable(message));
    }

    // Runs prepare twice on one folder. The row put in between must still be there, which shows
    // that the second run keeps existing tables instead of making them anew.
    void startupCreatesTheTablesAndReusesThem()
    {
        TempDataFolder folder(false);
        QString message;
        QVERIFY2(Startup::prepare(folder.path(), &message), qPrintable(message));
        QVERIFY(QFile::exists(folder.file(QStringLiteral("postloom.db"))));
        Harbek::Helper::SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("INSERT INTO groups(gname, gtype) VALUES (?, ?)"), { QStringLiteral("g"), 1 });
        // Closes the connections of the first run, so the second prepare has to open the file
        // again as a new start would.
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();
        QVERIFY2(Startup::prepare(folder.path(), &message), qPrintable(message));
        QCOMPARE(Harbek::Helper::SQLiteHelper::ExecuteScalar(
                     GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM groups"))
                     .toInt(),
            1);
    }

    void mainWindowStartsUpAndTabSwitchingReloads()
    {
        TempDataFolder folder;
        LoadCounter counter;
        Form1 window;
        QCOMPARE(window.tabControl1->count(), 6);
        QCOMPARE(window.tabControl1->tabText(0), QStringLiteral("账号管理"));
        QCOMPARE(window.tabControl1->tabText(3), QStringLiteral("关键词管理"));
        QCOMPARE(window.tabControl1->tabText(4), QStringLiteral("发送任务"));
        QCOMPARE(window.tabControl1->tabText(5), QStringLiteral("计划任务"));
        QCOMPARE(window.windowTitle(), Form1::ProductTitle());
        QCOMPARE(counter.loads(QStringLiteral("账号")), 0); // nothing loads before the first show
        window.show();
        QTRY_VERIFY(window.startedUp());
        QCOMPARE(GlobalConfig::WebTypes.size(), 15);
        QCOMPARE(window.tabControl1->currentIndex(), 0);
        QCOMPARE(counter.loads(QStringLiteral("账号")), 1);

        window.tabControl1->setCurrentIndex(1);
        window.tabControl1->setCurrentIndex(0);
        window.tabControl1->setCurrentIndex(1);
        QCOMPARE(counter.loads(QStringLiteral("文章")), 2);
        QCOMPARE(counter.loads(QStringLiteral("账号")), 2);
        window.tabControl1->setCurrentIndex(1); // already selected: nothing reloads
        QCOMPARE(counter.loads(QStringLiteral("文章")), 2);
        window.tabControl1->setCurrentIndex(2);
        window.tabControl1->setCurrentIndex(3);
        QCOMPARE(counter.loads(QStringLiteral("网址")), 1);
        QCOMPARE(counter.loads(QStringLiteral("关键词")), 1);
        // The log pane shows what was logged.
        QTRY_VERIFY(window.logPane->toPlainText().contains(QStringLiteral("开始加载关键词列表")));
    }

    void logPaneShowsWhatWasLoggedBeforeItExisted()
    {
        // The time in milliseconds makes the text unique, so the count below cannot pick up a line
        // from another test.
        const QString marker = QStringLiteral("早于窗口的行 %1").arg(QDateTime::currentMSecsSinceEpoch());
        Harbek::Log::ReLog::Put(marker, QStringLiteral("启动"));
        // The line was put before the pane existed, so it can come from the backlog, while its
        // signal may still be on the way. The pane must show it once, not once from each source.
        LogPane pane;
        QCoreApplication::processEvents(); // the queued copy of the same line must not double it
        QCOMPARE(pane.toPlainText().count(marker), 1);
    }

    void logPaneKeepsTheLastTenThousandLines()
    {
        LogPane pane;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < LogPane::MaxLines + 50; ++i)
            pane.appendLine(now, QStringLiteral("t"), QStringLiteral("line %1").arg(i));
        QCOMPARE(pane.blockCount(), LogPane::MaxLines);
        QVERIFY(pane.document()->firstBlock().text().endsWith(QStringLiteral("line 50")));
        QVERIFY(pane.document()->lastBlock().text().endsWith(QStringLiteral("line %1").arg(LogPane::MaxLines + 49)));
    }

    // Lines put on another thread reach the pane in a few appends of many lines, in order, and
    // a batch that pushes lines out leaves exactly the last MaxLines.
    void logPaneTakesLinesFromAThreadInBatches()
    {
        LogPane pane;
        int changes = 0;
        // Counts the edits made to the document. One edit per line would give more than MaxLines
        // of them, while the limit below is 50.
        connect(pane.document(), &QTextDocument::contentsChange, &pane, [&changes] { ++changes; });
        const QString tag = QStringLiteral("批量%1-").arg(QDateTime::currentMSecsSinceEpoch());
        const int count = LogPane::MaxLines + 2000;
        std::thread writer([&] {
            for (int i = 0; i < count; ++i)
                Harbek::Log::ReLog::Put(tag + QString::number(i), QStringLiteral("批量"));
        });
        // The event loop does not run while this thread waits here, so the lines pile up and are
        // taken in by the QTRY_VERIFY that follows.
        writer.join();
        QTRY_VERIFY(pane.document()->lastBlock().text().endsWith(tag + QString::number(count - 1)));
        QCOMPARE(pane.blockCount(), LogPane::MaxLines);
        QVERIFY(pane.document()->firstBlock().text().endsWith(tag + QString::number(count - LogPane::MaxLines)));
        QVERIFY2(changes < 50, qPrintable(QString::number(changes)));
        // The first line kept is number 2000, as count is MaxLines + 2000. From there each block
        // must be one higher than the last, which would show a lost, doubled or swapped line.
        int expected = count - LogPane::MaxLines;
        for (QTextBlock block = pane.document()->firstBlock(); block.isValid(); block = block.next(), ++expected)
            QVERIFY2(block.text().endsWith(tag + QString::number(expected)), qPrintable(block.text()));

        // A few lines more are appended to what the pane shows.
        Harbek::Log::ReLog::Put(tag + QStringLiteral("末行"), QStringLiteral("批量"));
        QTRY_VERIFY(pane.document()->lastBlock().text().endsWith(tag + QStringLiteral("末行")));
        // The line before the new one must still be the last of the batch, and the block count
        // stays at MaxLines because one line left at the top.
        QVERIFY(pane.document()->lastBlock().previous().text().endsWith(tag + QString::number(count - 1)));
        QCOMPARE(pane.blockCount(), LogPane::MaxLines);
    }

    void buttonImagesAreTwentyFourSquareWithTransparency()
    {
        for (const QPixmap *image : { &Properties::Resources::ok(), &Properties::Resources::no() }) {
            QCOMPARE(image->size(), QSize(24, 24));
            QVERIFY(image->hasAlphaChannel());
            QCOMPARE(image->toImage().pixelColor(0, 0).alpha(), 0); // a round badge: the corners are clear
            // Near the middle of the top edge the badge must be almost opaque, so an image that is
            // clear all over fails here.
            QVERIFY(image->toImage().pixelColor(12, 2).alpha() > 200);
        }
    }
};

POSTLOOM_TEST(ShellTest)
#include "ShellTest.moc"
