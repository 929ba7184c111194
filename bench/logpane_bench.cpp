// What the log costs the window. 100,000 lines put from another thread, measured as the CPU
// time of the window's thread until the pane shows the last of them; and the main window's
// worst event-loop delay while a send job (every rewriting option on, waits 0, a local
// stand-in of DEV answering at once) fills the pane. Each result is checked.

#include "BenchCheck.h"
#include "DevStandin.h"

#include "app/Form1.h"
#include "app/LogPane.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/SynonymTable.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int Lines = 100000;
constexpr double PaneGoalMs = 500;
constexpr double DelayGoalMs = 50;
constexpr int JobAccounts = 60;
constexpr int JobArticles = 10;

using BenchCheck::check;

// CPU time of the calling thread, in ms.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until `done` holds (looked at every 10 ms) or `limitMs` passes. The loop
// sleeps between events, so the thread's CPU time is what the window does.
template<typename Done> bool runUntil(Done done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(10);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double paneMs(LogPane &pane)
{
    const QString last = QStringLiteral("第%1行：批量写入的日志").arg(Lines - 1);
    const double before = threadCpuMs();
    std::thread writer([] {
        for (int i = 0; i < Lines; ++i)
            Harbek::Log::ReLog::Put(QStringLiteral("第%1行：批量写入的日志").arg(i), QStringLiteral("测试"));
    });
    const bool shown = runUntil([&] { return pane.document()->lastBlock().text().endsWith(last); }, 120000);
    const double ms = threadCpuMs() - before;
    writer.join();
    check(shown, "the pane shows the last line");
    check(pane.blockCount() == LogPane::MaxLines, "the pane keeps its last 10,000 lines");
    check(pane.document()->firstBlock().text().endsWith(
              QStringLiteral("第%1行：批量写入的日志").arg(Lines - LogPane::MaxLines)),
        "the pane's first line is the 10,000th from the end");
    return ms;
}

double worstDelayMs(LogPane &pane, const QString &folder)
{
    Bench::DevStandin standin;
    {
        QFile sites(folder + QStringLiteral("/sites.ini"));
        check(sites.open(QIODevice::WriteOnly), "sites.ini written");
        sites.write(QStringLiteral("[devto]\nbase_url=http://127.0.0.1:%1\n").arg(standin.port).toUtf8());
    }
    Harbek::Helper::SynonymTable::readOrCreate(folder);
    for (int i = 1; i <= 20; ++i)
        SqlHelper::addKeyword(
            QStringLiteral("关键词%1").arg(i), QStringLiteral("https://kw.example/%1").arg(i), QString());
    for (int i = 1; i <= 200; ++i)
        SqlHelper::saveUrl(QStringLiteral("以前的文章 %1").arg(i),
            QStringLiteral("https://blog.example/post/%1").arg(i), QStringLiteral("devto"));
    QList<Harbek::WebSubmit::WebUserParam> users;
    QList<Harbek::WebSubmit::WebDataParam> articles;
    for (int i = 1; i <= JobAccounts; ++i) {
        const QString name = QStringLiteral("作者%1").arg(i);
        const qint64 id
            = SqlHelper::addAccount(name, QStringLiteral("key%1").arg(i), QString(), QStringLiteral("devto"));
        users.append({ QString::number(id), name, QStringLiteral("key%1").arg(i), QStringLiteral("devto") });
    }
    for (int i = 1; i <= JobArticles; ++i) {
        const QString body = Bench::article(i, 5 * 1024);
        const qint64 id = SqlHelper::addArticle(QStringLiteral("第%1篇文章").arg(i), body, QString(), QString());
        articles.append({ QString::number(id), QStringLiteral("第%1篇文章").arg(i), body, QString() });
    }
    configParam settings;
    settings.setA1(0);
    settings.setA2(0);
    settings.setA3(1);
    settings.setB1(true);
    settings.setB2(true);
    settings.setB3(true);
    settings.setB4(true);
    settings.setAllowRepeat(true);
    GlobalConfig::config.assignFrom(settings);

    // A timer every 5 ms on the window's thread: how late it fires is how long the window
    // could not answer.
    double worst = 0;
    Clock::time_point last = Clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count() - 5.0);
        last = now;
    });
    const int posts = JobAccounts * JobArticles;
    SendJobController jobs; // the owner's, as the window installs its own
    ThreadRun::setController(&jobs);
    check(ThreadRun::Send(users, articles, 11), "the job started");
    last = Clock::now();
    probe.start(5);
    const bool ended = runUntil([&] { return !jobs.isRunning(); }, 120000);
    // The end line reaches the pane with the next drain.
    runUntil([&] { return pane.toPlainText().contains(SendLabel::JobEnd); }, 5000);
    probe.stop();
    check(ended, "the job ended");
    check(jobs.lastResult().sent == posts, "every post of the job was sent");
    check(standin.created == posts, "the stand-in received every post");
    check(pane.toPlainText().contains(SendLabel::JobEnd), "the pane shows the end line");
    ThreadRun::setController(nullptr);
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The data folder in memory where the machine has one (/dev/shm): the job then runs as
    // fast as the engine allows, not at the disk's pace, and the window gets as many lines a
    // second as a fast job can send it.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir folder(QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
            ? memory + QStringLiteral("/postloom-logpane-bench-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/postloom-logpane-bench-XXXXXX"));
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    GlobalConfig::setDataFolder(folder.path());
    Schema::ensure(GlobalConfig::dbConn);

    // The main window as the operator sees it: the pane under the tabs, the status bar and the
    // pages that follow the job.
    Form1 window;
    window.resize(1000, 700);
    window.show();
    runUntil([] { return false; }, 500); // start-up finished
    Harbek::GlobalConfig::LogConsole = false; // the window switched it on; this console is for the figures
    LogPane &pane = *window.logPane;
    const double pane100k = paneMs(pane);
    const double delay = worstDelayMs(pane, folder.path());

    BenchCheck::bench("log_pane_100k_lines_ms", pane100k, "ms", "<=", PaneGoalMs, 0);
    BenchCheck::bench("ui_worst_delay_during_job_ms", delay, "ms", "<=", DelayGoalMs);
    return BenchCheck::exitCode();
}
