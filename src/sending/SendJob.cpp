#include "sending/SendJob.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Helper/SynonymTable.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "sending/JobPause.h"
#include "sending/JobStatus.h"
#include "sending/PostChanges.h"
#include "sending/RecordedAddress.h"
#include "sending/SendJobController.h"
#include "sending/SendSchedule.h"
#include "sending/ThreadRun.h"
#include "sending/UnhealthyAccounts.h"
#include "state/GlobalConfig.h"
#include "storage/Database.h"
#include "storage/Ledger.h"
#include "storage/LinkRows.h"
#include "storage/SqlHelper.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::Helper::SynonymTable;
using Harbek::Log::ReLog;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::SendOutcome;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using Clock = std::chrono::steady_clock;

namespace {

// A site type refused this many times in a row, or asked to wait longer than MaxRateLimitDelay,
// has its remaining posts failed.
constexpr int MaxRateLimitRefusals = 3;
constexpr std::chrono::seconds MaxRateLimitDelay { 3600 };
// The least time between two reads of a job's counts while its posts move.
constexpr std::chrono::milliseconds CountsIntervalMin { 100 };

// The plain password read for one post does not outlive the post in memory we own.
struct PasswordWipe
{
    std::optional<WebUserParam> &user;
    ~PasswordWipe()
    {
        if (user) {
            Harbek::Helper::ProcessGuard::wipe(user->UserPass);
            Harbek::Helper::ProcessGuard::wipe(user->Proxy);
        }
    }
};

// The ledger could not be written: the job must not send anything else.
struct LedgerStop
{
    QString message;
};

QString messageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A wait that a stop or the operator's pause cuts short; false when the job was stopped.
bool pause(JobPause &gate, const std::stop_token &stop, std::chrono::milliseconds length)
{
    return gate.sleep(stop, length) != JobPause::Sleep::Stopped;
}

QString settingsSnapshot(const configParam &c, bool allowRepeat)
{
    const QJsonObject o { { QStringLiteral("a1"), c.a1() }, { QStringLiteral("a2"), c.a2() },
        { QStringLiteral("a3"), c.a3() }, { QStringLiteral("b1"), c.b1() }, { QStringLiteral("b2"), c.b2() },
        { QStringLiteral("b3"), c.b3() }, { QStringLiteral("b3_1"), c.b3_1() }, { QStringLiteral("b4"), c.b4() },
        { QStringLiteral("b4_1"), c.b4_1() }, { QStringLiteral("allowRepeat"), allowRepeat } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The job's posts as the ledger counts them; nullopt when they cannot be read (the views
// keep the last figures, and a ledger that fails its writes stops the job anyway).
std::optional<JobStatus::Counts> readCounts(qint64 jobId)
{
    try {
        if (const std::optional<Ledger::Job> job = Ledger::job(jobId))
            return JobStatus::Counts::of(*job);
    } catch (const std::exception &) { }
    return std::nullopt;
}

// The figures the views show of a running job (JobStatus), read from the ledger on a thread
// of its own each time the job's posts have changed, at most once per interval: ten times
// what the last read took, at least CountsIntervalMin, since a count over a job of a million
// posts takes some hundreds of milliseconds. The lanes never wait for a count, and the reads are
// one at a time, so older figures never replace newer ones.
class CountsReader
{
public:
    CountsReader(qint64 jobId, JobStatus &status)
        : m_jobId(jobId)
        , m_status(status)
        , m_thread([this](const std::stop_token &stop) { loop(stop); })
    { }
    ~CountsReader() = default; // stops the thread (a read under way ends first) and joins it

    // A post of the job changed.
    void changed()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stale = true;
        }
        m_wake.notify_all();
    }
    // Reads again without waiting out the interval, when anything changed since the last read.
    void now()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_urgent = m_stale;
        }
        m_wake.notify_all();
    }

private:
    void loop(const std::stop_token &stop)
    {
        std::unique_lock lock(m_mutex);
        Clock::time_point next = Clock::now();
        while (m_wake.wait(lock, stop, [this] { return m_stale; })) {
            if (!m_urgent && !m_wake.wait_until(lock, stop, next, [this] { return m_urgent; }) && stop.stop_requested())
                break;
            m_stale = false;
            m_urgent = false;
            lock.unlock();
            const auto start = Clock::now();
            const std::optional<JobStatus::Counts> counts = readCounts(m_jobId);
            if (counts)
                m_status.counted(*counts);
            const auto end = Clock::now();
            lock.lock();
            if (!counts)
                m_stale = true; // tried again after the interval
            next = end + std::max<Clock::duration>(CountsIntervalMin, (end - start) * 10);
        }
        lock.unlock();
        Database::closeThreadConnections(); // its own connection ends with it
    }

    const qint64 m_jobId;
    JobStatus &m_status;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_stale = false;
    bool m_urgent = false;
    std::jthread m_thread; // last: it starts once the rest is in place, and ends first
};

class Runner
{
public:
    Runner(const std::stop_token &stop, const SendJobRequest &request, SendJobController &controller)
        : m_stop(stop)
        , m_request(request)
        , m_pause(controller.pause())
        , m_status(controller.status())
        , m_content(request.seed)
    {
        setSynonymSource(m_content);
    }

    SendJobResult run()
    {
        m_pause.reset();
        try {
            if (!prepare())
                return m_result;
            m_result.started = true;
            PostChanges::job(m_result.jobId);
            const StatusReport report(*this);
            work();
        } catch (const LedgerStop &failure) {
            m_result.ledgerFailed = true;
            m_result.error = failure.message;
            ReLog::Put(QStringLiteral("发布任务已停止：发送记录无法写入，为免发布无法记录的文章，不再发送。")
                    + failure.message,
                SendLabel::JobError);
            trySetJobState(
                m_request.kind == SendJobRequest::Kind::Due ? Ledger::JobState::Finished : Ledger::JobState::Stopped);
            counts();
            return m_result;
        }
        return m_result;
    }

private:
    struct Item
    {
        Ledger::Post post;
        std::optional<WebDataParam> article; // new jobs: the article as picked
        bool endsAccountRun = false; // full schedule: the account's wait follows this post
    };

    // One sequence of posts, sent in order on one thread with its own random draws.
    struct Lane
    {
        std::stop_token stop;
        ContentHelper *content = nullptr;
        QList<Item *> items;
    };

    // Keeps the status summary in step with the job, whichever way it ends: it begins with
    // the ledger's counts of the job's posts, follows them as they change and ends with them
    // as the job left them.
    struct StatusReport
    {
        Runner &runner;
        explicit StatusReport(Runner &r)
            : runner(r)
        {
            const qint64 job = runner.m_result.jobId;
            runner.m_status.begin(job, readCounts(job).value_or(JobStatus::Counts {}));
            runner.m_counts.emplace(job, runner.m_status);
        }
        ~StatusReport()
        {
            runner.m_counts.reset(); // its last read is published before the final one
            if (const std::optional<JobStatus::Counts> counts = readCounts(runner.m_result.jobId))
                runner.m_status.counted(*counts);
            runner.m_status.end(runner.m_stop.stop_requested());
        }
    };

    void setSynonymSource(ContentHelper &content) const
    {
        const QString folder = m_request.dataFolder;
        content.setSynonymSource([folder] {
            return std::make_shared<const SynonymDictionary>(
                SynonymDictionary::fromText(SynonymTable::readOrCreate(folder)));
        });
        content.setSynonymFile(SynonymTable::filePath(folder));
    }

    std::unique_ptr<ContentHelper> makeContent(std::uint64_t seed) const
    {
        auto content = std::make_unique<ContentHelper>(seed);
        setSynonymSource(*content);
        return content;
    }

    template<typename Fn> auto ledger(const QString &what, Fn &&body)
    {
        try {
            return body();
        } catch (const Ledger::LedgerError &e) {
            throw LedgerStop { what + QStringLiteral("：") + messageOf(e) };
        }
    }

    void trySetJobState(const QString &state)
    {
        if (m_result.jobId <= 0)
            return;
        try {
            Ledger::setJobState(m_result.jobId, state);
        } catch (const std::exception &e) {
            ReLog::Put(QStringLiteral("无法写入发送任务的状态：") + messageOf(e), SendLabel::JobError);
        }
    }

    // ---- the figures the views show --------------------------------------------------

    // A post of the job changed in the ledger: its counts are read again (CountsReader).
    void postsChanged()
    {
        if (m_counts)
            m_counts->changed();
    }

    // The operator is about to look at the figures for a while (a wait, a pause): they are
    // read without waiting out the interval.
    void countsNow()
    {
        if (m_counts)
            m_counts->now();
    }

    // ---- the plan ----------------------------------------------------------------------

    bool prepare()
    {
        try {
            // The id ranges of the keywords and the published posts at the start; each link is
            // then read as it is drawn, and the posts of this job never reach its links.
            m_words = LinkRows(LinkRows::Kind::Keywords);
            m_urls = LinkRows(LinkRows::Kind::EarlierPosts);
        } catch (const std::exception &e) {
            m_result.error = QStringLiteral("读取关键词和已发布网址失败：") + messageOf(e);
            ReLog::Put(QStringLiteral("发布任务未能开始，") + m_result.error, SendLabel::JobError);
            return false;
        }
        if (m_request.kind == SendJobRequest::Kind::Due)
            return loadDue();
        return m_request.kind == SendJobRequest::Kind::New ? planNew() : loadExisting();
    }

    // A campaign's posts due now, and those of it whose fate a run left open.
    bool loadDue()
    {
        m_result.jobId = m_request.jobId;
        m_useSnapshotWaits = true; // 0 and 0: the due times space the posts
        try {
            const std::optional<Ledger::Job> job = Ledger::job(m_request.jobId);
            if (!job || job->state == Ledger::JobState::Running) {
                m_result.error = QStringLiteral("计划任务的发送记录 %1 不存在或正在发送").arg(m_request.jobId);
                ReLog::Put(m_result.error, SendLabel::JobError);
                m_result.jobId = job ? job->id : 0;
                return false;
            }
            Ledger::setJobState(job->id, Ledger::JobState::Running);
            for (const qint64 id : m_request.postIds) {
                std::optional<Ledger::Post> post = Ledger::post(id);
                if (post && post->jobId == job->id
                    && (post->state == Ledger::State::Planned || post->state == Ledger::State::Sending
                        || post->state == Ledger::State::Unknown))
                    m_items.append({ *post, std::nullopt, false });
            }
        } catch (const Ledger::LedgerError &e) {
            m_result.ledgerFailed = true;
            m_result.error = QStringLiteral("无法读写发送记录：") + messageOf(e);
            ReLog::Put(QStringLiteral("计划任务未能发送，") + m_result.error, SendLabel::JobError);
            return false;
        }
        return true;
    }

    // Drops the accounts whose last check keeps them from sending, with a line for each and
    // one that counts them, before the schedule is drawn: in the rotating schedule the next
    // account takes the turn, so no article is lost to an account that cannot post.
    bool leaveOutUnhealthy(QList<WebUserParam> &users)
    {
        QList<UnhealthyAccounts::LeftOut> leftOut;
        try {
            leftOut = UnhealthyAccounts::leaveOut(users);
        } catch (const std::exception &e) {
            m_result.error = QStringLiteral("读取账号检查结果失败：") + messageOf(e);
            ReLog::Put(QStringLiteral("发布任务未能开始，") + m_result.error, SendLabel::JobError);
            return false;
        }
        for (const UnhealthyAccounts::LeftOut &l : std::as_const(leftOut))
            ReLog::Put(l.user.UserName
                    + QStringLiteral(" 未参加本次发送：上次检查%1（%2）")
                          .arg(AccountHealth::label(l.health.kind), l.health.reason),
                SendLabel::PostSkipped);
        if (!leftOut.isEmpty())
            ReLog::Put(QStringLiteral(
                           "%1 个账号因上次检查异常未参加本次发送（%2）；要使用它们，请在发送设置中勾选“包括异常账号”")
                           .arg(leftOut.size())
                           .arg(UnhealthyAccounts::summary(leftOut)),
                SendLabel::PostSkipped);
        m_result.leftOutUnhealthy = int(leftOut.size());
        return true;
    }

    bool planNew()
    {
        configParam &config = GlobalConfig::config;
        m_full = config.a3() == 1;
        m_allowRepeat = m_request.allowRepeat;
        announceInterruptedJobs();
        QList<WebUserParam> users = m_request.users;
        if (!m_request.includeUnhealthy && !leaveOutUnhealthy(users))
            return false;
        // The order the command line's plan prints, so the two never disagree.
        QList<std::pair<const WebUserParam *, const WebDataParam *>> pairs;
        SendSchedule::walk(users.size(), m_request.articles.size(), m_full, [&](const SendSchedule::Step &step) {
            if (step.kind == SendSchedule::Step::Post)
                pairs.append({ &users[step.user], &m_request.articles[step.article] });
        });

        QList<Ledger::PlannedPost> plan;
        plan.reserve(pairs.size());
        try {
            // The sent pairs of the chosen articles in one read, not one query per post.
            QHash<qint64, QSet<qint64>> sent;
            if (!m_request.allowRepeat) {
                QList<qint64> articleIds;
                for (const WebDataParam &article : std::as_const(m_request.articles))
                    if (const qint64 id = article.DataId.toLongLong(); id > 0)
                        articleIds.append(id);
                sent = Ledger::sentPairsOf(articleIds);
            }
            for (const auto &[user, article] : pairs) {
                Ledger::PlannedPost post { user->UserId.toLongLong(), user->UserName, user->WebType,
                    article->DataId.toLongLong(), article->DataTile, QString() };
                if (post.userId > 0 && post.articleId > 0) {
                    const auto found = sent.constFind(post.articleId);
                    if (found != sent.constEnd() && found->contains(post.userId))
                        post.skipReason = Ledger::AlreadySent;
                }
                plan.append(std::move(post));
            }
            // The job's posts are made as their rows are written, not read back after.
            m_items.reserve(pairs.size());
            m_result.jobId = Ledger::createJob(m_request.origin, m_full ? 1 : 0,
                settingsSnapshot(config, m_request.allowRepeat), plan, [this, &pairs](Ledger::Post &&row) {
                    const qsizetype i = m_items.size();
                    if (i < pairs.size())
                        m_items.append({ std::move(row), *pairs[i].second, false });
                });
            plan = {};
            if (m_request.jobWritten)
                m_request.jobWritten(m_result.jobId);
        } catch (const Ledger::LedgerError &e) {
            m_items.clear(); // nothing of the plan was written
            m_result.ledgerFailed = true;
            m_result.error = QStringLiteral("无法写入发送记录：") + messageOf(e);
            ReLog::Put(QStringLiteral("发布任务未能开始，") + m_result.error, SendLabel::JobError);
            return false;
        }
        markAccountRuns();

        if (m_full)
            ReLog::Put(QStringLiteral("全部发送开始，共 %1 次发布（任务 %2）").arg(m_items.size()).arg(m_result.jobId),
                SendLabel::FullStart);
        else
            ReLog::Put(QStringLiteral("轮流发送开始，共 %1 篇文章（任务 %2）")
                           .arg(users.isEmpty() ? 0 : m_request.articles.size())
                           .arg(m_result.jobId),
                SendLabel::RotatingStart);
        // One line for the pairs planned skipped, however many: a rerun of a night's job skips
        // thousands, and each is in the job's list of posts with its reason.
        int skipped = 0;
        for (const Item &item : std::as_const(m_items))
            skipped += item.post.state == Ledger::State::Skipped ? 1 : 0;
        if (skipped > 0)
            ReLog::Put(
                QStringLiteral("跳过 %1 篇（%2），本任务不再发送；各篇见发送任务 %3 的文章列表（postloom posts %3）")
                    .arg(skipped)
                    .arg(Ledger::AlreadySent)
                    .arg(m_result.jobId),
                SendLabel::PostSkipped);
        return true;
    }

    // Jobs cut off with posts whose fate is open: the operator hears of them before this job
    // sends, and this job settles any of their pairs it meets before sending it again.
    void announceInterruptedJobs()
    {
        try {
            for (const QString &line : SendJob::interruptedNotices())
                ReLog::Put(line, SendLabel::JobResume);
        } catch (const std::exception &) {
            // Only a notice; the claims still keep every such pair from going out twice.
        }
    }

    bool loadExisting()
    {
        m_result.jobId = m_request.jobId;
        try {
            const std::optional<Ledger::Job> job = Ledger::job(m_request.jobId);
            if (!job) {
                m_result.error = QStringLiteral("没有编号为 %1 的发送任务").arg(m_request.jobId);
                ReLog::Put(m_result.error, SendLabel::JobError);
                m_result.jobId = 0;
                return false;
            }
            const bool retry = m_request.kind == SendJobRequest::Kind::Retry;
            if (job->origin == Ledger::CampaignOrigin) {
                // Its planned posts wait for their due times: resuming them here would send them all at once.
                m_result.error
                    = QStringLiteral("发送任务 %1 属于计划任务，由计划任务按时发送（postloom run）").arg(job->id);
                ReLog::Put(m_result.error, SendLabel::JobError);
                return false;
            }
            if (job->state == Ledger::JobState::Running) {
                m_result.error = QStringLiteral("发送任务 %1 正在运行，不能同时继续或重试").arg(job->id);
                ReLog::Put(m_result.error, SendLabel::JobError);
                return false;
            }
            if (!retry && !job->resumable()) {
                m_result.error
                    = QStringLiteral("发送任务 %1 已结束，没有可继续的文章（可用“重试”重发失败的文章）").arg(job->id);
                ReLog::Put(m_result.error, SendLabel::JobError);
                return false;
            }
            const QJsonObject settings = QJsonDocument::fromJson(job->settings.toUtf8()).object();
            m_full = job->schedule == 1;
            m_snapshotA1 = settings.value(QStringLiteral("a1")).toInt(GlobalConfig::config.a1());
            m_snapshotA2 = settings.value(QStringLiteral("a2")).toInt(GlobalConfig::config.a2());
            m_allowRepeat = settings.value(QStringLiteral("allowRepeat")).toBool(false);
            m_useSnapshotWaits = true;
            Ledger::setJobState(job->id, Ledger::JobState::Running);
            for (const Ledger::Post &post : Ledger::posts(job->id))
                m_items.append({ post, std::nullopt, false });
            ReLog::Put(QStringLiteral("%1发送任务 %2：成功 %3 篇，待发 %4 篇，失败 %5 篇，结果不明 %6 篇")
                           .arg(retry ? QStringLiteral("重试") : QStringLiteral("继续"))
                           .arg(job->id)
                           .arg(job->sent)
                           .arg(job->planned + job->sending)
                           .arg(job->failed)
                           .arg(job->unknown),
                SendLabel::JobResume);
        } catch (const Ledger::LedgerError &e) {
            m_result.ledgerFailed = true;
            m_result.error = QStringLiteral("无法读写发送记录：") + messageOf(e);
            ReLog::Put(QStringLiteral("发送任务未能继续，") + m_result.error, SendLabel::JobError);
            return false;
        }
        markAccountRuns();
        return true;
    }

    // Full schedule: the account's wait follows its last post that is not skipped.
    void markAccountRuns()
    {
        if (!m_full)
            return;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items[i].post.state == Ledger::State::Skipped)
                continue;
            qsizetype next = i + 1;
            while (next < m_items.size() && m_items[next].post.userId == m_items[i].post.userId
                && m_items[next].post.state == Ledger::State::Skipped)
                ++next;
            m_items[i].endsAccountRun = next >= m_items.size() || m_items[next].post.userId != m_items[i].post.userId;
        }
    }

    // ---- the work ----------------------------------------------------------------------

    void work()
    {
        const auto started = Clock::now();
        try {
            if (m_request.kind != SendJobRequest::Kind::New)
                settleOpenPosts();
            if (m_request.kind == SendJobRequest::Kind::Retry)
                replanFailed();
            sendAll();
        } catch (const Cancelled &) {
            m_result.stopped = true;
            trySetJobState(
                m_request.kind == SendJobRequest::Kind::Due ? Ledger::JobState::Finished : Ledger::JobState::Stopped);
            counts();
            ReLog::Put(QStringLiteral("%1（任务 %2：成功 %3 篇，待发 %4 篇，结果不明 %5 篇，可继续该任务）")
                           .arg(progressLine(QStringLiteral("发布任务已停止")))
                           .arg(m_result.jobId)
                           .arg(m_result.sent)
                           .arg(m_result.planned)
                           .arg(m_result.unknown),
                SendLabel::JobStopped);
            return;
        }
        ledger(QStringLiteral("无法写入任务结束"),
            [&] { Ledger::setJobState(m_result.jobId, Ledger::JobState::Finished); });
        counts();
        m_words = LinkRows();
        m_urls = LinkRows();
        const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        QString line = QStringLiteral("发布任务结束，成功 %1 篇").arg(m_result.sent);
        if (m_result.failed > 0)
            line += QStringLiteral("，失败 %1 篇").arg(m_result.failed);
        if (m_result.unknown > 0)
            line += QStringLiteral("，结果不明 %1 篇").arg(m_result.unknown);
        if (m_result.skipped > 0)
            line += QStringLiteral("，跳过 %1 篇").arg(m_result.skipped);
        line += QStringLiteral("，用时 ") + ThreadRun::getTime(elapsed);
        ReLog::Put(line, SendLabel::JobEnd);
        listUnknown();
    }

    // "<what>：已完成 X / Y", from the counts last read.
    QString progressLine(const QString &what) const
    {
        const int total = m_result.sent + m_result.failed + m_result.unknown + m_result.skipped + m_result.planned;
        return QStringLiteral("%1：已完成 %2 / %3").arg(what).arg(total - m_result.planned).arg(total);
    }

    // The operator's pause: each lane finishes the post it has under way and holds here
    // until the pause is released (or the job stopped). The job counts as paused, with one
    // log line however many lanes there are, once every lane still running holds: until
    // then a lane is still inside a post, and the page says it is pausing.
    void holdIfPaused(const Lane &lane)
    {
        if (!m_pause.requested())
            return;
        {
            const std::lock_guard lock(m_pauseMutex);
            ++m_heldLanes;
            announcePauseIfAllHold();
        }
        const bool goOn = m_pause.holdWhilePaused(lane.stop);
        {
            const std::lock_guard lock(m_pauseMutex);
            if (--m_heldLanes == 0 && m_pauseAnnounced) {
                m_pauseAnnounced = false;
                m_status.setPaused(false);
                if (goOn)
                    ReLog::Put(QStringLiteral("发布任务继续"), SendLabel::JobPaused);
            }
        }
        if (!goOn)
            throw Cancelled();
    }

    // Caller holds m_pauseMutex.
    void announcePauseIfAllHold()
    {
        if (m_pauseAnnounced || m_heldLanes == 0 || m_heldLanes < m_runningLanes)
            return;
        m_pauseAnnounced = true;
        countsNow();
        counts();
        ReLog::Put(progressLine(QStringLiteral("发布任务已暂停")), SendLabel::JobPaused);
        m_status.setPaused(true);
    }

    // A lane that has sent all its posts no longer holds the others' pause back.
    void laneEnded()
    {
        const std::lock_guard lock(m_pauseMutex);
        --m_runningLanes;
        announcePauseIfAllHold();
    }

    void counts()
    {
        try {
            if (const std::optional<Ledger::Job> job = Ledger::job(m_result.jobId)) {
                m_result.sent = job->sent;
                m_result.failed = job->failed;
                m_result.unknown = job->unknown + job->sending;
                m_result.skipped = job->skipped;
                m_result.planned = job->planned;
            }
        } catch (const std::exception &) {
            // The counts stay as they were; the failure that matters is already reported.
        }
    }

    void listUnknown()
    {
        for (const Item &item : std::as_const(m_items)) {
            if (item.post.state == Ledger::State::Unknown)
                ReLog::Put(QStringLiteral("结果不明，请到网站上核对：任务 %1，账号 %2（%3），文章 %4（%5）")
                               .arg(m_result.jobId)
                               .arg(item.post.userName, item.post.webType, item.post.title, item.post.reason),
                    SendLabel::PostUnknown);
            else if (item.post.state == Ledger::State::Skipped
                && item.post.reason.startsWith(Ledger::InFlightElsewhere))
                ReLog::Put(QStringLiteral("未发送，%1：任务 %2，账号 %3（%4），文章 %5")
                               .arg(item.post.reason)
                               .arg(m_result.jobId)
                               .arg(item.post.userName, item.post.webType, item.post.title),
                    SendLabel::PostUnknown);
        }
    }

    // The account of a post, opened now: its password is read just before it is needed.
    std::optional<WebUserParam> openAccount(Item &item)
    {
        std::optional<Harbek::Helper::DataRow> row;
        try {
            row = SqlHelper::getUser(QString::number(item.post.userId));
        } catch (const std::exception &e) {
            throw LedgerStop { QStringLiteral("读取账号失败：") + messageOf(e) };
        }
        QString problem;
        if (!row)
            problem = QStringLiteral("账号已不存在");
        else if (!row->hasValue(QStringLiteral("userpass")))
            problem = QStringLiteral("账号的密码无法解密，请重新编辑该账号的密码");
        else if (!row->value(QStringLiteral("proxy")).isEmpty() && !row->hasValue(QStringLiteral("proxy_pass")))
            problem = QStringLiteral("代理不可用：代理密码无法解密，请重新编辑该账号的代理");
        if (!problem.isEmpty()) {
            ReLog::Put(item.post.userName + QStringLiteral(" 发布失败：") + item.post.title + QStringLiteral(" 原因：")
                    + problem,
                SendLabel::PostFailure);
            setState(item, Ledger::State::Failed, problem);
            return std::nullopt;
        }
        return WebUserParam { QString::number(item.post.userId), row->value(QStringLiteral("username")),
            row->value(QStringLiteral("userpass")), item.post.webType,
            Harbek::WebSubmit::AccountProxy::withPassword(
                row->value(QStringLiteral("proxy")), row->value(QStringLiteral("proxy_pass"))) };
    }

    // The service refused the account's login: the account shows so, as after a check. A
    // failure to write it is logged; the post's own record is what matters here.
    void markRefusedLogin(const Item &item, const QString &reason)
    {
        try {
            UnhealthyAccounts::markRefusedLogin(item.post.userId, reason);
        } catch (const std::exception &e) {
            ReLog::Put(item.post.userName + QStringLiteral(" 的登录失败未能记入账号状态：") + messageOf(e),
                SendLabel::PostFailure);
        }
    }

    // The account's proxy failed the post: the account shows so (never as a refused login).
    void markProxyFailed(const Item &item, const QString &reason)
    {
        try {
            UnhealthyAccounts::markProxyFailed(item.post.userId, reason);
        } catch (const std::exception &e) {
            ReLog::Put(item.post.userName + QStringLiteral(" 的代理故障未能记入账号状态：") + messageOf(e),
                SendLabel::PostFailure);
        }
    }

    void setState(Item &item, const QString &state, const QString &reason)
    {
        ledger(QStringLiteral("无法记录文章“%1”的状态").arg(item.post.title),
            [&] { Ledger::markState(item.post.id, state, reason); });
        item.post.state = state;
        item.post.reason = reason;
        PostChanges::post(item.post.jobId, item.post.id);
        postsChanged();
    }

    // `url` becomes the address as recorded (RecordedAddress: a page of `service` for
    // `account`, else none), so the line logged after it says what was kept. Every post the
    // ledger records as sent passes here, whichever step learnt of it.
    void recordSent(Item &item, QString &url, const Harbek::WebSubmit::Service &service, const WebUserParam &account)
    {
        url = RecordedAddress::kept(url, item.post.userName, service.addressHosts(account));
        try {
            Ledger::markSent(item.post, url);
        } catch (const Ledger::LedgerError &e) {
            throw LedgerStop { QStringLiteral("账号 %1 的文章“%2”已发布成功，网址 %3，但无法写入记录，请手动记下（%4）")
                                   .arg(item.post.userName, item.post.title, url, messageOf(e)) };
        }
        item.post.state = Ledger::State::Sent;
        item.post.url = url;
        PostChanges::post(item.post.jobId, item.post.id);
        postsChanged();
    }

    // Whether the post may claim its pair: a pair another job sent is skipped; one that a
    // post of another job holds in flight is settled through that service's Find first (found:
    // it was sent, skip; not found: that post goes back to planned and this one claims it);
    // what cannot be settled is skipped and named at the job's end. Posts without ids (0) have
    // no pair to look at.
    bool mayClaim(const Lane &lane, Item &item)
    {
        if (item.post.userId <= 0 || item.post.articleId <= 0)
            return true;
        for (int look = 0; look < 3; ++look) {
            const Ledger::PairClaim claim = ledger(QStringLiteral("无法读取发布记录"),
                [&] { return Ledger::pairState(item.post.userId, item.post.articleId, m_allowRepeat); });
            if (claim.kind == Ledger::PairClaim::Kind::Claimed || claim.holder == item.post.id)
                return true;
            if (claim.kind == Ledger::PairClaim::Kind::AlreadySent || !settleHolder(lane, claim.holder)) {
                skipPair(item, claim);
                return false;
            }
        }
        skipPair(item, Ledger::PairClaim { Ledger::PairClaim::Kind::InFlight, 0 });
        return false;
    }

    // Settles the post of another job that holds a pair in flight. True when its fate is now
    // known (sent, or not on the service and planned again there), false when it stays open.
    bool settleHolder(const Lane &lane, qint64 holderId)
    {
        std::optional<Ledger::Post> holder
            = ledger(QStringLiteral("无法读取发送记录"), [&] { return Ledger::post(holderId); });
        if (!holder || (holder->state != Ledger::State::Sending && holder->state != Ledger::State::Unknown)) {
            // A hold its post no longer backs (the row went, or its outcome was written
            // without giving the hold back): nothing to settle.
            ledger(QStringLiteral("无法写入发布记录"), [&] { Ledger::releaseHold(holderId); });
            return true;
        }
        if (holder->jobId == m_result.jobId)
            return false; // the same pair twice in this job: the first one decides
        const std::optional<Ledger::Job> job
            = ledger(QStringLiteral("无法读取发送记录"), [&] { return Ledger::job(holder->jobId); });
        if (job && job->state == Ledger::JobState::Running)
            return false; // another process is sending it now
        ReLog::Put(QStringLiteral("%1：%2 在任务 %3 中结果不明，先在服务上核对")
                       .arg(holder->userName, holder->title)
                       .arg(holder->jobId),
            SendLabel::PostUnknown);
        Item other { *holder, std::nullopt, false };
        settle(other, lane.stop);
        return other.post.state == Ledger::State::Sent || other.post.state == Ledger::State::Planned;
    }

    void skipPair(Item &item, const Ledger::PairClaim &claim)
    {
        QString reason = Ledger::AlreadySent;
        if (claim.kind == Ledger::PairClaim::Kind::InFlight) {
            reason = Ledger::InFlightElsewhere;
            std::optional<Ledger::Post> holder;
            if (claim.holder > 0)
                holder = ledger(QStringLiteral("无法读取发送记录"), [&] { return Ledger::post(claim.holder); });
            if (holder && holder->jobId > 0)
                reason += QStringLiteral("（任务 %1：postloom resume %1）").arg(holder->jobId);
        }
        ReLog::Put(item.post.userName + QStringLiteral(" 跳过：") + item.post.title + QStringLiteral("（") + reason
                + QStringLiteral("）"),
            SendLabel::PostSkipped);
        setState(item, Ledger::State::Skipped, reason);
    }

    // Resume and retry start here: every post that may exist on its service is looked for
    // there before anything is sent, so nothing is published twice.
    void settleOpenPosts()
    {
        for (Item &item : m_items) {
            if (item.post.state != Ledger::State::Sending && item.post.state != Ledger::State::Unknown)
                continue;
            if (m_stop.stop_requested())
                throw Cancelled();
            settle(item, m_stop);
        }
    }

    void settle(Item &item, const std::stop_token &stop)
    {
        const std::shared_ptr<const Harbek::WebSubmit::Service> service = ServiceRegistry::find(item.post.webType);
        const QString who = item.post.userName + QStringLiteral("：") + item.post.title;
        if (!service || !service->canFind()) {
            if (item.post.state == Ledger::State::Sending)
                setState(
                    item, Ledger::State::Unknown, QStringLiteral("发送时中断，该网站无法查询已发文章，请到网站上核对"));
            ReLog::Put(
                who + QStringLiteral(" 结果不明：该网站无法查询已发文章，请到网站上核对"), SendLabel::PostUnknown);
            return;
        }
        std::optional<WebUserParam> user = openAccount(item);
        const PasswordWipe wipe { user };
        if (!user)
            return;
        FindQuery query;
        query.title = item.post.sentTitle.isEmpty() ? item.post.title : item.post.sentTitle;
        query.bodyStart = item.post.bodyStart;
        query.since = item.post.sendingAt.isValid() ? item.post.sendingAt.toUTC() : QDateTime();
        query.knownUrls
            = ledger(QStringLiteral("无法读取已记录的网址"), [&] { return Ledger::urlsOfAccount(item.post.userId); });
        std::optional<QString> found;
        try {
            const Cancellation::Scope scope(stop);
            found = service->find(*user, query);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &e) {
            if (stop.stop_requested())
                throw Cancelled();
            const QString reason = QStringLiteral("无法在服务上查询该文章：") + messageOf(e);
            if (item.post.state == Ledger::State::Sending)
                setState(item, Ledger::State::Unknown, reason);
            ReLog::Put(who + QStringLiteral(" 结果不明，") + reason, SendLabel::PostUnknown);
            return;
        }
        if (found) {
            recordSent(item, *found, *service, *user);
            ReLog::Put(who + QStringLiteral(" 已在服务上找到，已记录：") + *found, SendLabel::PostFound);
            return;
        }
        setState(item, Ledger::State::Planned, QString());
        ReLog::Put(who + QStringLiteral(" 服务上未找到该文章，重新发送"), SendLabel::PostNotFound);
    }

    void replanFailed()
    {
        for (Item &item : m_items) {
            const bool again = item.post.state == Ledger::State::Failed
                || (m_request.includeUnknown && item.post.state == Ledger::State::Unknown);
            if (again)
                setState(item, Ledger::State::Planned, QString());
        }
    }

    int waitSeconds(bool accountWait) const
    {
        if (m_useSnapshotWaits)
            return accountWait || !m_full ? m_snapshotA2 : m_snapshotA1;
        return accountWait || !m_full ? GlobalConfig::config.a2() : GlobalConfig::config.a1();
    }

    void wait(const Lane &lane, const QString &line, const QString &label, int seconds)
    {
        // A pause set to 0 is the operator's "no pause": nothing to say about it, and nothing
        // to wait for beyond a stop asked meanwhile.
        if (seconds == 0) {
            if (lane.stop.stop_requested())
                throw Cancelled();
            return;
        }
        ReLog::Put(line, label);
        if (seconds > 0)
            countsNow();
        m_status.waitStarted(seconds);
        const bool goOn = pause(m_pause, lane.stop, std::chrono::seconds(seconds));
        m_status.waitEnded();
        if (!goOn)
            throw Cancelled();
    }

    void waitAfter(const Lane &lane, const Item &item)
    {
        if (m_full) {
            const int a1 = waitSeconds(false);
            wait(lane, QStringLiteral("等待 %1 秒后发布下一篇文章").arg(a1), SendLabel::PostWait, a1);
            if (item.endsAccountRun) {
                const int a2 = waitSeconds(true);
                wait(lane, QStringLiteral("本账号已发完全部文章，等待 %1 秒后换下一个账号").arg(a2),
                    SendLabel::AccountWait, a2);
            }
        } else {
            const int a2 = waitSeconds(true);
            wait(lane, QStringLiteral("等待 %1 秒后由下一个账号发布").arg(a2), SendLabel::RotatingWait, a2);
        }
    }

    // The planned posts: one sequence over all of them, or, with lanes, one sequence per site
    // type side by side (at most MaxLanes; beyond that, site types share a lane). Each lane
    // keeps the schedule's order and waits for its own posts, so each service sees the pace
    // the operator set. A ledger failure or an unexpected fault in one lane stops them all.
    void sendAll()
    {
        QList<Lane> lanes;
        if (m_request.lanes) {
            QHash<QString, qsizetype> laneOfType;
            for (Item &item : m_items) {
                if (item.post.state != Ledger::State::Planned)
                    continue;
                auto found = laneOfType.constFind(item.post.webType);
                if (found == laneOfType.constEnd()) {
                    const qsizetype index = laneOfType.size() % SendJob::MaxLanes;
                    found = laneOfType.insert(item.post.webType, index);
                    if (index == lanes.size())
                        lanes.append(Lane {});
                }
                lanes[*found].items.append(&item);
            }
        }
        if (lanes.size() <= 1) {
            Lane lane { m_stop, &m_content, {} };
            for (Item &item : m_items)
                lane.items.append(&item);
            m_runningLanes = 1;
            sendPlanned(lane);
            return;
        }

        // Every lane stops when the job is stopped, or when another lane meets a failure.
        std::stop_source laneStop;
        const std::stop_callback forward(m_stop, [&laneStop] { laneStop.request_stop(); });
        std::mutex failureMutex;
        std::optional<LedgerStop> ledgerFailure; // every lane's, one line each
        std::exception_ptr fault;
        std::vector<std::unique_ptr<ContentHelper>> contents;
        for (qsizetype i = 0; i < lanes.size(); ++i) {
            contents.push_back(makeContent(m_request.seed + std::uint64_t(i) + 1));
            lanes[i].stop = laneStop.get_token();
            lanes[i].content = contents.back().get();
        }
        ReLog::Put(QStringLiteral("按网站并行发送：%1 路同时进行").arg(lanes.size()), SendLabel::LanesStart);
        m_runningLanes = int(lanes.size());
        {
            std::vector<std::jthread> threads;
            threads.reserve(std::size_t(lanes.size()));
            for (Lane &lane : lanes) {
                threads.emplace_back([&, lanePtr = &lane] {
                    try {
                        sendPlanned(*lanePtr);
                    } catch (const Cancelled &) {
                        // Stopped with the others.
                    } catch (const LedgerStop &failure) {
                        const std::lock_guard lock(failureMutex);
                        if (!ledgerFailure)
                            ledgerFailure = failure;
                        else
                            ledgerFailure->message += QLatin1Char('\n') + failure.message;
                        laneStop.request_stop();
                    } catch (...) {
                        const std::lock_guard lock(failureMutex);
                        if (!fault)
                            fault = std::current_exception();
                        laneStop.request_stop();
                    }
                    laneEnded();
                    // The lane's own database connection ends with its thread.
                    Database::closeThreadConnections();
                });
            }
        } // the threads are joined here
        if (ledgerFailure)
            throw *ledgerFailure;
        if (fault)
            std::rethrow_exception(fault);
        if (m_stop.stop_requested())
            throw Cancelled();
    }

    // The planned posts of a lane in their order. A site type that asked us to slow down is
    // passed over until its time has come, while the lane's others go on; when only deferred
    // ones are left, the lane waits for the first of them.
    void sendPlanned(Lane &lane)
    {
        QHash<QString, Clock::time_point> deferredUntil;
        QHash<QString, int> refusals;
        QSet<QString> handedBack; // Due: site types whose posts the campaign moves on (rateLimited)
        while (true) {
            if (lane.stop.stop_requested())
                throw Cancelled();
            holdIfPaused(lane);
            Item *next = nullptr;
            std::optional<Clock::time_point> earliest;
            const auto now = Clock::now();
            for (Item *candidate : std::as_const(lane.items)) {
                Item &item = *candidate;
                if (item.post.state != Ledger::State::Planned || handedBack.contains(item.post.webType))
                    continue;
                const auto until = deferredUntil.constFind(item.post.webType);
                if (until != deferredUntil.constEnd() && *until > now) {
                    if (!earliest || *until < *earliest)
                        earliest = *until;
                    continue;
                }
                next = &item;
                break;
            }
            if (!next) {
                if (!earliest)
                    return;
                countsNow();
                m_status.waitStarted(int(std::chrono::ceil<std::chrono::seconds>(*earliest - now).count()));
                const bool goOn
                    = pause(m_pause, lane.stop, std::chrono::ceil<std::chrono::milliseconds>(*earliest - now));
                m_status.waitEnded();
                if (!goOn)
                    throw Cancelled();
                continue;
            }
            const std::optional<SendOutcome> outcome = sendOne(lane, *next);
            if (!outcome) {
                if (next->post.state != Ledger::State::Skipped)
                    waitAfter(lane, *next);
                continue;
            }
            const QString type = next->post.webType;
            if (outcome->kind == SendOutcome::Kind::RateLimited && m_request.rateLimited) {
                // A campaign has days to spare: that site type's due posts move on, the others stay.
                handedBack.insert(type);
                ReLog::Put(QStringLiteral("%1 要求放慢请求，该网站的计划文章推迟 %2 秒：%3")
                               .arg(GlobalConfig::WebTypes.nameOr(type, type))
                               .arg(outcome->delay.count())
                               .arg(outcome->reason),
                    SendLabel::RateLimited);
                m_request.rateLimited(type, outcome->delay);
                continue;
            }
            if (outcome->kind == SendOutcome::Kind::RateLimited) {
                const int refused = ++refusals[type];
                const QString site = GlobalConfig::WebTypes.nameOr(type, type);
                if (refused >= MaxRateLimitRefusals || outcome->delay > MaxRateLimitDelay) {
                    const QString reason = QStringLiteral("网站限制请求频率（%1）：%2")
                                               .arg(refused >= MaxRateLimitRefusals
                                                       ? QStringLiteral("连续 %1 次").arg(refused)
                                                       : QStringLiteral("要求等待 %1 秒").arg(outcome->delay.count()),
                                                   outcome->reason);
                    ReLog::Put(QStringLiteral("%1 的其余文章不再发送，记为失败：%2").arg(site, reason),
                        SendLabel::RateLimited);
                    for (Item *item : std::as_const(lane.items)) {
                        if (item->post.webType == type && item->post.state == Ledger::State::Planned)
                            setState(*item, Ledger::State::Failed, reason);
                    }
                    continue;
                }
                deferredUntil[type] = Clock::now() + outcome->delay;
                ReLog::Put(QStringLiteral("%1 要求放慢请求，该网站的文章暂停 %2 秒，先发其他网站的文章：%3")
                               .arg(site)
                               .arg(outcome->delay.count())
                               .arg(outcome->reason),
                    SendLabel::RateLimited);
                continue;
            }
            refusals.remove(type);
            if (lane.stop.stop_requested())
                throw Cancelled(); // a post the service confirmed is recorded; nothing follows
            waitAfter(lane, *next);
        }
    }

    // One planned post: sending mark, request, outcome in the ledger. nullopt when it failed
    // before anything was sent (the account or article is gone).
    std::optional<SendOutcome> sendOne(const Lane &lane, Item &item)
    {
        if (!mayClaim(lane, item))
            return std::nullopt;
        std::optional<WebUserParam> user = openAccount(item);
        const PasswordWipe wipe { user };
        if (!user)
            return std::nullopt;
        WebDataParam article;
        if (item.article) {
            article = *item.article; // each post rewrites its own copy of the article as picked
        } else {
            std::optional<Harbek::Helper::DataRow> row;
            try {
                row = SqlHelper::getArticle(QString::number(item.post.articleId));
            } catch (const std::exception &e) {
                throw LedgerStop { QStringLiteral("读取文章失败：") + messageOf(e) };
            }
            if (!row) {
                ReLog::Put(item.post.userName + QStringLiteral(" 发布失败：") + item.post.title
                        + QStringLiteral(" 原因：文章已不存在"),
                    SendLabel::PostFailure);
                setState(item, Ledger::State::Failed, QStringLiteral("文章已不存在"));
                return std::nullopt;
            }
            article = WebDataParam { row->value(QStringLiteral("aid")), row->value(QStringLiteral("title")),
                row->value(QStringLiteral("content")), row->value(QStringLiteral("tags")) };
        }

        // The start line comes before the rewriting, so a stop seen there abandons a post that has begun.
        ReLog::Put(user->UserName + QStringLiteral(" 开始发布：") + article.DataTile, SendLabel::PostStart);
        {
            const Cancellation::Scope scope(lane.stop);
            ThreadRun::Rewrite(article, m_words, m_urls, *lane.content);
        }
        if (lane.stop.stop_requested())
            throw Cancelled(); // still planned: nothing was marked or sent
        // The start of the body kept with the post and the routine's converter read one parse of it.
        const Harbek::WebSubmit::HtmlTree::Reuse oneParse;
        const Ledger::PairClaim claim = ledger(QStringLiteral("无法在发送前记下文章“%1”").arg(article.DataTile), [&] {
            return Ledger::markSending(
                item.post.id, article.DataTile, SendJob::bodyStart(user->WebType, article.DataContent), m_allowRepeat);
        });
        if (claim.kind != Ledger::PairClaim::Kind::Claimed) {
            // Another job took the pair between the look and the claim.
            skipPair(item, claim);
            return std::nullopt;
        }
        item.post.state = Ledger::State::Sending;
        item.post.sentTitle = article.DataTile;
        PostChanges::post(item.post.jobId, item.post.id);
        postsChanged();

        const std::shared_ptr<const Harbek::WebSubmit::Service> service = ServiceRegistry::find(user->WebType);
        if (lane.stop.stop_requested()) {
            setState(item, Ledger::State::Planned, QString());
            throw Cancelled();
        }
        SendOutcome outcome;
        if (!service) {
            outcome = SendOutcome::failed(
                QStringLiteral("找不到网站类型 %1 的发布方法（没有为该网站类型注册发布程序）").arg(user->WebType));
            outcome.raised = true;
        } else {
            const Cancellation::Scope scope(lane.stop);
            outcome = service->post(*user, article);
        }
        if (outcome.stopped) {
            // Stopped mid-exchange: if the publishing request went out, only a look at the
            // service can tell; otherwise no post was made and it is simply still to do.
            if (outcome.kind == SendOutcome::Kind::Unknown)
                setState(item, Ledger::State::Unknown, QStringLiteral("发送中途停止，服务可能已收到"));
            else
                setState(item, Ledger::State::Planned, QString());
            throw Cancelled();
        }
        // After a stop, only a post the service confirmed is reported; what else happened is
        // kept in the ledger without a line.
        const bool stopped = lane.stop.stop_requested();
        const QString head = user->UserName;
        switch (outcome.kind) {
        case SendOutcome::Kind::Sent:
            // Recorded first: a "发布成功" line always stands for a post on record. A record
            // that cannot be written stops the job with the address in its own line.
            recordSent(item, outcome.url, *service, *user);
            ReLog::Put(
                head + QStringLiteral(" 发布成功：") + article.DataTile + QStringLiteral(" 网址：") + outcome.url,
                SendLabel::PostSuccess);
            break;
        case SendOutcome::Kind::Failed:
        case SendOutcome::Kind::BadCredentials:
            if (outcome.kind == SendOutcome::Kind::BadCredentials && !stopped)
                markRefusedLogin(item, outcome.reason);
            if (outcome.proxyFailed && !stopped)
                markProxyFailed(item, outcome.reason);
            if (!stopped && outcome.raised)
                ReLog::Put(head + QStringLiteral(" 发布出错：") + article.DataTile + QStringLiteral(" 错误：")
                        + outcome.reason,
                    SendLabel::PostException);
            else if (!stopped)
                ReLog::Put(head + QStringLiteral(" 发布失败：") + article.DataTile + QStringLiteral(" 原因：")
                        + outcome.reason,
                    SendLabel::PostFailure);
            setState(
                item, stopped ? Ledger::State::Planned : Ledger::State::Failed, stopped ? QString() : outcome.reason);
            break;
        case SendOutcome::Kind::Unknown:
            if (!stopped)
                ReLog::Put(head + QStringLiteral(" 发布出错：") + article.DataTile + QStringLiteral(" 错误：")
                        + outcome.reason + QStringLiteral("（服务可能已收到，继续任务时会先在服务上查找）"),
                    SendLabel::PostException);
            setState(item, Ledger::State::Unknown, outcome.reason);
            break;
        case SendOutcome::Kind::RateLimited:
            setState(item, Ledger::State::Planned, outcome.reason);
            break;
        }
        if (stopped)
            throw Cancelled();
        return outcome;
    }

    const std::stop_token &m_stop;
    const SendJobRequest &m_request;
    JobPause &m_pause; // the controller's: the operator's pause of this job alone
    JobStatus &m_status; // the controller's: what its owner shows of this job
    ContentHelper m_content;
    LinkRows m_words;
    LinkRows m_urls;
    QList<Item> m_items;
    bool m_full = false;
    bool m_allowRepeat = false; // the job may send pairs sent before
    bool m_useSnapshotWaits = false;
    int m_snapshotA1 = 0;
    int m_snapshotA2 = 0;
    SendJobResult m_result;
    std::mutex m_pauseMutex; // the lanes that hold for a pause
    int m_heldLanes = 0;
    int m_runningLanes = 0; // lanes that have not ended yet
    bool m_pauseAnnounced = false; // every running lane held, and the job said so
    std::optional<CountsReader> m_counts; // while the job works
};

} // namespace

namespace SendJob {

SendJobResult run(const std::stop_token &stop, const SendJobRequest &request, SendJobController &controller)
{
    // A failure line reaches the day file at once; the rest of the job's lines at the latest
    // a second after they were put, and all of them when the job ends.
    for (const QString &label : { SendLabel::PostFailure, SendLabel::PostException, SendLabel::PostUnknown,
             SendLabel::JobError, SendLabel::JobRefused, SendLabel::RateLimited })
        ReLog::FlushAt(label);
    // The site settings are read once for the job, then again only when the file changes.
    Harbek::WebSubmit::SiteConfig::readAgain();
    Runner runner(stop, request, controller);
    SendJobResult result = runner.run();
    if (result.jobId > 0)
        PostChanges::job(result.jobId); // its last state is written
    ReLog::Flush();
    return result;
}

QStringList interruptedNotices()
{
    QStringList lines;
    for (const Ledger::Job &job : Ledger::interruptedWithOpenPosts())
        lines << QStringLiteral("任务 %1 %2，有 %3 篇结果不明：postloom resume %1")
                     .arg(job.id)
                     .arg(job.state == Ledger::JobState::Stopped ? QStringLiteral("已停止") : QStringLiteral("中断"))
                     .arg(job.sending + job.unknown);
    return lines;
}

QString bodyStart(const QString &webType, const QString &html, int length)
{
    return FindSupport::sentStart(webType, html, length);
}

} // namespace SendJob
