#include "storage/Ledger.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/Clock.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Database.h"
#include "storage/SqlHelper.h"

#include <QScopeGuard>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

using Harbek::Helper::DataRow;
using Harbek::Helper::SQLiteHelper;

namespace Ledger {

namespace {

// One writer. A post's state changes (the sending mark, the sent record, an outcome) are
// committed together when they arrive together: a caller queues its change; the first one
// to find no commit under way becomes the writer, takes every change queued by then and
// commits them in one durable transaction, each in its own savepoint, so one that fails
// fails alone. Every caller returns only once its change is on disk (or has failed), so
// batching weakens no promise: eight lanes whose round trips end together pay for one
// commit, not eight. Writes that are transactions of their own (the plan, pruning) take the
// writer for themselves.
class Writer final
{
public:
    static Writer &instance()
    {
        static Writer writer;
        return writer;
    }

    // The queue holds a pointer to a Change on this caller's stack. That works because the
    // function cannot return before `done` is set, and by then the batch no longer uses the
    // pointer. `apply` may run on another caller's thread, so it must not depend on the thread
    // that queued it.
    void commitChange(const std::function<void()> &apply)
    {
        Change change { apply, nullptr, false };
        std::unique_lock lock(m_mutex);
        m_queue.push_back(&change);
        while (!change.done) {
            // If A is committing when B and C arrive, both wait here. When A finishes, whichever
            // wakes first takes both changes, and the other wakes to find its own already done.
            if (m_writing) {
                m_turn.wait(lock);
                continue;
            }
            m_writing = true;
            std::vector<Change *> batch;
            // The swap leaves an empty queue, so changes arriving during the commit gather for the
            // next batch.
            batch.swap(m_queue);
            // The mutex is released for the slow disk work; m_writing alone keeps other writers
            // out meanwhile.
            lock.unlock();
            commitBatch(batch);
            lock.lock();
            for (Change *done : batch)
                done->done = true;
            m_writing = false;
            m_turn.notify_all();
        }
        // Each caller gets its own failure on its own thread, even when another thread ran the
        // statements.
        if (change.error)
            std::rethrow_exception(change.error);
    }

    // Waits for a commit under way, then blocks others through the same m_writing flag. `body`
    // must not call alone() or commitChange() itself: the flag would stay set and the thread would
    // wait for itself forever.
    template<typename Fn> auto alone(Fn &&body)
    {
        std::unique_lock lock(m_mutex);
        m_turn.wait(lock, [this] { return !m_writing; });
        m_writing = true;
        lock.unlock();
        // Runs on a throw as well as a normal return; otherwise one failed body would leave
        // m_writing set and block every later write.
        const auto handBack = qScopeGuard([this] {
            const std::lock_guard relock(m_mutex);
            m_writing = false;
            m_turn.notify_all();
        });
        return body();
    }

private:
    struct Change
    {
        // A reference to the caller's function, valid because the caller stays blocked until its
        // change is done.
        const std::function<void()> &apply;
        std::exception_ptr error;
        bool done;
    };

    // Each commit is preceded, inside its transaction, by a look at the database file: one
    // replaced, deleted or stripped of its write-ahead log since the connection opened it
    // would take the commit where no later reader finds it, and the job would go on
    // publishing what nothing records. The look fails the whole batch instead.
    static void commitBatch(const std::vector<Change *> &batch)
    {
        try {
            if (batch.size() == 1) {
                SQLiteHelper::InTransaction(Database::current().connection(), [&] {
                    batch.front()->apply();
                    SQLiteHelper::CheckFileInPlace(Database::current().connection());
                });
                return;
            }
            SQLiteHelper::InTransaction(Database::current().connection(), [&] {
                for (Change *change : batch) {
                    try {
                        SQLiteHelper::InSavepoint(Database::current().connection(), change->apply);
                    } catch (...) {
                        // A failure that ended the whole transaction (SQLite rolls back by
                        // itself on a full disk or an I/O error) fails every change of it.
                        if (!SQLiteHelper::InTransactionNow(Database::current().connection()))
                            throw;
                        change->error = std::current_exception();
                    }
                }
                SQLiteHelper::CheckFileInPlace(Database::current().connection());
            });
        } catch (...) {
            // The transaction itself failed (begin or commit): none of its changes is on disk.
            const std::exception_ptr failure = std::current_exception();
            for (Change *change : batch) {
                if (!change->error)
                    change->error = failure;
            }
        }
    }

    std::mutex m_mutex;
    // Notified with notify_all because queued callers and alone() wait here for different
    // conditions.
    std::condition_variable m_turn;
    std::vector<Change *> m_queue;
    bool m_writing = false;
};

LedgerError asLedgerError(const std::exception &e)
{
    return LedgerError(e.what());
}

// Runs `body` with the writer to itself, turning any failure into LedgerError.
template<typename Fn> auto write(Fn &&body)
{
    return Writer::instance().alone([&] {
        try {
            return body();
        } catch (const LedgerError &) {
            // LedgerError is itself a std::exception, so it has to be caught first to pass through
            // unchanged.
            throw;
        } catch (const std::exception &e) {
            throw asLedgerError(e);
        }
    });
}

// Queues one state change of a post (its statements, without a transaction of their own)
// for the writer's next commit and waits until it is durable.
void change(const std::function<void()> &apply)
{
    try {
        Writer::instance().commitChange(apply);
    } catch (const LedgerError &) {
        throw;
    } catch (const std::exception &e) {
        throw asLedgerError(e);
    }
}

template<typename Fn> auto read(Fn &&body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        throw LedgerError(e.what());
    }
}

const QString &db()
{
    return Database::current().connection();
}

int intOf(const DataRow &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toInt();
}

Job jobOf(const DataRow &row)
{
    Job job;
    job.id = row.value(QStringLiteral("jobid")).toLongLong();
    job.started = row.value(QStringLiteral("started"));
    job.ended = row.value(QStringLiteral("ended"));
    job.origin = row.value(QStringLiteral("origin"));
    job.schedule = intOf(row, "schedule");
    job.settings = row.value(QStringLiteral("settings"));
    job.state = row.value(QStringLiteral("state"));
    job.total = intOf(row, "total");
    job.planned = intOf(row, "planned");
    job.sending = intOf(row, "sending");
    job.sent = intOf(row, "sent");
    job.failed = intOf(row, "failed");
    job.unknown = intOf(row, "unknown");
    job.skipped = intOf(row, "skipped");
    return job;
}

// A row of LedgerStatements::GetPost or ListPosts (the same columns in the same order), read
// by place: a long job's listing reads this for every post.
Post postOf(const DataRow &row)
{
    Post post;
    post.id = row.value(qsizetype(0)).toLongLong();
    post.jobId = row.value(1).toLongLong();
    post.order = row.value(2).toInt();
    post.userId = row.value(3).toLongLong();
    post.userName = row.value(4);
    post.webType = row.value(5);
    post.articleId = row.value(6).toLongLong();
    post.title = row.value(7);
    post.state = row.value(8);
    post.url = row.value(9);
    post.reason = row.value(10);
    post.sentTitle = row.value(11);
    post.bodyStart = row.value(12);
    post.sendingAt = QDateTime::fromString(row.value(13), Qt::ISODateWithMs);
    post.changed = row.value(14);
    return post;
}

// What a claim finds in a pair's record (columns `holder` and `sent`, NULL for a pair
// without one): held in flight by a post other than `self`, sent before (and repeats are not
// allowed), or free to claim.
PairClaim claimFound(const DataRow &record, bool allowRepeat, qint64 self = 0)
{
    const qint64 holder = record.value(QStringLiteral("holder")).toLongLong();
    if (holder > 0 && holder != self)
        return PairClaim { PairClaim::Kind::InFlight, holder };
    if (holder == 0 && record.value(QStringLiteral("sent")).toInt() == 1 && !allowRepeat)
        return PairClaim { PairClaim::Kind::AlreadySent, 0 };
    return PairClaim {};
}

// An id lists that job; an empty QVariant, bound as NULL, lists all of them.
QList<Job> listJobs(const QVariant &jobId)
{
    QList<Job> result;
    SQLiteHelper::ExecuteEach(db(), LedgerStatements::ListJobs, { jobId }, [&](DataRow &row) { result << jobOf(row); });
    return result;
}

} // namespace

QString now()
{
    // A plain local time prints without its zone in ISO format. Fixing the offset adds it, as in
    // 14:30:00+08:00, so the text stays unambiguous after a zone or clock change.
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

qint64 createJob(const QString &origin, int schedule, const QString &settings, const QList<PlannedPost> &plan,
    const std::function<void(Post &&row)> &written)
{
    return write([&] {
        qint64 jobId = 0;
        SQLiteHelper::InTransaction(db(), [&] {
            const QString time = now();
            jobId = SQLiteHelper::ExecuteScalar(db(), LedgerStatements::InsertJob, { time, origin, schedule, settings })
                        .toLongLong();
            if (jobId <= 0)
                throw LedgerError("the job row was not written");
            int order = 0;
            for (const PlannedPost &post : plan) {
                const bool skipped = !post.skipReason.isEmpty();
                const qint64 postId = SQLiteHelper::ExecuteScalar(db(), LedgerStatements::InsertPost,
                    { jobId, ++order, post.userId, post.userName, post.webType, post.articleId, post.title,
                        skipped ? State::Skipped : State::Planned, skipped ? QVariant(post.skipReason) : QVariant(),
                        time })
                                          .toLongLong();
                if (!written)
                    continue;
                Post row;
                row.id = postId;
                row.jobId = jobId;
                row.order = order;
                row.userId = post.userId;
                row.userName = post.userName;
                row.webType = post.webType;
                row.articleId = post.articleId;
                row.title = post.title;
                row.state = skipped ? State::Skipped : State::Planned;
                row.reason = post.skipReason;
                row.changed = time;
                written(std::move(row));
            }
        });
        return jobId;
    });
}

PairClaim markSending(qint64 postId, const QString &sentTitle, const QString &bodyStart, bool allowRepeat)
{
    PairClaim claim;
    change([&] {
        // The clock the campaigns plan by: a day's posts are counted from this mark.
        const QString time = Harbek::Helper::Clock::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        claim = PairClaim {};
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::ClaimPair, { postId, time, allowRepeat ? 1 : 0 })
            != 1) {
            // Not given the pair: learn why (or that the post has no pair to claim).
            std::optional<DataRow> row;
            SQLiteHelper::ExecuteEach(db(), LedgerStatements::PairOfPost, { postId }, [&](DataRow &r) { row = r; });
            if (!row || row->value(QStringLiteral("state")) != State::Planned)
                throw LedgerError("the post is not planned (its row changed under the job)");
            const bool hasPair = row->value(QStringLiteral("userid")).toLongLong() > 0
                && row->value(QStringLiteral("aid")).toLongLong() > 0;
            if (hasPair)
                claim = claimFound(*row, allowRepeat, postId);
            if (claim.kind != PairClaim::Kind::Claimed)
                return;
        }
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkSending, { postId, sentTitle, bodyStart, time })
            != 1)
            throw LedgerError("the post is not planned (its row changed under the job)");
    });
    return claim;
}

qint64 markSent(const Post &post, const QString &url)
{
    qint64 urlId = 0;
    change([&] {
        const QString title = post.sentTitle.isEmpty() ? post.title : post.sentTitle;
        const QString time = now();
        urlId = SQLiteHelper::ExecuteScalar(db(), LedgerStatements::InsertJobUrl,
            { title, url, post.webType, SqlHelper::timeText(QDateTime::currentDateTime()), post.userId, post.jobId,
                post.articleId > 0 ? QVariant(post.articleId) : QVariant() })
                    .toLongLong();
        if (urlId <= 0)
            throw LedgerError("the urls row was not written");
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkSent, { post.id, url, urlId, time }) != 1)
            throw LedgerError("the post is neither sending nor unknown (recorded already?)");
        if (post.userId > 0 && post.articleId > 0)
            SQLiteHelper::ExecuteNonQuery(
                db(), LedgerStatements::RecordPairSent, { post.userId, post.articleId, url, time, post.id });
    });
    return urlId;
}

void markState(qint64 postId, const QString &state, const QString &reason)
{
    change([&] {
        const QString time = now();
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkState,
                { postId, state, reason.isEmpty() ? QVariant() : QVariant(reason), time })
            != 1)
            throw LedgerError("the post row is gone");
        if (state != State::Sending && state != State::Unknown)
            SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::ReleasePair, { postId, time });
    });
}

void releaseHold(qint64 postId)
{
    change([&] { SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::ReleaseStaleHold, { postId, now() }); });
}

PairClaim pairState(qint64 userId, qint64 articleId, bool allowRepeat)
{
    return read([&] {
        PairClaim claim;
        SQLiteHelper::ExecuteEach(db(), LedgerStatements::PairRecord, { userId, articleId },
            [&](DataRow &row) { claim = claimFound(row, allowRepeat); });
        return claim;
    });
}

QList<std::pair<qint64, int>> markRestored(const QString &connection)
{
    QList<std::pair<qint64, int>> touched;
    try {
        SQLiteHelper::InTransaction(connection, [&] {
            const QString time = now();
            SQLiteHelper::ExecuteNonQuery(connection, LedgerStatements::RestoredRunning);
            SQLiteHelper::ExecuteNonQuery(connection, LedgerStatements::RestoredInFlight, { MaySinceBackup, time });
            SQLiteHelper::ExecuteNonQuery(connection, LedgerStatements::RestoredHolds, { MaySinceBackup, time });
            SQLiteHelper::ExecuteEach(
                connection, LedgerStatements::RestoredCounts, { MaySinceBackup }, [&](DataRow &row) {
                    touched.append({ row.value(QStringLiteral("jobid")).toLongLong(), intOf(row, "n") });
                });
        });
    } catch (const std::exception &e) {
        throw asLedgerError(e);
    }
    return touched;
}

QList<Job> interruptedWithOpenPosts()
{
    return read([] {
        QList<Job> open;
        for (const Job &job : listJobs(QVariant())) {
            if (job.resumable() && job.sending + job.unknown > 0)
                open << job;
        }
        return open;
    });
}

void setJobState(qint64 jobId, const QString &state)
{
    write([&] {
        // Every state but running stamps an end time; going back to running passes NULL instead.
        const bool ended = state != JobState::Running;
        SQLiteHelper::ExecuteNonQuery(
            db(), LedgerStatements::SetJobState, { jobId, state, ended ? QVariant(now()) : QVariant() });
    });
}

std::optional<Job> job(qint64 jobId)
{
    return read([&]() -> std::optional<Job> {
        const QList<Job> found = listJobs(jobId);
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    });
}

QList<Job> jobs()
{
    return read([] { return listJobs(QVariant()); });
}

QList<Post> posts(qint64 jobId)
{
    return read([&] {
        QList<Post> result;
        SQLiteHelper::ExecuteEach(
            db(), LedgerStatements::ListPosts, { jobId }, [&](DataRow &row) { result << postOf(row); });
        return result;
    });
}

void forEachJob(const std::function<void(const Job &job)> &onJob)
{
    read([&] {
        SQLiteHelper::ExecuteEach(
            db(), LedgerStatements::ListJobs, { QVariant() }, [&](DataRow &row) { onJob(jobOf(row)); });
    });
}

void forEachPost(qint64 jobId, const std::function<void(const Post &post)> &onPost)
{
    read([&] {
        SQLiteHelper::ExecuteEach(
            db(), LedgerStatements::ListPosts, { jobId }, [&](DataRow &row) { onPost(postOf(row)); });
    });
}

std::optional<Post> post(qint64 postId)
{
    return read([&] {
        std::optional<Post> found;
        SQLiteHelper::ExecuteEach(
            db(), LedgerStatements::GetPost, { postId }, [&](DataRow &row) { found = postOf(row); });
        return found;
    });
}

int accountsWithPlannedPosts(qint64 jobId)
{
    return read([&] {
        return SQLiteHelper::ExecuteScalar(db(), LedgerStatements::AccountsWithPlannedPosts, { jobId }).toInt();
    });
}

bool pairSent(qint64 userId, qint64 articleId)
{
    return read([&] {
        // Only whether a row came back matters, not the value it holds.
        return SQLiteHelper::ExecuteScalar(db(), LedgerStatements::SentPair, { userId, articleId }).isValid();
    });
}

QHash<qint64, QSet<qint64>> sentPairsOf(const QList<qint64> &articleIds, const std::function<bool()> &cancelled)
{
    QHash<qint64, QSet<qint64>> sent;
    if (articleIds.isEmpty())
        return sent;
    QByteArray ids = "[";
    for (const qint64 id : articleIds) {
        if (ids.size() > 1)
            ids += ',';
        ids += QByteArray::number(id);
    }
    ids += ']';
    constexpr int AskEvery = 4096;
    int rows = 0;
    try {
        SQLiteHelper::ExecuteEachValues(
            db(), LedgerStatements::SentPairsOfArticles, { QString::fromLatin1(ids) }, [&](const QVariantList &row) {
                if (cancelled && rows++ % AskEvery == 0 && cancelled())
                    throw Harbek::Helper::Cancelled();
                sent[row.at(0).toLongLong()].insert(row.at(1).toLongLong());
            });
    } catch (const Harbek::Helper::Cancelled &) {
        throw;
    } catch (const std::exception &e) {
        throw asLedgerError(e);
    }
    return sent;
}

QStringList urlsOfAccount(qint64 userId)
{
    return read([&] {
        QStringList urls;
        SQLiteHelper::ExecuteEach(db(), LedgerStatements::UrlsOfAccount, { userId },
            [&](DataRow &row) { urls << row.value(QStringLiteral("url")); });
        return urls;
    });
}

void abandon(qint64 jobId)
{
    write([&] {
        SQLiteHelper::InTransaction(db(), [&] {
            const QString time = now();
            SQLiteHelper::ExecuteNonQuery(
                db(), LedgerStatements::AbandonPlanned, { jobId, QStringLiteral("已放弃发送"), time });
            SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::AbandonSending,
                { jobId, QStringLiteral("任务中断后放弃，服务可能已收到，请到网站上核对"), time });
            // Checked last, yet it guards everything above: when no job row matches, the throw
            // rolls back both post updates as well.
            if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::AbandonJob, { jobId, time }) != 1)
                throw LedgerError("the job is running or gone");
        });
    });
}

int interruptRunning()
{
    return write([] { return SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::InterruptRunning); });
}

int prune(const QDateTime &cutoff)
{
    return write([&] {
        int pruned = 0;
        SQLiteHelper::InTransaction(db(), [&] {
            for (const Job &job : listJobs(QVariant())) {
                // A campaign's job holds its plan and its rotation: it lives as long as the campaign.
                if (job.state != JobState::Finished || job.origin == CampaignOrigin)
                    continue;
                const QDateTime ended = QDateTime::fromString(job.ended, Qt::ISODate);
                if (!ended.isValid() || ended >= cutoff)
                    continue;
                // Its unknown posts are still to be settled, from these rows.
                if (SQLiteHelper::ExecuteScalar(db(), LedgerStatements::JobHasOpenPosts, { job.id }).toInt() != 0)
                    continue;
                SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::DeletePostsOfJob, { job.id });
                pruned += SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::DeleteJob, { job.id });
            }
        });
        return pruned;
    });
}

} // namespace Ledger
