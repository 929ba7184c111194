#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Campaigns as the database keeps them: the row of each (its rules as JSON, its state, the
// rotation's cursor) and the ledger job that holds its posts with their due times. Every
// statement is bound; every failure raises Ledger::LedgerError. Runs on GlobalConfig::dbConn
// of the calling thread.
namespace CampaignStore {

namespace State {
inline const QString Active = QStringLiteral("active");
inline const QString Paused = QStringLiteral("paused");
inline const QString Stopped = QStringLiteral("stopped"); // by the operator; its planned posts are skipped
inline const QString Ended = QStringLiteral("ended"); // its end date passed, or every article has its accounts
} // namespace State

// What a campaign sends and at what pace. Times of day are minutes after local midnight in
// `timeZone` (an IANA id; empty: the system's); dates are local dates.
struct Rules
{
    QList<qint64> userGroups; // account groups, at least one
    qint64 articleGroup = 0;
    int perArticle = 1; // accounts each article goes to; 0: every account
    int perAccountDay = 1; // posts per account per local day, every job's counted; 0: no limit
    int perTypeDay = 0; // posts per site type per local day; 0: no limit
    int windowStart = 9 * 60;
    int windowEnd = 22 * 60 + 30; // after windowStart, at most 24 * 60
    int spacingMinutes = 240; // between two posts of one account
    int spreadPercent = 30; // the spacing drawn within ± this share of it
    QDate start;
    QDate end; // invalid: no end
    QString timeZone;
    bool includeUnhealthy = false;

    QString toJson() const;
    static Rules fromJson(const QString &json);
    // Empty when the rules can run, else what is wrong, for the operator.
    QString problem() const;
    // Sets one rule from the operator's text (the command line's KEY=VALUE, the groups aside):
    // per-article N|all, per-account-day N, per-type-day N, window HH:MM-HH:MM, spacing 4h|90m,
    // spread 30%, start YYYY-MM-DD, end YYYY-MM-DD|none, timezone Area/City|system,
    // include-unhealthy yes|no. Empty when taken, else why not (nothing changed).
    QString set(const QString &key, const QString &value);
    // The keys set() takes, and the value of each as set() would take it back.
    static QStringList keys();
    QString value(const QString &key) const;
    bool operator==(const Rules &) const = default;
};

struct Campaign
{
    qint64 id = 0;
    QString name;
    QString state;
    Rules rules;
    qint64 jobId = 0;
    qint64 cursor = 0; // the account id the rotation used last (0: none yet)
    QString created;
};

// One post of a campaign as the planner reads it.
struct DuePost
{
    qint64 id = 0;
    qint64 jobId = 0;
    qint64 userId = 0;
    QString webType;
    qint64 articleId = 0;
    QDateTime due; // UTC; invalid when not placed yet
};

struct NewPost
{
    qint64 userId = 0;
    QString userName;
    QString webType;
    qint64 articleId = 0;
    QString title;
    QDateTime due; // invalid: not placed (beyond the campaign's end)
    QString skipReason; // not empty: written skipped
};

struct Member
{
    qint64 id = 0;
    QString name;
    QString webType;
};

struct ArticleRef
{
    qint64 id = 0;
    QString title;
};

// Posts made (marked sending, whatever became of them, failures that never left aside) from
// `from` on, by account and by site type, with each account's latest.
struct MadeSince
{
    QHash<qint64, QList<QDateTime>> byUser; // account -> the times, ascending
    QHash<QString, QList<QDateTime>> byType; // site type -> the times, ascending
};

QString timeText(const QDateTime &utc); // the stored form of a due time
QDateTime timeOf(const QString &stored);

// A new campaign in state active, with its ledger job (finished between runs, so that only
// the campaign's runner sends its posts). Throws LedgerError (a name taken included).
qint64 add(const QString &name, const Rules &rules);
std::optional<Campaign> byName(const QString &name);
std::optional<Campaign> byId(qint64 id);
QList<Campaign> all(); // by id
void setRules(qint64 id, const Rules &rules);
void setState(qint64 id, const QString &state);
// Stopped: its planned posts are skipped with `reason`, in the same transaction.
void stop(qint64 id, const QString &reason);

// The members of the groups, each once, by id; the articles of a group, by id.
QList<Member> members(const QList<qint64> &groups);
QList<ArticleRef> articles(qint64 group);

// How many posts of the job each article has (every state).
QHash<qint64, int> postsPerArticle(qint64 jobId);
// The (account, article) pairs the job has, whatever their state.
QSet<std::pair<qint64, qint64>> pairs(qint64 jobId);
// The accounts that have published the article (any job, pruned ones too).
QSet<qint64> publishedTo(qint64 articleId);
// Appends posts to the job, in order, and moves the cursor, in one transaction.
void append(qint64 campaignId, qint64 jobId, const QList<NewPost> &posts, qint64 cursor);

// The job's planned posts, by due time (unplaced last), then id.
QList<DuePost> planned(qint64 jobId);
// The planned posts of every active campaign but `exceptJob`'s.
QList<DuePost> plannedOfOthers(qint64 exceptJob);
// New due times, in one transaction (an invalid time clears it: not placed).
void setDue(const QList<std::pair<qint64, QDateTime>> &due);
// Planned posts of active campaigns due at or before `now`, earliest first, at most `limit`.
QList<DuePost> dueBy(const QDateTime &now, int limit);
// The earliest due time of the planned posts of active campaigns (of `jobId` alone when not 0).
std::optional<QDateTime> nextDue(qint64 jobId = 0);
// The planned posts of `webType` in active campaigns due before `until` move to `until`.
int defer(const QString &webType, const QDateTime &until);
// Accounts with a post in flight now (state sending), in any job.
QList<qint64> busyAccounts();
// The job's posts that a run left sending or unknown.
QList<qint64> openPosts(qint64 jobId);
MadeSince madeSince(const QDateTime &from);

// The times of the job's posts: due of the planned ones, sending mark of those sent.
QList<QDateTime> plannedTimes(qint64 jobId);
QList<QDateTime> sentTimes(qint64 jobId);

} // namespace CampaignStore
