#include "sending/JobStatus.h"

#include <functional>
#include <map>
#include <thread>

namespace {

std::mutex g_mutex;
JobStatus::Snapshot g_state;
// The end of each lane's wait in progress (one entry in a single sequence): the status shows
// the one that ends first, and a lane that stops waiting does not hide another's wait.
std::map<std::thread::id, JobStatus::Clock::time_point> g_waits;

JobStatus::Clock::time_point firstWaitEnd()
{
    JobStatus::Clock::time_point first {};
    for (const auto &[lane, until] : g_waits) {
        if (first == JobStatus::Clock::time_point {} || until < first)
            first = until;
    }
    return first;
}

QString clockText(std::chrono::milliseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

JobStatus *JobStatus::instance()
{
    static JobStatus *status = new JobStatus; // lives until exit; the job may report late
    return status;
}

JobStatus::Snapshot JobStatus::snapshot()
{
    std::lock_guard lock(g_mutex);
    return g_state;
}

void JobStatus::update(const std::function<void(Snapshot &)> &change)
{
    {
        std::lock_guard lock(g_mutex);
        change(g_state);
    }
    emit instance()->changed();
}

JobStatus::Counts JobStatus::Counts::of(const Ledger::Job &job)
{
    return { job.total, job.planned, job.sending, job.sent, job.failed, job.unknown, job.skipped };
}

void JobStatus::begin(qint64 jobId, const Counts &counts)
{
    update([jobId, counts](Snapshot &s) {
        g_waits.clear();
        const bool ranBefore = s.ranBefore;
        s = Snapshot();
        s.ranBefore = ranBefore;
        s.running = true;
        s.counts = counts;
        s.jobId = jobId;
        s.started = Clock::now();
    });
}

void JobStatus::counted(const Counts &counts)
{
    update([counts](Snapshot &s) { s.counts = counts; });
}

void JobStatus::waitStarted(int seconds)
{
    update([seconds](Snapshot &s) {
        if (seconds > 0)
            g_waits[std::this_thread::get_id()] = Clock::now() + std::chrono::seconds(seconds);
        else
            g_waits.erase(std::this_thread::get_id());
        s.waitUntil = firstWaitEnd();
    });
}

void JobStatus::waitEnded()
{
    update([](Snapshot &s) {
        g_waits.erase(std::this_thread::get_id());
        s.waitUntil = firstWaitEnd();
    });
}

void JobStatus::setPaused(bool paused)
{
    update([paused](Snapshot &s) { s.paused = paused; });
}

void JobStatus::end(bool stopped)
{
    update([stopped](Snapshot &s) {
        s.running = false;
        s.paused = false;
        s.ranBefore = true;
        s.stopped = stopped;
        g_waits.clear();
        s.waitUntil = Clock::time_point {};
        s.ended = Clock::now();
    });
}

QString JobStatus::describe(const Snapshot &s, Clock::time_point now)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // The same figures as the send job page, in the same words; the rarer ones only when
    // there are any.
    const auto figures = [&s](bool running) {
        const Counts &c = s.counts;
        QString text
            = QStringLiteral("%1/%2 篇，成功 %3，失败 %4").arg(c.done()).arg(c.total).arg(c.sent).arg(c.failed);
        if (const int unknown = c.unknownWhen(running); unknown > 0)
            text += QStringLiteral("，结果不明 %1").arg(unknown);
        if (c.skipped > 0)
            text += QStringLiteral("，跳过 %1").arg(c.skipped);
        return text;
    };
    if (s.running) {
        QString text = QStringLiteral("正在发送：%1，用时 %2")
                           .arg(figures(true), clockText(duration_cast<milliseconds>(now - s.started)));
        if (s.paused) {
            text += QStringLiteral("，已暂停");
        } else if (s.waitUntil != Clock::time_point {} && s.waitUntil > now) {
            const auto left = duration_cast<milliseconds>(s.waitUntil - now).count();
            text += QStringLiteral("，等待中，还剩 %1 秒").arg((left + 999) / 1000);
        }
        return text;
    }
    if (!s.ranBefore)
        return QStringLiteral("空闲：没有发送任务");
    return QStringLiteral("空闲。上次任务%1：%2，用时 %3")
        .arg(s.stopped ? QStringLiteral("（已停止）") : QString(), figures(false),
            clockText(duration_cast<milliseconds>(s.ended - s.started)));
}
