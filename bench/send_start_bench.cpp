// 开始发送 with a million accounts selected: the accounts page over 1,000,000 accounts, all
// selected, one article picked in the article picker, the full schedule (each account the
// article: a million posts, 100,000 of them sent before and skipped), the plan dialog worked
// out and painted, 开始, and the first post handed to the routine.
//
//   send_start_1m_accounts_window_stall_ms   the longest the window's thread went without its
//                                            event loop, from 开始发送 to the plan painted
//   send_start_1m_accounts_to_first_post     from 开始发送 to the first post, against the raw
//                                            work of the same run: the million account ids read
//                                            and the plan's million rows written in one
//                                            transaction with the sqlite3 C API
//   send_start_1m_accounts_memory_mb         the process's peak resident memory
//
// The database is made first; the window runs in a child process of its own (this program
// started again with the case's name), so the making leaves nothing in its memory.
//
// Usage: send_start_bench [accounts]   (default 1000000)

#include "BenchCheck.h"
#include "BenchService.h"
#include "accounts/AccountListModel.h"
#include "accounts/FormSendPlan.h"
#include "accounts/UserControl_Users.h"
#include "articles/FormSelectArticle.h"
#include "articles/UserControl_Article.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;
using Clock = std::chrono::steady_clock;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

constexpr int SentBefore = 100000; // accounts 1..SentBefore published the article before

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A figure of the process's memory in MB (VmHWM: the peak, VmRSS: now); -1 where the
// platform does not say.
double memoryMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The largest gap between two runs of a 5 ms timer on the window's thread: the worst freeze.
class StallMeter final
{
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        m_last = Clock::now();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        m_timer.start();
    }
    double worstMs()
    {
        note();
        return m_worst;
    }

private:
    void note()
    {
        const auto now = Clock::now();
        m_worst = std::max(m_worst, msBetween(m_last, now));
        m_last = now;
    }
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

class Raw final
{
public:
    explicit Raw(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("raw open failed");
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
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
    void step(sqlite3_stmt *stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(stmt);
    }
    qint64 scalar(const char *sql)
    {
        sqlite3_stmt *stmt = prepare(sql);
        const qint64 value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return value;
    }
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QString userName(int i)
{
    return QStringLiteral("user%1@example.org").arg(i, 7, 10, QLatin1Char('0'));
}

void injectKey()
{
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
}

void makeDatabase(const QString &folder, int accounts)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
    SQLiteHelper::CloseThreadConnections();
    Raw raw(GlobalConfig::databaseFilePath());
    raw.exec("PRAGMA journal_mode=OFF");
    raw.exec("PRAGMA synchronous=OFF");
    raw.exec("PRAGMA cache_size=-400000");
    raw.exec("BEGIN");
    raw.exec("INSERT INTO groups (gname, gtype) VALUES ('分组', 1), ('文章', 2)");
    const QByteArray sealed = Harbek::Helper::MySecurity::SEncryptString(QStringLiteral("pass")).toUtf8();
    sqlite3_stmt *user = raw.prepare("INSERT INTO users (username, userpass, webtype, groupid) VALUES (?1, ?2, ?3, 1)");
    for (int i = 0; i < accounts; ++i) {
        bindText(user, 1, userName(i).toUtf8());
        bindText(user, 2, sealed);
        bindText(user, 3, "ghost");
        raw.step(user);
    }
    sqlite3_finalize(user);
    raw.exec("INSERT INTO articles (title, content, tags, groupid) VALUES ('要发布的文章', '<p>正文</p>', '', 2)");
    // An earlier job's record: the first accounts published the article already.
    sqlite3_stmt *sent = raw.prepare(
        "INSERT INTO publications (userid, aid, sent, url, changed) VALUES (?1, 1, 1, 'https://blog.example/x', '')");
    for (int i = 1; i <= SentBefore; ++i) {
        sqlite3_bind_int(sent, 1, i);
        raw.step(sent);
    }
    sqlite3_finalize(sent);
    raw.exec("COMMIT");
    raw.exec("PRAGMA journal_mode=WAL");
}

// The least the same work takes: the ids of every account read, and a job with a row per
// account written in one durable transaction (the ledger's own columns), then taken away.
double rawPlan(int accounts)
{
    Raw raw(GlobalConfig::databaseFilePath());
    raw.exec("PRAGMA synchronous=FULL");
    std::vector<qint64> ids;
    qint64 job = 0;
    const double ms = millis([&] {
        ids.reserve(std::size_t(accounts));
        sqlite3_stmt *read = raw.prepare("SELECT userid, username, webtype FROM users ORDER BY userid");
        std::vector<std::pair<QByteArray, QByteArray>> names;
        names.reserve(std::size_t(accounts));
        while (sqlite3_step(read) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(read, 0));
            names.emplace_back(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))),
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, 2))));
        }
        sqlite3_finalize(read);
        raw.exec("BEGIN IMMEDIATE");
        raw.exec(
            "INSERT INTO jobs (started, origin, schedule, settings, state) VALUES ('', 'raw', 1, '{}', 'running')");
        job = sqlite3_last_insert_rowid(raw.db());
        sqlite3_stmt *post = raw.prepare("INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state,"
                                         " changed) VALUES (?1, ?2, ?3, ?4, ?5, 1, '要发布的文章', 'planned', '')");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            sqlite3_bind_int64(post, 1, job);
            sqlite3_bind_int64(post, 2, qint64(i) + 1);
            sqlite3_bind_int64(post, 3, ids[i]);
            bindText(post, 4, names[i].first);
            bindText(post, 5, names[i].second);
            raw.step(post);
        }
        sqlite3_finalize(post);
        raw.exec("COMMIT");
    });
    check(qsizetype(ids.size()) == accounts, "the raw read found every account");
    raw.exec(QByteArray("DELETE FROM posts WHERE jobid = " + QByteArray::number(job)).constData());
    raw.exec(QByteArray("DELETE FROM jobs WHERE jobid = " + QByteArray::number(job)).constData());
    return ms;
}

int windowCase(const QString &folder, int accounts)
{
    injectKey();
    Dialogs::setNonInteractive(true);
    GlobalConfig::setDataFolder(folder);
    GlobalConfig::LoadRun();
    GlobalConfig::config.setA1(0);
    GlobalConfig::config.setA2(0);
    GlobalConfig::config.setA3(1); // each account the article
    GlobalConfig::config.setIncludeUnhealthy(false);
    GlobalConfig::config.setAllowRepeat(false);

    std::atomic<bool> posted = false;
    std::optional<Clock::time_point> firstPost;
    const auto ghost = BenchService::install(
        QStringLiteral("ghost"), [&](const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::WebDataParam &) {
            if (!posted.exchange(true))
                firstPost = Clock::now();
            return Harbek::WebSubmit::SendOutcome::failed(QStringLiteral("benchmark: not sent"));
        });
    SendJobController jobs;
    ThreadRun::setController(&jobs);
    UserControl_Users page;
    page.setJobController(&jobs);
    page.resize(765, 330);
    page.show();
    page.GetRun();
    auto *model = qobject_cast<AccountListModel *>(page.listView1->model());
    model->waitUntilLoaded();
    QCoreApplication::processEvents();
    page.listView1->selectAll();

    // The operator's part inside the two dialogs, as they come up.
    std::optional<Clock::time_point> planPainted;
    double stall = -1;
    double atPlan = -1;
    double beforeSend = -1;
    qsizetype planned = -1;
    qsizetype skipped = -1;
    std::optional<StallMeter> meter;
    QTimer driver;
    driver.setInterval(2);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *picker = qobject_cast<FormSelectArticle *>(modal)) {
            auto *list = picker->userControl_Article1->listView1;
            if (list->model()->rowCount() < 1)
                return;
            list->selectRows({ 0 });
            picker->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
            return;
        }
        auto *plan = qobject_cast<FormSendPlan *>(modal);
        if (!plan || plan->isPlanning() || planPainted)
            return;
        plan->repaint();
        planPainted = Clock::now();
        stall = meter->worstMs();
        atPlan = memoryMB("VmHWM:");
        planned = plan->plan().posts.size();
        skipped = plan->plan().skipped;
        plan->button_Start->click();
    });
    driver.start();
    beforeSend = memoryMB("VmRSS:");
    meter.emplace();
    const Clock::time_point started = Clock::now();
    QTimer::singleShot(0, &page, [&page] { page.button_Send->click(); });
    // Until the first post reaches the routine (or a minute passes: a failure).
    while (!posted && msBetween(started, Clock::now()) < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    driver.stop();
    const double peak = memoryMB("VmHWM:");
    ThreadRun::Stop();
    ThreadRun::setController(nullptr);
    check(posted.load() && firstPost.has_value(), "the first post reached the routine");
    check(planPainted.has_value(), "the plan was painted");
    check(planned == accounts, "a post per account planned");
    check(skipped == SentBefore, "the pairs sent before skipped");
    if (BenchCheck::failures() != 0)
        return 1;
    const double toFirst = msBetween(started, *firstPost);
    const Ledger::Job job = Ledger::jobs().last();
    check(job.total == accounts && job.skipped == SentBefore, "the job's plan written whole");
    const double raw = rawPlan(accounts);
    if (BenchCheck::failures() != 0)
        return 1;
    std::printf("BENCH send_start_1m_accounts_plan_painted_ms %.1f ms\n", msBetween(started, *planPainted));
    BenchCheck::bench("send_start_1m_accounts_window_stall_ms", stall, "ms", "<=", 200);
    std::printf("BENCH send_start_1m_accounts_first_post_ms %.1f ms\n", toFirst);
    std::printf("BENCH send_start_1m_accounts_raw_ms %.1f ms\n", raw);
    BenchCheck::ratio("send_start_1m_accounts_to_first_post", toFirst / raw, "<=", 3);
    std::printf("BENCH send_start_1m_accounts_memory_page_mb %.1f MB\n", beforeSend);
    std::printf("BENCH send_start_1m_accounts_memory_to_plan_mb %.1f MB\n", atPlan);
    BenchCheck::bench("send_start_1m_accounts_memory_mb", peak, "MB", "<=", 400);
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
        if (args.size() >= 4 && args.at(1) == QLatin1String("window"))
            return windowCase(args.at(2), args.at(3).toInt());
        const int accounts = args.size() > 1 ? args.at(1).toInt() : 1000000;
        if (accounts <= SentBefore) {
            std::fprintf(stderr, "send_start_bench: more than %d accounts\n", SentBefore);
            return 2;
        }
        QTemporaryDir root;
        if (!root.isValid())
            return 2;
        injectKey();
        const QString folder = root.filePath(QStringLiteral("data"));
        const double made = millis([&] { makeDatabase(folder, accounts); });
        std::printf("BENCH send_start_database_made %.1f ms\n", made);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("window"), folder, QString::number(accounts) });
        if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "send_start_bench: the window case failed a check or missed a goal\n");
            return 1;
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "send_start_bench: %s\n", e.what());
        return 1;
    }
}
