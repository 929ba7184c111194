#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The send ledger: every job and every post it plans, each post's state as it moves
//   planned -> sending (committed before the request leaves) -> sent (with its urls row, in
//   one transaction) / failed / unknown / skipped,
// so that a post is never published without a row saying it may have been, and never
// recorded as sent without the service's word.
//
// Every write goes through one writer and is committed with synchronous=FULL before it
// returns. A post's state changes that several threads (the lanes of a job) hand over at the
// same moment share one transaction, each in its own savepoint, so one that fails fails
// alone; the plan and the job's own rows are transactions of their own. Every failure to
// write raises LedgerError: the caller must stop sending (publishing what cannot be recorded
// is the one thing a job must never do). Runs on GlobalConfig::dbConn of the writing thread.
namespace Ledger {

// A write or read of the ledger failed; what() is the database's message.
class LedgerError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace State {
inline const QString Planned = QStringLiteral("planned");
inline const QString Sending = QStringLiteral("sending");
inline const QString Sent = QStringLiteral("sent");
inline const QString Failed = QStringLiteral("failed");
inline const QString Unknown = QStringLiteral("unknown");
inline const QString Skipped = QStringLiteral("skipped");
} // namespace State

namespace JobState {
inline const QString Running = QStringLiteral("running");
inline const QString Finished = QStringLiteral("finished");
inline const QString Stopped = QStringLiteral("stopped");
inline const QString Interrupted = QStringLiteral("interrupted");
} // namespace JobState

// The reason of a pair left out because it was sent before.
inline const QString AlreadySent = QStringLiteral("该账号已发布过此文章");

struct PlannedPost
{
    qint64 userId = 0;
    QString userName;
    QString webType;
    qint64 articleId = 0;
    QString title;
    QString skipReason; // not empty: planned as skipped, with this reason
};

struct Job
{
    qint64 id = 0;
    QString started; // ISO 8601 with the offset
    QString ended; // empty while not ended
    QString origin; // "window" or "command"
    int schedule = 0; // 0 rotating, 1 full
    QString settings; // the settings snapshot, JSON
    QString state;
    int total = 0;
    int planned = 0;
    int sending = 0;
    int sent = 0;
    int failed = 0;
    int unknown = 0;
    int skipped = 0;

    // Posts that still need work: planned, or whose fate must be settled first.
    int open() const { return planned + sending + unknown; }
    bool resumable() const { return state == JobState::Interrupted || state == JobState::Stopped; }
};

struct Post
{
    qint64 id = 0;
    qint64 jobId = 0;
    int order = 0;
    qint64 userId = 0;
    QString userName;
    QString webType;
    qint64 articleId = 0;
    QString title;
    QString state;
    QString url;
    QString reason;
    QString sentTitle;
    QString bodyStart;
    QDateTime sendingAt; // invalid when never marked sending
    QString changed;
};

// The current time as the ledger writes it.
QString now();

// Writes the job and its whole plan in one transaction; the job is running. Returns its id.
qint64 createJob(const QString &origin, int schedule, const QString &settings, const QList<PlannedPost> &plan);

// planned -> sending, with the title and body start as they are about to be sent.
void markSending(qint64 postId, const QString &sentTitle, const QString &bodyStart);
// sending/unknown -> sent, with a urls row (title, url, site type, time, account, job) in the
// same transaction. Returns the urls row's id.
qint64 markSent(const Post &post, const QString &url);
// Any state -> failed / unknown / skipped / planned, with a reason.
void markState(qint64 postId, const QString &state, const QString &reason);

void setJobState(qint64 jobId, const QString &state);

std::optional<Job> job(qint64 jobId);
QList<Job> jobs();
QList<Post> posts(qint64 jobId);

// Whether some job has sent `articleId` through `userId`.
bool pairSent(qint64 userId, qint64 articleId);
// The addresses recorded for an account (what Find must not claim again).
QStringList urlsOfAccount(qint64 userId);

// The operator gives up the rest of a job that is not running: its planned posts become
// skipped, those left sending unknown (the service may have them), and the job stopped, in
// one transaction.
void abandon(qint64 jobId);

// Jobs in state running become interrupted. Only when no process can be running them (the
// data folder's job lock is free).
int interruptRunning();

// Deletes finished jobs that ended before `cutoff`, with their post rows (urls rows stay).
// Returns how many jobs went.
int prune(const QDateTime &cutoff);

} // namespace Ledger
