#include "storage/Ledger.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"

#include <mutex>

using Harbek::Helper::DataRow;
using Harbek::Helper::SQLiteHelper;

namespace Ledger {

namespace {

// One writer: lanes that post in parallel hand their changes here one at a time.
std::mutex &writerLock()
{
    static std::mutex lock;
    return lock;
}

// Runs `body` under the writer lock, turning any failure into LedgerError.
template<typename Fn> auto write(Fn &&body)
{
    const std::lock_guard lock(writerLock());
    try {
        return body();
    } catch (const LedgerError &) {
        throw;
    } catch (const std::exception &e) {
        throw LedgerError(e.what());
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
    return GlobalConfig::dbConn;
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

QList<Job> listJobs(const QVariant &jobId)
{
    QList<Job> result;
    SQLiteHelper::ExecuteEach(db(), LedgerStatements::ListJobs, { jobId }, [&](DataRow &row) { result << jobOf(row); });
    return result;
}

} // namespace

QString now()
{
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

qint64 createJob(const QString &origin, int schedule, const QString &settings, const QList<PlannedPost> &plan)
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
                SQLiteHelper::ExecuteScalar(db(), LedgerStatements::InsertPost,
                    { jobId, ++order, post.userId, post.userName, post.webType, post.articleId, post.title,
                        skipped ? State::Skipped : State::Planned, skipped ? QVariant(post.skipReason) : QVariant(),
                        time });
            }
        });
        return jobId;
    });
}

void markSending(qint64 postId, const QString &sentTitle, const QString &bodyStart)
{
    write([&] {
        const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkSending, { postId, sentTitle, bodyStart, time })
            != 1)
            throw LedgerError("the post is not planned (its row changed under the job)");
    });
}

qint64 markSent(const Post &post, const QString &url)
{
    return write([&] {
        qint64 urlId = 0;
        SQLiteHelper::InTransaction(db(), [&] {
            const QString title = post.sentTitle.isEmpty() ? post.title : post.sentTitle;
            urlId = SQLiteHelper::ExecuteScalar(db(), LedgerStatements::InsertJobUrl,
                { title, url, post.webType, SqlHelper::timeText(QDateTime::currentDateTime()), post.userId,
                    post.jobId })
                        .toLongLong();
            if (urlId <= 0)
                throw LedgerError("the urls row was not written");
            if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkSent, { post.id, url, urlId, now() }) != 1)
                throw LedgerError("the post is neither sending nor unknown (recorded already?)");
        });
        return urlId;
    });
}

void markState(qint64 postId, const QString &state, const QString &reason)
{
    write([&] {
        if (SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::MarkState,
                { postId, state, reason.isEmpty() ? QVariant() : QVariant(reason), now() })
            != 1)
            throw LedgerError("the post row is gone");
    });
}

void setJobState(qint64 jobId, const QString &state)
{
    write([&] {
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
        SQLiteHelper::ExecuteEach(db(), LedgerStatements::ListPosts, { jobId }, [&](DataRow &row) {
            Post post;
            post.id = row.value(QStringLiteral("postid")).toLongLong();
            post.jobId = row.value(QStringLiteral("jobid")).toLongLong();
            post.order = intOf(row, "ord");
            post.userId = row.value(QStringLiteral("userid")).toLongLong();
            post.userName = row.value(QStringLiteral("username"));
            post.webType = row.value(QStringLiteral("webtype"));
            post.articleId = row.value(QStringLiteral("aid")).toLongLong();
            post.title = row.value(QStringLiteral("title"));
            post.state = row.value(QStringLiteral("state"));
            post.url = row.value(QStringLiteral("url"));
            post.reason = row.value(QStringLiteral("reason"));
            post.sentTitle = row.value(QStringLiteral("sent_title"));
            post.bodyStart = row.value(QStringLiteral("body_start"));
            post.sendingAt = QDateTime::fromString(row.value(QStringLiteral("sending_at")), Qt::ISODateWithMs);
            post.changed = row.value(QStringLiteral("changed"));
            result << post;
        });
        return result;
    });
}

bool pairSent(qint64 userId, qint64 articleId)
{
    return read([&] {
        return SQLiteHelper::ExecuteScalar(db(), LedgerStatements::SentPair, { userId, articleId }).isValid();
    });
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
                if (job.state != JobState::Finished)
                    continue;
                const QDateTime ended = QDateTime::fromString(job.ended, Qt::ISODate);
                if (!ended.isValid() || ended >= cutoff)
                    continue;
                SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::DeletePostsOfJob, { job.id });
                pruned += SQLiteHelper::ExecuteNonQuery(db(), LedgerStatements::DeleteJob, { job.id });
            }
        });
        return pruned;
    });
}

} // namespace Ledger
