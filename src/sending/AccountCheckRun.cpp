#include "sending/AccountCheckRun.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/routines/AccountCheck.h"
#include "storage/HealthRows.h"
#include "storage/SqlHelper.h"

#include <algorithm>
#include <optional>

using Harbek::WebSubmit::AccountHealth;

namespace {

const QString LogLabel = QStringLiteral("检查账号");

} // namespace

AccountCheckRun::CheckFn AccountCheckRun::routineCheck()
{
    return [](const CheckTarget &target) {
        std::optional<AccountRecord> record;
        try {
            record = SqlHelper::getAccount(target.userid);
        } catch (const Harbek::Helper::SqlError &e) {
            return AccountHealth::of(
                AccountHealth::Kind::Error, QStringLiteral("读取账号失败：%1").arg(QString::fromUtf8(e.what())));
        }
        if (!record)
            return AccountHealth::of(AccountHealth::Kind::Error, QStringLiteral("账号已被删除"));
        if (!record->password)
            return AccountHealth::of(AccountHealth::Kind::Error,
                QStringLiteral("账号的密码无法解开（由其他用户的密钥封存或已损坏），请重新填写"));
        if (!record->proxy.isEmpty() && !record->proxyPassword)
            return AccountHealth::of(AccountHealth::Kind::Proxy,
                QStringLiteral("代理不可用：代理密码无法解开（由其他用户的密钥封存或已损坏），请重新填写"));
        const Harbek::WebSubmit::WebUserParam user { QString::number(record->userid), record->username,
            *record->password, record->webtype,
            Harbek::WebSubmit::AccountProxy::withPassword(record->proxy, record->proxyPassword.value_or(QString())) };
        return Harbek::WebSubmit::AccountCheck::run(record->webtype, user);
    };
}

AccountCheckRun::AccountCheckRun(QList<CheckTarget> targets, Options options, BatchFn onBatch)
    : m_options(std::move(options))
    , m_onBatch(std::move(onBatch))
    , m_total(int(targets.size()))
{
    if (!m_options.check)
        m_options.check = routineCheck();
    // With perSiteType 0 no worker would start and nothing would be checked; with batchSize 0 the
    // writer would take empty batches forever and leave the results in m_pending.
    m_options.perSiteType = std::max(1, m_options.perSiteType);
    m_options.batchSize = std::max(1, m_options.batchSize);

    QStringList order; // site types in the order their first account comes
    for (CheckTarget &target : targets) {
        if (!m_queues.contains(target.webtype))
            order << target.webtype;
        m_queues[target.webtype].waiting.push_back(std::move(target));
    }
    // Counted in full before any thread starts, because the writer takes zero as the end. With
    // perSiteType 4, sites holding 10 and 2 accounts give 4 + 2 = 6 workers; an empty target list
    // gives 0 and the writer finishes at once.
    for (const QString &webtype : std::as_const(order))
        m_workersLeft += std::min(m_options.perSiteType, int(m_queues.value(webtype).waiting.size()));

    m_cacheBatch.emplace();
    m_writer = std::jthread([this] { write(); });
    for (const QString &webtype : std::as_const(order)) {
        const int workers = std::min(m_options.perSiteType, int(m_queues.value(webtype).waiting.size()));
        for (int i = 0; i < workers; ++i)
            m_workers.emplace_back([this, webtype] { work(webtype); });
    }
}

AccountCheckRun::~AccountCheckRun()
{
    // The workers are joined first, as the writer leaves its loop only after the last of them has
    // counted itself out. Destroying the run from onBatch would make the writer thread join
    // itself.
    requestStop();
    m_workers.clear(); // joins
    if (m_writer.joinable())
        m_writer.join();
}

void AccountCheckRun::requestStop()
{
    m_stop.request_stop();
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

void AccountCheckRun::work(const QString &webtype)
{
    const Harbek::Helper::Cancellation::Scope scope(m_stop.get_token());
    while (true) {
        CheckTarget target;
        {
            std::lock_guard lock(m_mutex);
            SiteQueue &queue = m_queues[webtype];
            if (m_stop.stop_requested() || queue.waiting.empty())
                break;
            target = std::move(queue.waiting.front());
            queue.waiting.pop_front();
            ++queue.active;
            queue.peak = std::max(queue.peak, queue.active);
        }
        // Stays empty when the check is cancelled, so nothing is queued for that account.
        std::optional<AccountHealth> health;
        try {
            health = m_options.check(target);
        } catch (const Harbek::Helper::Cancelled &) {
            // stopped: this account keeps what it had
        } catch (const std::exception &e) {
            health = AccountHealth::of(AccountHealth::Kind::Error, QString::fromUtf8(e.what()));
        }
        std::lock_guard lock(m_mutex);
        --m_queues[webtype].active;
        // A result arriving after the stop is dropped even if complete: a check cut short may
        // report an ordinary error, which would replace the stored health.
        if (health && !m_stop.stop_requested()) {
            m_pending.append({ std::move(target), *health, QDateTime::currentDateTimeUtc() });
            if (m_pending.size() >= m_options.batchSize)
                m_wake.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    if (--m_workersLeft == 0)
        m_wake.notify_all();
}

void AccountCheckRun::write()
{
    while (true) {
        QList<CheckOutcome> batch;
        bool last = false;
        {
            std::unique_lock lock(m_mutex);
            // A timeout lets a partial batch out, or an empty one that is skipped below.
            m_wake.wait_for(lock, m_options.batchInterval,
                [this] { return m_pending.size() >= m_options.batchSize || m_workersLeft == 0; });
            batch = m_pending.mid(0, m_options.batchSize);
            m_pending.remove(0, batch.size());
            // Decided under the lock that took the batch, so no result can slip in between. With
            // batchSize 50 and 120 results left by the finished workers, the writer takes 50, 50
            // and 20 without waiting, then stops.
            last = m_workersLeft == 0 && m_pending.isEmpty();
        }
        if (!batch.isEmpty()) {
            QList<HealthRows::Entry> entries;
            entries.reserve(batch.size());
            for (const CheckOutcome &outcome : std::as_const(batch)) {
                entries.append({ outcome.target.userid, outcome.health, outcome.checked });
                if (!outcome.health.isOk())
                    Harbek::Log::ReLog::Put(
                        QStringLiteral("%1：%2").arg(AccountHealth::label(outcome.health.kind), outcome.health.reason),
                        outcome.target.username);
            }
            try {
                HealthRows::save(entries);
            } catch (const Harbek::Helper::SqlError &e) {
                const QString why = QString::fromUtf8(e.what());
                Harbek::Log::ReLog::Put(
                    QStringLiteral("%1 个账号的检查结果无法写入数据库：%2").arg(entries.size()).arg(why), LogLabel);
                std::lock_guard lock(m_mutex);
                m_writeError = why;
            }
            Harbek::WebSubmit::CacheWebUser::Flush();
            {
                // Counted before onBatch, so done() called there includes this batch. The lock is
                // released first because done() and writeError() take it too.
                std::lock_guard lock(m_mutex);
                m_done += int(batch.size());
            }
            if (m_onBatch)
                m_onBatch(batch);
        }
        if (last)
            break;
    }
    // Ends before m_finished is set, so a caller returning from wait() finds the login cache's
    // writes no longer held back.
    m_cacheBatch.reset();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_finishedCv.notify_all();
}

void AccountCheckRun::wait()
{
    // Must not be called from onBatch: the writer itself sets m_finished.
    std::unique_lock lock(m_mutex);
    m_finishedCv.wait(lock, [this] { return m_finished; });
}

bool AccountCheckRun::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_finishedCv.wait_for(lock, timeout, [this] { return m_finished; });
}

bool AccountCheckRun::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

int AccountCheckRun::done() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

int AccountCheckRun::peakConcurrency(const QString &webtype) const
{
    std::lock_guard lock(m_mutex);
    // A site type without a queue yields a default SiteQueue, hence 0.
    return m_queues.value(webtype).peak;
}

QString AccountCheckRun::writeError() const
{
    std::lock_guard lock(m_mutex);
    return m_writeError;
}
