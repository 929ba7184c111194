// The send job page over a job of 100,000 posts.
//
// The database holds one finished job of 100,000 posts (a fifth failed with a reason, the
// rest sent with an address), written through the ledger in one transaction. Then:
//
//   job_page_open_100k    the page shown -> GetRun -> the job's figures and its first rows
//                         painted, the first time and the best of three; against the least
//                         the same work must do, in the same run: the job's counts by state and
//                         its first visible rows read raw, painted in a plain QTableView over a
//                         static model (RATIO)
//   job_page_memory_100k  resident memory above the window before the page was made, once
//                         every id of the list is read
//   job_counts_read_100k  one read of the job's counts from the ledger, as a running job's
//                         counts reader makes it (at most once per ten times its cost) for the
//                         status bar and the page, best of five
//   job_retry_click_100k  the window's thread inside 重试失败的文章 (20,000 failed posts): the job
//                         started, nothing written to disk on that thread
//   job_lock_take         what taking the data folder's job lock costs the thread that takes it
//                         (its file is synced): the wait the window's thread no longer has, best
//                         of five
//
// The figures are checked (row count, cells of the first and the last row, the counts).
//
// Usage: jobs_bench [posts]   (default 100000)

#include "BenchCheck.h"
#include "jobs/PostListModel.h"
#include "jobs/UserControl_Jobs.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sending/JobLock.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>

using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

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

QString titleOf(int i)
{
    return QStringLiteral("第%1篇文章").arg(i + 1);
}

qint64 makeJob(int posts)
{
    QList<Ledger::PlannedPost> plan;
    plan.reserve(posts);
    for (int i = 0; i < posts; ++i)
        plan.append({ qint64(i % 500 + 1), QStringLiteral("user%1").arg(i % 500), QStringLiteral("telegraph"),
            qint64(i + 1), titleOf(i), QString() });
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 1, QStringLiteral("{\"a1\":0,\"a2\":0}"), plan);
    // The outcomes in one pass (the ledger's own writes go one post at a time).
    SQLiteHelper::InTransaction(GlobalConfig::dbConn, [job] {
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("UPDATE posts SET state = CASE WHEN ord % 5 = 0 THEN 'failed' ELSE 'sent' END,"
                           " url = CASE WHEN ord % 5 = 0 THEN NULL ELSE 'https://telegra.ph/post-' || ord END,"
                           " reason = CASE WHEN ord % 5 = 0 THEN '网站拒绝了这篇文章：请求过于频繁' END"
                           " WHERE jobid = ?1"),
            { job });
    });
    Ledger::setJobState(job, Ledger::JobState::Finished);
    return job;
}

// The least the page's work can cost: the counts by state and the visible rows, read raw,
// painted in a plain view over a static model.
double rawOpen(const QString &path, qint64 job, QTableView &view, int visible, qint64 &total)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = millis([&] {
        sqlite3_stmt *counts = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT state, count(*) FROM posts WHERE jobid = ?1 GROUP BY state", -1, &counts, nullptr);
        sqlite3_bind_int64(counts, 1, job);
        total = 0;
        while (sqlite3_step(counts) == SQLITE_ROW)
            total += sqlite3_column_int64(counts, 1);
        sqlite3_finalize(counts);
        auto *model = new QStandardItemModel(&view);
        model->setColumnCount(8);
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT ord, username, webtype, title, state, url, reason, changed FROM posts WHERE jobid = ?1"
            " ORDER BY ord LIMIT ?2",
            -1, &rows, nullptr);
        sqlite3_bind_int64(rows, 1, job);
        sqlite3_bind_int(rows, 2, visible);
        int row = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < 8; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(rows, c));
                model->setItem(row, c, new QStandardItem(QString::fromUtf8(text, sqlite3_column_bytes(rows, c))));
            }
            ++row;
        }
        sqlite3_finalize(rows);
        QAbstractItemModel *old = view.model();
        view.setModel(model);
        delete old;
        view.repaint();
    });
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int posts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    if (posts < 1000) {
        std::fprintf(stderr, "jobs_bench: at least 1000 posts\n");
        return 2;
    }
    try {
        QTemporaryDir root;
        if (!root.isValid())
            return 2;
        Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
        Harbek::ConfigFrm::Dialogs::setNonInteractive(true);
        GlobalConfig::setDataFolder(root.path());
        Schema::ensure(GlobalConfig::dbConn);
        GlobalConfig::LoadRun();
        qint64 job = 0;
        const double made = millis([&] { job = makeJob(posts); });
        std::printf("BENCH job_page_database_made %.1f ms\n", made);

        // The window without the page: a top-level widget of the page's size, shown.
        QWidget window;
        window.resize(900, 520);
        window.show();
        QCoreApplication::processEvents();
        const double before = residentMB();

        SendJobController jobs; // the window's send job, as Form1 gives it to the page
        auto *page = new UserControl_Jobs(&window);
        page->setJobController(&jobs);
        page->resize(window.size());
        page->show();
        QCoreApplication::processEvents();
        double best = millis([&] {
            page->GetRun();
            page->repaint();
        });
        const double first = best;
        PostListModel *model = page->model();
        check(page->shownJob() == job, "the job is shown");
        check(model->rowCount() == posts, "every post counted at once");
        check(model->index(0, PostListModel::Title).data().toString() == titleOf(0), "first row painted");
        check(page->label_Counts->text().contains(QStringLiteral("（共 %1 篇）").arg(posts)), "the job's counts shown");
        check(page->label_Counts->text().contains(QStringLiteral("失败 %1").arg(posts / 5)), "the failures counted");
        for (int i = 0; i < 3; ++i) {
            model->waitUntilLoaded();
            best = std::min(best, millis([&] {
                page->GetRun();
                page->repaint();
            }));
        }
        model->waitUntilLoaded();
        QCoreApplication::processEvents();
        const double after = residentMB();
        check(model->index(posts - 1, PostListModel::Title).data().toString() == titleOf(posts - 1),
            "last row read once its id is in");
        check(model->index(4, PostListModel::Reason)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .startsWith(QStringLiteral("网站拒绝")),
            "a failure's reason in its tip");

        QTableView plain;
        plain.resize(page->listView1->size());
        plain.show();
        QCoreApplication::processEvents();
        const int visible = page->listView1->viewport()->height()
                / std::max(1, page->listView1->verticalHeader()->defaultSectionSize())
            + 1;
        qint64 counted = 0;
        double reference = rawOpen(GlobalConfig::databaseFilePath(), job, plain, visible, counted);
        for (int i = 0; i < 2; ++i)
            reference = std::min(reference, rawOpen(GlobalConfig::databaseFilePath(), job, plain, visible, counted));
        check(counted == posts, "the raw counts");

        // The counts a running job publishes, read as its counts reader reads them.
        double countsRead = 1e9;
        JobStatus::Counts counts;
        for (int i = 0; i < 5; ++i)
            countsRead = std::min(countsRead, millis([&] { counts = JobStatus::Counts::of(*Ledger::job(job)); }));
        check(counts.total == posts && counts.failed == posts / 5 && counts.done() == posts, "the counts read");

        // What taking the job lock costs its thread (the file is synced as it is written).
        double lockTake = 1e9;
        for (int i = 0; i < 5; ++i) {
            QString refusal;
            lockTake = std::min(lockTake, millis([&] {
                const std::unique_ptr<JobLock> lock = JobLock::acquire(root.path(), &refusal);
                check(lock != nullptr, "the lock taken");
            }));
        }

        // The retry from the page: the window's thread starts the job and returns; the job's
        // own thread takes the lock and writes the ledger. It is stopped at once.
        check(page->button_Retry->isEnabled(), "the failed posts can be retried");
        const double retryClick = millis([&] { page->button_Retry->click(); });
        check(jobs.isRunning(), "the retry started");
        jobs.stop();
        check(jobs.lastResult().jobId == job, "the retry ran on the job");

        if (BenchCheck::failures() != 0)
            return 1;
        BenchCheck::bench("job_page_open_100k", first, "ms", "<=", 200);
        std::printf("BENCH job_page_open_100k_best %.1f ms\n", best);
        std::printf("BENCH job_page_open_100k_raw %.1f ms\n", reference);
        BenchCheck::ratio("job_page_open_100k", best / std::max(reference, 0.001), "<=", 2);
        BenchCheck::bench("job_page_memory_100k", after - before, "MB", "<=", 30);
        std::printf("BENCH job_counts_read_100k %.2f ms\n", countsRead);
        std::printf("BENCH job_retry_click_100k %.2f ms\n", retryClick);
        std::printf("BENCH job_lock_take %.2f ms\n", lockTake);
        delete page;
        SQLiteHelper::CloseThreadConnections();
        return BenchCheck::exitCode();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "jobs_bench: %s\n", e.what());
        return 1;
    }
}
