#include "sending/JobStatus.h"

namespace {

// Hours do not wrap into days, and a negative time shows as zero. For example, 3725000 ms is 3725
// s, shown as 01:02:05.
QString clockText(std::chrono::milliseconds elapsed)
{
    const qint64 seconds = std::max<qint64>(0, elapsed.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

JobStatus::JobStatus(std::function<void()> changed)
    : m_changed(std::move(changed))
{ }

JobStatus::Snapshot JobStatus::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

JobStatus::Clock::time_point JobStatus::firstWaitEnd() const
{
    Clock::time_point first {};
    for (const auto &[lane, until] : m_waits) {
        if (first == Clock::time_point {} || until < first)
            first = until;
    }
    return first;
}

void JobStatus::update(const std::function<void(Snapshot &)> &change)
{
    {
        std::lock_guard lock(m_mutex);
        change(m_state);
    }
    if (m_changed)
        m_changed();
}

JobStatus::Counts JobStatus::Counts::of(const Ledger::Job &job)
{
    return { job.total, job.planned, job.sending, job.sent, job.failed, job.unknown, job.skipped };
}

void JobStatus::begin(qint64 jobId, const Counts &counts)
{
    update([this, jobId, counts](Snapshot &s) {
        m_waits.clear();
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
    update([this, seconds](Snapshot &s) {
        if (seconds > 0)
            m_waits[std::this_thread::get_id()] = Clock::now() + std::chrono::seconds(seconds);
        else
            m_waits.erase(std::this_thread::get_id());
        s.waitUntil = firstWaitEnd();
    });
}

void JobStatus::waitEnded()
{
    update([this](Snapshot &s) {
        m_waits.erase(std::this_thread::get_id());
        s.waitUntil = firstWaitEnd();
    });
}

void JobStatus::setPaused(bool paused)
{
    update([paused](Snapshot &s) { s.paused = paused; });
}

void JobStatus::end(bool stopped)
{
    update([this, stopped](Snapshot &s) {
        s.running = false;
        s.paused = false;
        s.ranBefore = true;
        s.stopped = stopped;
        m_waits.clear();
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
