// Pages benchmark: the accounts, published URLs and articles pages over a large database.
//
// One database is made first (one transaction per table, prepared statements): 1,000,000
// accounts in 5 groups, 1,000,000 published URLs, 100,000 articles (2 KB bodies) and 100,000
// keywords. Each case then runs in a child process of its own (this program started again
// with the case's name), so what one case leaves in memory never counts for another:
//
//   accounts-open    window shown -> GetRun -> first page painted (the first time, and the best
//                    of three), against the least such a page must do in the same run (best
//                    of three): COUNT(*) of the filter, the visible rows read raw, painted in
//                    a plain QTableView over a static model; then the
//                    filter changes, a search and the memory the list holds (all ids read)
//   accounts-delete  10,000 rows selected as separate ranges, deleted from the menu (the
//                    question answered Yes) to the list painted again, against one
//                    transaction of DELETE ... WHERE userid IN (...) over 10,000 other ids
//   urls-refresh     ten refreshes of the published URLs page; time and memory of each
//   articles-memory  the articles page listing 100,000 articles, memory above the empty page
//   job-start        a send job of 1,000 posts with keyword and earlier-post links, from the
//                    start command to the first post handed to the routine
//
// Every figure with a goal is printed as `BENCH name value unit goal <= limit` or as a RATIO
// line; the cases check their results (row counts, cells) and fail when they are wrong.
//
// Usage: pages_bench [accounts] [urls] [articles]   (default 1000000 1000000 100000)

#include "BenchCheck.h"
#include "BenchService.h"
#include "accounts/AccountListModel.h"
#include "accounts/UserControl_Users.h"
#include "articles/ArticleListModel.h"
#include "articles/UserControl_Article.h"
#include "keywords/UrlListModel.h"
#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/ConfigFrm/SearchBox.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "state/JobThread.h"
#include "storage/Schema.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

// Resident memory in MB; -1 where the platform does not say.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The longest the window's thread went without running its event loop while it lived: a
// timer asks every 5 ms, and the largest gap between two of its calls is the worst freeze.
class StallMeter final
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        m_last = std::chrono::steady_clock::now();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        m_timer.start();
    }
    // The worst gap so far, counting the time since the last call.
    double worstMs()
    {
        note();
        return m_worst;
    }

private:
    void note()
    {
        const auto now = std::chrono::steady_clock::now();
        m_worst = std::max(m_worst, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_worst = 0;
};

void goal(const char *name, double value, const char *unit, double limit)
{
    BenchCheck::bench(name, value, unit, "<=", limit);
}

QString userName(int i)
{
    return QStringLiteral("user%1@example.org").arg(i, 7, 10, QLatin1Char('0'));
}

QString urlTitle(int i)
{
    return QStringLiteral("已发布的文章 %1").arg(i, 7, 10, QLatin1Char('0'));
}

QString articleTitle(int i)
{
    return QStringLiteral("文章标题 %1").arg(i, 6, 10, QLatin1Char('0'));
}

constexpr int AccountGroups = 5;

void injectKey()
{
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
}

// ---- the database -----------------------------------------------------------------------

class Raw final
{
public:
    explicit Raw(const QString &path, bool readOnly = false)
    {
        const QByteArray name = QFile::encodeName(path);
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("raw open failed");
    }
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    sqlite3 *db() const { return m_db; }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return stmt;
    }
    qint64 scalar(const char *sql)
    {
        sqlite3_stmt *stmt = prepare(sql);
        const qint64 value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Rows made with one prepared statement in one transaction: `fill` binds row i.
void insertRows(Raw &raw, const char *sql, int rows, const std::function<void(sqlite3_stmt *, int)> &fill)
{
    raw.exec("BEGIN");
    sqlite3_stmt *stmt = raw.prepare(sql);
    for (int i = 0; i < rows; ++i) {
        fill(stmt, i);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(raw.db()));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    raw.exec("COMMIT");
}

void makeDatabase(const QString &folder, int accounts, int urls, int articles)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
    SQLiteHelper::CloseThreadConnections();
    Raw raw(GlobalConfig::databaseFilePath());
    // A throwaway database: no syncs, and a cache that holds the indexes being filled.
    // The schema's indexes are made again after the rows, from their own statements (one
    // sort each instead of a million inserts): Schema::ensure finds the version current and
    // would not make them, and a page over a table without its indexes measures scans and
    // sorts the program's own database never does.
    std::vector<QByteArray> indexes;
    {
        sqlite3_stmt *list
            = raw.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        std::vector<QByteArray> names;
        while (sqlite3_step(list) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
            indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
        }
        sqlite3_finalize(list);
        for (const QByteArray &name : names)
            raw.exec(QByteArray("DROP INDEX " + name).constData());
    }
    raw.exec("PRAGMA journal_mode=OFF");
    raw.exec("PRAGMA synchronous=OFF");
    raw.exec("PRAGMA cache_size=-400000");

    insertRows(raw, "INSERT INTO groups (gname, gtype) VALUES (?1, ?2)", AccountGroups + 3, [](sqlite3_stmt *s, int i) {
        bindText(s, 1, QStringLiteral("分组%1").arg(i).toUtf8());
        sqlite3_bind_int(s, 2, i < AccountGroups ? 1 : 2);
    });
    // A thousand sealed passwords, repeated: the list never opens them, the job opens one.
    std::vector<QByteArray> sealed;
    for (int i = 0; i < 1000; ++i)
        sealed.push_back(Harbek::Helper::MySecurity::SEncryptString(QStringLiteral("pass-%1").arg(i)).toUtf8());
    const QList<QByteArray> keys = { "ghost", "devto", "writeas", "mataroa", "qiita" };
    insertRows(raw, "INSERT INTO users (username, userpass, webtype, groupid) VALUES (?1, ?2, ?3, ?4)", accounts,
        [&](sqlite3_stmt *s, int i) {
            bindText(s, 1, userName(i).toUtf8());
            bindText(s, 2, sealed[std::size_t(i) % sealed.size()]);
            bindText(s, 3, keys.at(i % keys.size()));
            sqlite3_bind_int(s, 4, 1 + i % AccountGroups);
        });
    insertRows(raw, "INSERT INTO urls (title, url, webtype, retime) VALUES (?1, ?2, ?3, ?4)", urls,
        [&](sqlite3_stmt *s, int i) {
            bindText(s, 1, urlTitle(i).toUtf8());
            bindText(s, 2, QStringLiteral("https://blog.example/%1/post-%2").arg(i % 97).arg(i).toUtf8());
            bindText(s, 3, keys.at(i % keys.size()));
            bindText(s, 4,
                QStringLiteral("2026-%1-%2 12:00:00")
                    .arg(1 + i / 100000 % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .toUtf8());
        });
    const QByteArray paragraph = QStringLiteral("<p>这是一段用于测试的中文段落，包含<b>加粗</b>与链接。</p>").toUtf8();
    QByteArray body;
    while (body.size() < 2048)
        body += paragraph;
    insertRows(raw, "INSERT INTO articles (title, content, tags, groupid) VALUES (?1, ?2, ?3, ?4)", articles,
        [&](sqlite3_stmt *s, int i) {
            bindText(s, 1, articleTitle(i).toUtf8());
            bindText(s, 2, body + QByteArray::number(i));
            bindText(s, 3, QStringLiteral("标签%1").arg(i % 7).toUtf8());
            sqlite3_bind_int(s, 4, AccountGroups + 1 + i % 3);
        });
    insertRows(raw, "INSERT INTO words (word, url, groupid) VALUES (?1, ?2, ?3)", 100000, [&](sqlite3_stmt *s, int i) {
        bindText(s, 1, QStringLiteral("关键词%1").arg(i).toUtf8());
        bindText(s, 2, QStringLiteral("https://k.example/%1").arg(i).toUtf8());
        sqlite3_bind_int(s, 3, AccountGroups + 3);
    });
    for (const QByteArray &index : indexes)
        raw.exec(index.constData());
    check(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
            == qint64(indexes.size()),
        "every index of the schema made again");
    raw.exec("PRAGMA journal_mode=WAL");
    Schema::ensure(GlobalConfig::dbConn);
    SQLiteHelper::CloseThreadConnections();
}

// ---- what a page at least has to do -------------------------------------------------------

// COUNT(*) of the filter, the visible rows read raw, painted in a plain view over a static
// model: the least work of a page that shows `visible` rows of a table.
double rawPageOpen(Raw &raw, QTableView &view, const char *countSql, const char *rowsSql, int visible, qint64 &counted)
{
    return millis([&] {
        counted = raw.scalar(countSql);
        auto *model = new QStandardItemModel(&view);
        model->setColumnCount(4);
        sqlite3_stmt *stmt = raw.prepare(rowsSql);
        sqlite3_bind_int(stmt, 1, visible);
        int row = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                model->setItem(row, c, new QStandardItem(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c))));
            }
            ++row;
        }
        sqlite3_finalize(stmt);
        QAbstractItemModel *old = view.model();
        view.setModel(model);
        delete old;
        view.repaint();
    });
}

int visibleRows(const QTableView *view)
{
    return view->viewport()->height() / std::max(1, view->verticalHeader()->defaultSectionSize()) + 1;
}

void setUpChild(const QString &folder)
{
    injectKey();
    Dialogs::setNonInteractive(true);
    GlobalConfig::setDataFolder(folder);
    GlobalConfig::LoadRun();
}

// ---- the cases ----------------------------------------------------------------------------

int accountsOpen(const QString &folder, int accounts)
{
    setUpChild(folder);
    UserControl_Users page;
    page.resize(765, 330);
    page.show();
    QCoreApplication::processEvents();
    page.repaint();
    QTableView plain;
    plain.resize(page.listView1->size());
    plain.show();
    QCoreApplication::processEvents();

    const double before = residentMB();
    const double firstOpen = millis([&] {
        page.GetRun();
        page.repaint();
    });
    double open = firstOpen;
    auto *model = qobject_cast<AccountListModel *>(page.listView1->model());
    check(model->rowCount() == accounts, "every account counted at once");
    check(model->index(0, AccountListModel::UserName).data().toString() == userName(0), "first row painted");
    model->waitUntilLoaded();
    QCoreApplication::processEvents();
    const double after = residentMB();
    check(model->index(accounts - 1, AccountListModel::UserName).data().toString() == userName(accounts - 1),
        "last row read once its id is in");
    check(!model->index(accounts - 1, AccountListModel::UserName).data(Qt::UserRole).isValid(),
        "the list carries no password");

    // Best of three each, alternated, so neither side pays a busy moment of the machine alone.
    Raw raw(GlobalConfig::databaseFilePath(), true);
    const int visible = visibleRows(page.listView1);
    double reference = 1e300;
    for (int round = 0; round < 3; ++round) {
        qint64 counted = 0;
        reference = std::min(reference,
            rawPageOpen(raw, plain, "SELECT count(*) FROM users",
                "SELECT userid, username, webtype, groupid FROM users ORDER BY userid LIMIT ?1", visible, counted));
        check(counted == accounts, "raw count");
        if (round > 0) {
            open = std::min(open, millis([&] {
                page.GetRun();
                page.repaint();
            }));
            model->waitUntilLoaded();
        }
    }

    // A group of 200,000, then all groups again; both on this thread, both painted.
    const double group = millis([&] {
        page.ComboBox_Group->setCurrentIndex(3);
        page.repaint();
    });
    check(model->rowCount() == accounts / AccountGroups, "one group listed");
    model->waitUntilLoaded();
    const double allGroups = millis([&] {
        page.ComboBox_Group->setCurrentIndex(0);
        page.repaint();
    });
    check(model->rowCount() == accounts, "all groups listed again");
    model->waitUntilLoaded();
    // A search scans every login name off this thread: the window waits on none of it.
    double searchDone = 0;
    const double searchUi = millis([&] { page.searchBox->setText(QStringLiteral("9999@")); });
    searchDone = searchUi + millis([&] { model->waitUntilLoaded(); });
    page.repaint();
    check(model->rowCount() == accounts / 10000, "search found every match");
    page.searchBox->setText(QString());
    model->waitUntilLoaded();
    // Header click: by login name, descending (an index serves it).
    const double sorted = millis([&] {
        page.listView1->sortByColumn(AccountListModel::UserName, Qt::DescendingOrder);
        page.repaint();
    });
    check(model->index(0, AccountListModel::UserName).data().toString() == userName(accounts - 1),
        "sorted by login name");
    model->waitUntilLoaded();
    // Select all and hand the accounts to a job: ids, names and keys only.
    page.listView1->sortByColumn(AccountListModel::Id, Qt::AscendingOrder);
    model->waitUntilLoaded();
    QList<Harbek::WebSubmit::WebUserParam> records;
    double selectAllStall = 0;
    const double selectAll = millis([&] {
        StallMeter stall;
        page.listView1->selectAll();
        records = page.GetSelectData();
        selectAllStall = stall.worstMs();
    });
    check(records.size() == accounts, "every account handed over");
    check(!records.isEmpty() && records.last().UserPass.isEmpty(), "no password opened for the job's list");

    if (BenchCheck::failures() != 0)
        return 1;
    BenchCheck::bench("accounts_page_1m_open_ms", open, "ms", "<=", 300);
    std::printf("BENCH accounts_page_1m_open_ref %.1f ms\n", reference);
    goal("accounts_page_1m_first_open_ms", firstOpen, "ms", 300);
    BenchCheck::ratio("accounts_page_1m_open", open / reference, "<=", 2);
    goal("accounts_page_1m_memory", after - before, "MB", 60);
    goal("accounts_page_1m_one_group_ms", group, "ms", 200);
    goal("accounts_page_1m_all_groups_ms", allGroups, "ms", 200);
    goal("accounts_page_1m_search_window_ms", searchUi, "ms", 200);
    std::printf("BENCH accounts_page_1m_search_done_ms %.1f ms\n", searchDone);
    goal("accounts_page_1m_sort_ms", sorted, "ms", 200);
    std::printf("BENCH accounts_page_1m_select_all_records_ms %.1f ms\n", selectAll);
    goal("accounts_page_1m_select_all_window_stall_ms", selectAllStall, "ms", 200);
    return BenchCheck::exitCode();
}

int accountsDelete(const QString &folder, int accounts)
{
    setUpChild(folder);
    UserControl_Users page;
    page.resize(765, 330);
    page.show();
    page.GetRun();
    auto *model = qobject_cast<AccountListModel *>(page.listView1->model());
    model->waitUntilLoaded();
    QCoreApplication::processEvents();
    const int selected = accounts / 100;

    // The reference: 10,000 other ids (51, 151, ...) in one transaction, one statement. A
    // first delete of 10,000 more (76, 176, ...) warms the file's pages for both.
    double reference = 0;
    {
        Raw raw(GlobalConfig::databaseFilePath());
        QByteArray sql = "DELETE FROM users WHERE userid IN (?";
        for (int i = 1; i < selected; ++i)
            sql += ",?";
        sql += ")";
        const auto rawDelete = [&](qint64 first) {
            raw.exec("BEGIN IMMEDIATE");
            sqlite3_stmt *stmt = raw.prepare(sql.constData());
            for (int i = 0; i < selected; ++i)
                sqlite3_bind_int64(stmt, i + 1, first + qint64(i) * 100);
            check(sqlite3_step(stmt) == SQLITE_DONE, "raw delete");
            sqlite3_finalize(stmt);
            raw.exec("COMMIT");
        };
        rawDelete(76);
        reference = millis([&] { rawDelete(51); });
    }
    model->reload();
    model->waitUntilLoaded();
    // The page: ids 1, 101, 201, ..., each a range of its own (98 rows a hundred ids now).
    QItemSelection selection;
    for (int i = 0; i < selected; ++i)
        selection.select(model->index(i * 98, 0), model->index(i * 98, model->columnCount() - 1));
    page.listView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    check(page.listView1->selectedRanges().size() == selected, "separate ranges selected");
    Dialogs::setNextAnswer(QMessageBox::Yes);
    double stalled = 0;
    const double path = millis([&] {
        StallMeter stall;
        page.删除选中帐号ToolStripMenuItem->trigger();
        page.repaint();
        stalled = stall.worstMs();
    });
    model->waitUntilLoaded();
    Raw check_(GlobalConfig::databaseFilePath(), true);
    check(check_.scalar("SELECT count(*) FROM users") == accounts - 3 * selected, "the deletes removed their rows");
    check(check_.scalar("SELECT count(*) FROM users WHERE userid % 100 = 1") == 0, "the selected ids are gone");
    check(model->rowCount() == accounts - 3 * selected, "the list shows what is left");
    if (BenchCheck::failures() != 0)
        return 1;
    std::printf("BENCH accounts_delete_10k_of_1m_ms %.1f ms\n", path);
    std::printf("BENCH accounts_delete_10k_of_1m_ref %.1f ms\n", reference);
    BenchCheck::ratio("accounts_delete_10k_of_1m", path / reference, "<=", 3);
    goal("accounts_delete_10k_of_1m_window_stall_ms", stalled, "ms", 200);
    return BenchCheck::exitCode();
}

int urlsRefresh(const QString &folder, int urls)
{
    setUpChild(folder);
    UserControl_Urls page;
    page.resize(765, 330);
    page.show();
    QCoreApplication::processEvents();
    page.repaint();
    auto *model = qobject_cast<UrlListModel *>(page.listView1->model());
    const double before = residentMB();
    page.GetRun();
    model->waitUntilLoaded();
    QList<double> times;
    QList<double> memory;
    for (int round = 0; round < 10; ++round) {
        times << millis([&] {
            page.loadData();
            page.repaint();
        });
        model->waitUntilLoaded();
        QCoreApplication::processEvents();
        memory << residentMB() - before;
        check(model->rowCount() == urls, "every record listed");
    }
    check(model->index(urls - 1, UrlListModel::Title).data().toString() == urlTitle(urls - 1), "last record read");
    if (BenchCheck::failures() != 0)
        return 1;
    goal("urls_page_1m_refresh_ms", times.first(), "ms", 100);
    goal("urls_page_1m_refresh_10th_ms", times.last(), "ms", 100);
    goal("urls_page_1m_memory", memory.first(), "MB", 40);
    goal("urls_page_1m_memory_10th", memory.last(), "MB", 40);
    return BenchCheck::exitCode();
}

int articlesMemory(const QString &folder, int articles)
{
    setUpChild(folder);
    UserControl_Article page;
    page.resize(664, 432);
    page.show();
    QCoreApplication::processEvents();
    page.repaint();
    const double before = residentMB();
    const double open = millis([&] {
        page.GetRun();
        page.repaint();
    });
    auto *model = qobject_cast<ArticleListModel *>(page.listView1->model());
    model->waitUntilLoaded();
    QCoreApplication::processEvents();
    const double after = residentMB();
    check(model->rowCount() == articles, "every article listed");
    check(model->index(articles - 1, ArticleListModel::Title).data().toString() == articleTitle(articles - 1),
        "last article read");
    if (BenchCheck::failures() != 0)
        return 1;
    std::printf("BENCH articles_page_100k_open_ms %.1f ms\n", open);
    goal("articles_page_100k_memory", after - before, "MB", 40);
    return BenchCheck::exitCode();
}

// A job of 1,000 posts over the million published URLs and 100,000 keywords: from the start
// command to the first post handed to the routine, its keyword and earlier-post links drawn.
int jobStart(const QString &folder, int urls)
{
    setUpChild(folder);
    GlobalConfig::config.setA1(0);
    GlobalConfig::config.setA2(0);
    GlobalConfig::config.setA3(0);
    GlobalConfig::config.setB3(true);
    GlobalConfig::config.setB3_1(3);
    GlobalConfig::config.setB4(true);
    GlobalConfig::config.setB4_1(3);
    std::mutex mutex;
    std::condition_variable called;
    std::optional<std::chrono::steady_clock::time_point> firstCall;
    QString firstBody;
    QString firstPassword;
    const auto ghost = BenchService::install(QStringLiteral("ghost"),
        [&](const Harbek::WebSubmit::WebUserParam &user, const Harbek::WebSubmit::WebDataParam &data) {
            const std::lock_guard lock(mutex);
            if (!firstCall) {
                firstCall = std::chrono::steady_clock::now();
                firstBody = data.DataContent;
                firstPassword = user.UserPass;
                called.notify_all();
            }
            return Harbek::WebSubmit::SendOutcome::failed(QStringLiteral("benchmark: not sent"));
        });
    // What the accounts page hands over: ids and names, no passwords.
    const QList<Harbek::WebSubmit::WebUserParam> users
        = { { QStringLiteral("1"), userName(0), QString(), QStringLiteral("ghost") } };
    QList<Harbek::WebSubmit::WebDataParam> articles;
    QString body;
    while (body.size() < 2000)
        body += QStringLiteral("<p>这是一段用于测试的中文段落，包含<b>加粗</b>与链接。</p>");
    for (int i = 0; i < 1000; ++i)
        articles.append({ QString::number(i + 1), articleTitle(i), body, QString() });
    const auto started = std::chrono::steady_clock::now();
    SendJobController jobs; // the owner's, as the window installs its own
    ThreadRun::setController(&jobs);
    ThreadRun::Send(users, articles, 42);
    {
        std::unique_lock lock(mutex);
        called.wait_for(lock, std::chrono::seconds(60), [&] { return firstCall.has_value(); });
    }
    ThreadRun::Stop();
    ThreadRun::setController(nullptr);
    check(firstCall.has_value(), "the first post reached the routine");
    if (!firstCall)
        return 1;
    const double ms = std::chrono::duration<double, std::milli>(*firstCall - started).count();
    check(firstBody.count(QStringLiteral("https://k.example/")) == 3, "three keyword links drawn");
    check(firstBody.count(QStringLiteral("https://blog.example/")) == 3, "three earlier-post links drawn");
    check(firstPassword == QStringLiteral("pass-0"), "the password opened just before the post");
    Raw raw(GlobalConfig::databaseFilePath(), true);
    check(raw.scalar("SELECT count(*) FROM urls") == urls, "the published URLs as they were");
    if (BenchCheck::failures() != 0)
        return 1;
    goal("job_start_1m_urls_ms", ms, "ms", 50);
    return BenchCheck::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() >= 4) {
            const QString &name = args.at(1);
            const QString &folder = args.at(2);
            const int rows = args.at(3).toInt();
            if (name == QLatin1String("accounts-open"))
                return accountsOpen(folder, rows);
            if (name == QLatin1String("accounts-delete"))
                return accountsDelete(folder, rows);
            if (name == QLatin1String("urls-refresh"))
                return urlsRefresh(folder, rows);
            if (name == QLatin1String("articles-memory"))
                return articlesMemory(folder, rows);
            if (name == QLatin1String("job-start"))
                return jobStart(folder, rows);
        }
        const int accounts = args.size() > 1 ? args.at(1).toInt() : 1000000;
        const int urls = args.size() > 2 ? args.at(2).toInt() : 1000000;
        const int articles = args.size() > 3 ? args.at(3).toInt() : 100000;
        if (accounts < 10000 || urls < 1000 || articles < 1000) {
            std::fprintf(stderr, "pages_bench: at least 10000 accounts, 1000 urls, 1000 articles\n");
            return 2;
        }
        QTemporaryDir root;
        if (!root.isValid())
            return 2;
        injectKey();
        const QString folder = root.filePath(QStringLiteral("data"));
        const double made = millis([&] { makeDatabase(folder, accounts, urls, articles); });
        if (BenchCheck::failures() != 0)
            return 1;
        std::printf("BENCH pages_database_made %.1f ms\n", made);
        std::fflush(stdout);
        const QList<QPair<QString, int>> cases = { { QStringLiteral("accounts-open"), accounts },
            { QStringLiteral("urls-refresh"), urls }, { QStringLiteral("articles-memory"), articles },
            { QStringLiteral("job-start"), urls }, { QStringLiteral("accounts-delete"), accounts } };
        int status = 0;
        for (const auto &[name, rows] : cases) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), { name, folder, QString::number(rows) });
            if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                std::fprintf(stderr, "pages_bench: %s failed\n", qPrintable(name));
                status = 1;
            }
        }
        return status;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pages_bench: %s\n", e.what());
        return 1;
    }
}
