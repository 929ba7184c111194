#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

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
// is the one thing a job must never do). Runs on the writing thread's connection to Database::current().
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

// The origin of the job that holds a campaign's posts (CampaignStore).
inline const QString CampaignOrigin = QStringLiteral("campaign");

// The reason of a pair left out because it was sent before.
inline const QString AlreadySent = QStringLiteral("该账号已发布过此文章");
// The reason of a pair left out because a post of another job may have published it and
// could not be looked for on the service.
inline const QString InFlightElsewhere = QStringLiteral("另一发送任务中结果不明，请先核对");
// The reason a restored copy gives the posts it held as planned or sending.
inline const QString MaySinceBackup = QStringLiteral("备份之后这些文章可能已经发出");

// Where a pair (account, article) stands across every job, as a claim would find it.
struct PairClaim
{
    enum class Kind {
        Claimed, // the post holds the pair now (or may: a read found it free)
        AlreadySent, // published before, and repeats are not allowed
        InFlight, // another post holds it: sending, or unknown until settled
    };
    Kind kind = Kind::Claimed;
    qint64 holder = 0; // InFlight: the post that holds it
};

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
// `written`, when given, is handed each post's row as written, in the plan's order, inside the
// transaction (what it throws undoes the whole), so that the job need neither read a million
// rows back to learn their ids nor hold them twice.
qint64 createJob(const QString &origin, int schedule, const QString &settings, const QList<PlannedPost> &plan,
    const std::function<void(Post &&row)> &written = {});

// planned -> sending, with the title and body start as they are about to be sent, in the
// same transaction as the claim on the post's pair: the post is marked only when the claim
// gives it the pair (Claimed); otherwise nothing changes and the result says who has it.
// A post whose account or article has no id (0) is marked without a claim.
PairClaim markSending(qint64 postId, const QString &sentTitle, const QString &bodyStart, bool allowRepeat = false);
// sending/unknown -> sent, with a urls row (title, url, site type, time, account, job,
// article) and the pair's record in the same transaction. Returns the urls row's id.
qint64 markSent(const Post &post, const QString &url);
// Any state -> failed / unknown / skipped / planned, with a reason. A post that leaves
// sending or unknown for another state gives its pair's hold back in the same transaction.
void markState(qint64 postId, const QString &state, const QString &reason);

// A hold on a pair that its post no longer backs (the post's row is gone, or is neither
// sending nor unknown) is given back. Holds of posts in flight stay.
void releaseHold(qint64 postId);
// What a claim of the pair would find now (a read; the claim itself is markSending's).
PairClaim pairState(qint64 userId, qint64 articleId, bool allowRepeat);
// One post, nullopt when its row is gone.
std::optional<Post> post(qint64 postId);

// A copy of the data folder put back from a backup: the jobs it held as running are
// interrupted, and every post it held as planned or sending becomes unknown (the original
// may have sent it since the backup) and holds its pair, so it is looked for on its service
// before anything sends that pair again. One transaction on `connection` (the restored file,
// before it is the data folder's). Returns the jobs touched, each with how many of its posts
// became unknown.
QList<std::pair<qint64, int>> markRestored(const QString &connection);

// The jobs not running (interrupted or stopped) that still have posts in flight (sending or
// unknown), with those counts in `unknown` + `sending`.
QList<Job> interruptedWithOpenPosts();

void setJobState(qint64 jobId, const QString &state);

std::optional<Job> job(qint64 jobId);
QList<Job> jobs();
QList<Post> posts(qint64 jobId);
// The same jobs and posts handed over one at a time as they are read (the command line's
// listings of long jobs), in the same order.
void forEachJob(const std::function<void(const Job &job)> &onJob);
void forEachPost(qint64 jobId, const std::function<void(const Post &post)> &onPost);
// How many accounts still have a planned post in the job.
int accountsWithPlannedPosts(qint64 jobId);

// Whether some job has sent `articleId` through `userId` (pruned jobs included).
bool pairSent(qint64 userId, qint64 articleId);
// pairSent for every pair of these articles at once, read in one statement: per article id,
// the ids of the accounts some job has sent it through. `cancelled` is asked at the first row
// and every few thousand after; when it answers true the read stops with Harbek::Helper::Cancelled.
QHash<qint64, QSet<qint64>> sentPairsOf(const QList<qint64> &articleIds, const std::function<bool()> &cancelled = {});
// The addresses recorded for an account (what Find must not claim again).
QStringList urlsOfAccount(qint64 userId);

// The operator gives up the rest of a job that is not running: its planned posts become
// skipped, those left sending unknown (the service may have them), and the job stopped, in
// one transaction.
void abandon(qint64 jobId);

// Jobs in state running become interrupted. Only when no process can be running them (the
// data folder's job lock is free).
int interruptRunning();

// Deletes finished jobs that ended before `cutoff`, with their post rows (urls rows and the
// publication records stay); a campaign's job stays. A job with a post still in flight stays: its post rows are what
// settles that post. Returns how many jobs went.
int prune(const QDateTime &cutoff);

} // namespace Ledger
