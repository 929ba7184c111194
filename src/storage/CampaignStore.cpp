/*
 * Turns calls about campaigns into fixed SQL on the current database and keeps a campaign's rules
 * as JSON text in its row. A campaign's posts belong to a job row: add makes job and campaign
 * together, append puts posts under the job and moves the cursor, and setDue and defer change when
 * planned posts are due. The readers supply planned posts, past attempts and existing pairs for
 * working out those times. Times are stored as UTC text of one form, because the statements
 * compare and sort them as text. Errors from the database layer leave as LedgerError, and writes
 * that belong together share a transaction.
 */
#include "storage/CampaignStore.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Database.h"
#include "storage/Ledger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

using Harbek::Helper::DataRow;
using Harbek::Helper::SQLiteHelper;

namespace CampaignStore {

namespace {

namespace Statements {

// Has to stay above the statements joined from it: constants in one source file are initialised in
// order, and a statement placed earlier would pick up an empty list. campaignOf reads these
// columns by name.
const QString Columns = QStringLiteral("campaignid, name, state, rules, jobid, cursor, created");
const QString Insert = QStringLiteral(
    "INSERT INTO campaigns (name, state, rules, jobid, cursor, created) VALUES (?1, 'active', ?2, ?3, 0, ?4)"
    " RETURNING campaignid");
const QString ByName = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM campaigns WHERE name = ?1");
const QString ById = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM campaigns WHERE campaignid = ?1");
const QString All = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM campaigns ORDER BY campaignid");
const QString SetRules = QStringLiteral("UPDATE campaigns SET rules = ?2 WHERE campaignid = ?1");
const QString SetState = QStringLiteral("UPDATE campaigns SET state = ?2 WHERE campaignid = ?1");
const QString SetCursor = QStringLiteral("UPDATE campaigns SET cursor = ?2 WHERE campaignid = ?1");
// The state test leaves posts that are being sent, or already have an outcome, as they are.
const QString SkipPlanned = QStringLiteral(
    "UPDATE posts SET state = 'skipped', reason = ?2, changed = ?3 WHERE jobid = ?1 AND state = 'planned'");
const QString Members
    = QStringLiteral("SELECT userid, username, webtype FROM users WHERE groupid = ?1 ORDER BY userid");
const QString Articles = QStringLiteral("SELECT aid, title FROM articles WHERE groupid = ?1 ORDER BY aid");
const QString PostsPerArticle
    = QStringLiteral("SELECT aid, count(*) AS n FROM posts WHERE jobid = ?1 GROUP BY aid ORDER BY aid");
const QString Pairs = QStringLiteral("SELECT userid, aid FROM posts WHERE jobid = ?1");
// INDEXED BY makes SQLite refuse the statement when it cannot use that index, instead of quietly
// scanning the table. A change to the WHERE clause must therefore still fit the index.
const QString PublishedTo = QStringLiteral(
    "SELECT userid FROM publications INDEXED BY publications_sent_by_article WHERE aid = ?1 AND sent = 1");
const QString MaxOrder = QStringLiteral("SELECT coalesce(max(ord), 0) FROM posts WHERE jobid = ?1");
const QString InsertPost = QStringLiteral(
    "INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, reason, changed, due)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
// "due IS NULL" is 0 for a post with a time and 1 for one without, so undated posts come last;
// SQLite would otherwise sort NULL first.
const QString Planned
    = QStringLiteral("SELECT postid, jobid, userid, webtype, aid, due FROM posts WHERE jobid = ?1 AND state = 'planned'"
                     " ORDER BY due IS NULL, due, postid");
// Posts of campaigns that are not active are left out, so their planned times do not appear here.
const QString PlannedOfOthers
    = QStringLiteral("SELECT p.postid, p.jobid, p.userid, p.webtype, p.aid, p.due FROM campaigns c"
                     " JOIN posts p ON p.jobid = c.jobid AND p.state = 'planned' AND p.due IS NOT NULL"
                     " WHERE c.state = 'active' AND c.jobid <> ?1 ORDER BY p.due, p.postid");
// The state test matters when a post began sending after its new time was worked out: the update
// then changes nothing.
const QString SetDue = QStringLiteral("UPDATE posts SET due = ?2 WHERE postid = ?1 AND state = 'planned'");
// posts_due holds only planned posts with a due time: the walk never meets finished ones.
const QString DueBy = QStringLiteral(
    "SELECT p.postid, p.jobid, p.userid, p.webtype, p.aid, p.due FROM posts p INDEXED BY posts_due"
    " WHERE p.state = 'planned' AND p.due IS NOT NULL AND p.due <= ?1"
    " AND p.jobid IN (SELECT jobid FROM campaigns WHERE state = 'active') ORDER BY p.due, p.postid LIMIT ?2");
// min gives one row holding NULL when nothing matches, which nextDue checks for. A ?1 of 0 means
// the active campaigns together; another value narrows the search to that job.
const QString NextDue = QStringLiteral(
    "SELECT min(p.due) FROM posts p INDEXED BY posts_due WHERE p.state = 'planned' AND p.due IS NOT NULL"
    " AND p.jobid IN (SELECT jobid FROM campaigns WHERE state = 'active' AND (?1 = 0 OR jobid = ?1))");
// Moves times later, never earlier: with ?2 at 12:00 a post due at 11:30 goes to 12:00, and one
// due at 13:00 keeps its time.
const QString Defer = QStringLiteral(
    "UPDATE posts SET due = ?2 WHERE state = 'planned' AND due IS NOT NULL AND due < ?2 AND webtype = ?1"
    " AND jobid IN (SELECT jobid FROM campaigns WHERE state = 'active')");
const QString Busy = QStringLiteral(
    "SELECT DISTINCT userid FROM posts INDEXED BY posts_in_flight WHERE state = 'sending' ORDER BY userid");
const QString Open
    = QStringLiteral("SELECT postid FROM posts WHERE jobid = ?1 AND state IN ('sending', 'unknown') ORDER BY postid");
// Failed and unknown attempts count as made, just like sent ones, from the moment sending began.
const QString MadeSince = QStringLiteral(
    "SELECT userid, webtype, sending_at FROM posts INDEXED BY posts_by_sending_at"
    " WHERE sending_at IS NOT NULL AND sending_at >= ?1 AND state IN ('sending', 'sent', 'unknown', 'failed')"
    " ORDER BY sending_at");
const QString PlannedTimes
    = QStringLiteral("SELECT due FROM posts WHERE jobid = ?1 AND state = 'planned' AND due IS NOT NULL");
const QString SentTimes = QStringLiteral("SELECT sending_at FROM posts WHERE jobid = ?1 AND state = 'sent'");

} // namespace Statements

const QString &db()
{
    return Database::current().connection();
}

// Runs the body and gives callers one exception type to handle. The LedgerError handler stands
// first because handlers are tried in order, and it rethrows the same object unchanged. Something
// thrown that is not a std::exception passes through as it is.
template<typename Fn> auto guarded(Fn &&body)
{
    try {
        return body();
    } catch (const Ledger::LedgerError &) {
        throw;
    } catch (const std::exception &e) {
        throw Ledger::LedgerError(e.what());
    }
}

Campaign campaignOf(const DataRow &row)
{
    Campaign c;
    c.id = row.value(QStringLiteral("campaignid")).toLongLong();
    c.name = row.value(QStringLiteral("name"));
    c.state = row.value(QStringLiteral("state"));
    // Text that is not valid JSON does not fail here: it gives default rules, which Rules::problem
    // can then report on.
    c.rules = Rules::fromJson(row.value(QStringLiteral("rules")));
    c.jobId = row.value(QStringLiteral("jobid")).toLongLong();
    c.cursor = row.value(QStringLiteral("cursor")).toLongLong();
    c.created = row.value(QStringLiteral("created"));
    return c;
}

// Returns nothing when no row matches; if several did, the last one read would be kept.
std::optional<Campaign> one(const QString &sql, const QVariant &key)
{
    return guarded([&] {
        std::optional<Campaign> found;
        SQLiteHelper::ExecuteEach(db(), sql, { key }, [&](DataRow &row) { found = campaignOf(row); });
        return found;
    });
}

// Rows are read by position, so each statement passed here must select postid, jobid, userid,
// webtype, aid and due in that order.
QList<DuePost> duePosts(const QString &sql, const QVariantList &values)
{
    return guarded([&] {
        QList<DuePost> list;
        SQLiteHelper::ExecuteEachValues(db(), sql, values, [&](const QVariantList &row) {
            // A NULL due becomes an invalid QDateTime, which setDue in turn writes back as NULL.
            list.append({ row[0].toLongLong(), row[1].toLongLong(), row[2].toLongLong(), row[3].toString(),
                row[4].toLongLong(), row[5].isValid() ? timeOf(row[5].toString()) : QDateTime() });
        });
        return list;
    });
}

// The list has the order the statement gives, and the two statements used here set none, so
// callers must not expect it sorted. A text that cannot be parsed stays in the list as an invalid
// time.
QList<QDateTime> times(const QString &sql, qint64 jobId)
{
    return guarded([&] {
        QList<QDateTime> list;
        SQLiteHelper::ExecuteEachValues(
            db(), sql, { jobId }, [&](const QVariantList &row) { list.append(timeOf(row[0].toString())); });
        return list;
    });
}

// 570 gives "09:30", and 1440 gives "24:00", the end of the day, which both parsers below
// recognise as a special case.
QString minutesText(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString Rules::toJson() const
{
    QJsonArray groups;
    for (qint64 g : userGroups)
        groups.append(g);
    // The key names must match those in fromJson. The window is written as clock text, and a
    // missing end date as an empty string, which reads back as an invalid date.
    QJsonObject o { { QStringLiteral("userGroups"), groups }, { QStringLiteral("articleGroup"), articleGroup },
        { QStringLiteral("perArticle"), perArticle }, { QStringLiteral("perAccountDay"), perAccountDay },
        { QStringLiteral("perTypeDay"), perTypeDay }, { QStringLiteral("windowStart"), minutesText(windowStart) },
        { QStringLiteral("windowEnd"), minutesText(windowEnd) }, { QStringLiteral("spacingMinutes"), spacingMinutes },
        { QStringLiteral("spreadPercent"), spreadPercent }, { QStringLiteral("start"), start.toString(Qt::ISODate) },
        { QStringLiteral("end"), end.isValid() ? end.toString(Qt::ISODate) : QString() },
        { QStringLiteral("timeZone"), timeZone }, { QStringLiteral("includeUnhealthy"), includeUnhealthy } };
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Number fields with a fallback keep the default of a new Rules when their key is missing, so
// older or partial JSON still loads. Nothing is checked for sense here; that is left to problem().
Rules Rules::fromJson(const QString &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    Rules r;
    r.userGroups.clear();
    for (const QJsonValue &g : o.value(QStringLiteral("userGroups")).toArray())
        r.userGroups.append(g.toInteger());
    // QTime has no 24:00, so that text is matched by itself and gives 1440. Otherwise "18:45"
    // gives 18 * 60 + 45 = 1125, and unreadable text gives the fallback.
    const auto minutes = [](const QString &text, int fallback) {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm"));
        if (text == QLatin1String("24:00"))
            return 24 * 60;
        return t.isValid() ? t.hour() * 60 + t.minute() : fallback;
    };
    // A missing group reads as 0, which problem() rejects.
    r.articleGroup = o.value(QStringLiteral("articleGroup")).toInteger();
    r.perArticle = o.value(QStringLiteral("perArticle")).toInt(r.perArticle);
    r.perAccountDay = o.value(QStringLiteral("perAccountDay")).toInt(r.perAccountDay);
    r.perTypeDay = o.value(QStringLiteral("perTypeDay")).toInt(r.perTypeDay);
    r.windowStart = minutes(o.value(QStringLiteral("windowStart")).toString(), r.windowStart);
    r.windowEnd = minutes(o.value(QStringLiteral("windowEnd")).toString(), r.windowEnd);
    r.spacingMinutes = o.value(QStringLiteral("spacingMinutes")).toInt(r.spacingMinutes);
    r.spreadPercent = o.value(QStringLiteral("spreadPercent")).toInt(r.spreadPercent);
    r.start = QDate::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODate);
    r.end = QDate::fromString(o.value(QStringLiteral("end")).toString(), Qt::ISODate);
    r.timeZone = o.value(QStringLiteral("timeZone")).toString();
    r.includeUnhealthy = o.value(QStringLiteral("includeUnhealthy")).toBool(false);
    return r;
}

// Returns the first fault found as a message for the operator, or an empty string when the rules
// can be used. It also covers what set() cannot judge from one value, such as an end date before
// the start.
QString Rules::problem() const
{
    if (userGroups.isEmpty())
        return QStringLiteral("请选择至少一个账号分组");
    if (articleGroup <= 0)
        return QStringLiteral("请选择文章分组");
    if (perArticle < 0 || perAccountDay < 0 || perTypeDay < 0)
        return QStringLiteral("数量不能为负数");
    // The start must be strictly earlier, so a window cannot run past midnight; an end of 1440 is
    // allowed and means the whole evening.
    if (windowStart < 0 || windowEnd > 24 * 60 || windowStart >= windowEnd)
        return QStringLiteral("发送时段的开始应早于结束（同一天内，例如 09:00-22:30）");
    if (spacingMinutes < 0 || spreadPercent < 0 || spreadPercent > 100)
        return QStringLiteral("间隔不能为负数，浮动应在 0 到 100% 之间");
    if (!start.isValid())
        return QStringLiteral("请填写开始日期");
    // An end equal to the start passes and makes a campaign of one day.
    if (end.isValid() && end < start)
        return QStringLiteral("结束日期不能早于开始日期");
    if (!timeZone.isEmpty() && !QTimeZone(timeZone.toUtf8()).isValid())
        return QStringLiteral("未知的时区：") + timeZone;
    return QString();
}

namespace {

// Takes whole numbers from 0 up; empty text, a negative number or one too large for int gives
// nothing.
std::optional<int> count(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

// The single H accepts "9:00" as well as "09:00", since this text is typed by a person. The stored
// form read by fromJson is padded to two digits.
std::optional<int> minutesOf(const QString &text)
{
    if (text == QLatin1String("24:00"))
        return 24 * 60;
    const QTime t = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!t.isValid())
        return std::nullopt;
    return t.hour() * 60 + t.minute();
}

} // namespace

// Each key here needs a branch in both value() and set(). The order is also the one shown in the
// message for an unknown key. The account and article groups are not set this way.
QStringList Rules::keys()
{
    return { QStringLiteral("per-article"), QStringLiteral("per-account-day"), QStringLiteral("per-type-day"),
        QStringLiteral("window"), QStringLiteral("spacing"), QStringLiteral("spread"), QStringLiteral("start"),
        QStringLiteral("end"), QStringLiteral("timezone"), QStringLiteral("include-unhealthy") };
}

// Writes a setting in the form set() reads, so a valid value can be shown, edited and handed back.
// An unknown key gives an empty string.
QString Rules::value(const QString &key) const
{
    if (key == QLatin1String("per-article"))
        return perArticle == 0 ? QStringLiteral("all") : QString::number(perArticle);
    if (key == QLatin1String("per-account-day"))
        return QString::number(perAccountDay);
    if (key == QLatin1String("per-type-day"))
        return QString::number(perTypeDay);
    if (key == QLatin1String("window"))
        return minutesText(windowStart) + QLatin1Char('-') + minutesText(windowEnd);
    // Whole hours are shown as hours: 240 becomes "4h", 90 becomes "90m" and 0 becomes "0h".
    if (key == QLatin1String("spacing"))
        return spacingMinutes % 60 == 0 ? QStringLiteral("%1h").arg(spacingMinutes / 60)
                                        : QStringLiteral("%1m").arg(spacingMinutes);
    // The last percent sign has no digit after it, so arg leaves it as plain text: 20 becomes
    // "20%".
    if (key == QLatin1String("spread"))
        return QStringLiteral("%1%").arg(spreadPercent);
    if (key == QLatin1String("start"))
        return start.toString(Qt::ISODate);
    if (key == QLatin1String("end"))
        return end.isValid() ? end.toString(Qt::ISODate) : QStringLiteral("none");
    if (key == QLatin1String("timezone"))
        return timeZone.isEmpty() ? QStringLiteral("system") : timeZone;
    if (key == QLatin1String("include-unhealthy"))
        return includeUnhealthy ? QStringLiteral("yes") : QStringLiteral("no");
    return QString();
}

// Returns an empty string on success and a message otherwise. Each branch finishes its checks
// before it assigns, so a refused value leaves the rules as they were.
QString Rules::set(const QString &key, const QString &text)
{
    const QString v = text.trimmed();
    // Both texts go into a single arg call, so a percent sign followed by a digit in the typed
    // value is not taken for a placeholder.
    const QString bad = QStringLiteral("%1 的值“%2”无效：").arg(key, v);
    if (key == QLatin1String("per-article")) {
        if (v == QLatin1String("all")) {
            perArticle = 0;
            return QString();
        }
        const std::optional<int> n = count(v);
        // 0 is the stored form of "all" and is refused as typed text, unlike the daily limits
        // below, where 0 means no limit.
        if (!n || *n == 0)
            return bad + QStringLiteral("应为正整数或 all");
        perArticle = *n;
    } else if (key == QLatin1String("per-account-day") || key == QLatin1String("per-type-day")) {
        const std::optional<int> n = count(v);
        if (!n)
            return bad + QStringLiteral("应为 0（不限）或正整数");
        (key == QLatin1String("per-account-day") ? perAccountDay : perTypeDay) = *n;
    } else if (key == QLatin1String("window")) {
        const QStringList parts = v.split(QLatin1Char('-'));
        // "09:00-22:30" splits into two parts and gives 540 and 1350. A missing or extra hyphen
        // gives another number of parts, and both ends stay empty and are refused.
        const std::optional<int> from = parts.size() == 2 ? minutesOf(parts[0]) : std::nullopt;
        const std::optional<int> to = parts.size() == 2 ? minutesOf(parts[1]) : std::nullopt;
        if (!from || !to || *from >= *to)
            return bad + QStringLiteral("应写作 09:00-22:30（同一天内，开始早于结束）");
        windowStart = *from;
        windowEnd = *to;
    } else if (key == QLatin1String("spacing")) {
        // back() needs a non-empty string, hence the two guards. "4h" splits into unit h and count
        // 4, giving 240 minutes; a bare "90" has the unit 0 and is refused, as is "h" with no
        // number.
        const QChar unit = v.isEmpty() ? QChar() : v.back();
        const std::optional<int> n = count(v.chopped(v.isEmpty() ? 0 : 1));
        if (!n || (unit != QLatin1Char('h') && unit != QLatin1Char('m')))
            return bad + QStringLiteral("应写作 4h 或 90m");
        spacingMinutes = unit == QLatin1Char('h') ? *n * 60 : *n;
    } else if (key == QLatin1String("spread")) {
        // The percent sign is optional: "20%" and "20" both give 20.
        const std::optional<int> n = count(v.endsWith(QLatin1Char('%')) ? v.chopped(1) : v);
        if (!n || *n > 100)
            return bad + QStringLiteral("应为 0% 到 100%");
        spreadPercent = *n;
    } else if (key == QLatin1String("start") || key == QLatin1String("end")) {
        // Only the end may be "none"; for the start that word goes on to the date parser and is
        // refused.
        if (key == QLatin1String("end") && v == QLatin1String("none")) {
            end = QDate();
            return QString();
        }
        const QDate d = QDate::fromString(v, Qt::ISODate);
        if (!d.isValid())
            return bad + QStringLiteral("应写作 YYYY-MM-DD");
        (key == QLatin1String("start") ? start : end) = d;
    } else if (key == QLatin1String("timezone")) {
        // The system's zone is stored as an empty name, which problem() accepts without looking it
        // up.
        if (v == QLatin1String("system")) {
            timeZone.clear();
            return QString();
        }
        if (!QTimeZone(v.toUtf8()).isValid())
            return bad + QStringLiteral("未知的时区（例如 Asia/Shanghai，或 system）");
        timeZone = v;
    } else if (key == QLatin1String("include-unhealthy")) {
        if (v != QLatin1String("yes") && v != QLatin1String("no"))
            return bad + QStringLiteral("应为 yes 或 no");
        includeUnhealthy = v == QLatin1String("yes");
    } else {
        return QStringLiteral("未知的设置：%1（可用：%2）").arg(key, keys().join(QStringLiteral("、")));
    }
    return QString();
}

// Converting to UTC first gives stored times one layout, so comparing them as text gives their
// order in time: 10:00 at two hours ahead of UTC is written as 08:00:00.000Z. Times in another
// form would break the due comparisons and min() in the statements.
QString timeText(const QDateTime &utc)
{
    return utc.toUTC().toString(Qt::ISODateWithMs);
}

// An unreadable text gives an invalid time, returned as it is; callers have to test isValid where
// that matters.
QDateTime timeOf(const QString &stored)
{
    QDateTime t = QDateTime::fromString(stored, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : t;
}

// Makes the job row first because the campaign row stores its id, and returns the campaign's id,
// not the job's. In one transaction, a failure at the campaign leaves no job without an owner.
qint64 add(const QString &name, const Rules &rules)
{
    return guarded([&] {
        qint64 id = 0;
        SQLiteHelper::InTransaction(db(), [&] {
            const QString time = Ledger::now();
            const qint64 jobId = SQLiteHelper::ExecuteScalar(
                db(), LedgerStatements::InsertJob, { time, Ledger::CampaignOrigin, 0, rules.toJson() })
                                     .toLongLong();
            // Finished between runs: `resume` leaves it alone, and only the runner sends its posts.
            SQLiteHelper::ExecuteNonQuery(
                db(), LedgerStatements::SetJobState, { jobId, Ledger::JobState::Finished, time });
            id = SQLiteHelper::ExecuteScalar(db(), Statements::Insert, { name, rules.toJson(), jobId, time })
                     .toLongLong();
        });
        return id;
    });
}

std::optional<Campaign> byName(const QString &name)
{
    return one(Statements::ByName, name);
}

std::optional<Campaign> byId(qint64 id)
{
    return one(Statements::ById, id);
}

QList<Campaign> all()
{
    return guarded([&] {
        QList<Campaign> list;
        SQLiteHelper::ExecuteEach(db(), Statements::All, {}, [&](DataRow &row) { list.append(campaignOf(row)); });
        return list;
    });
}

void setRules(qint64 id, const Rules &rules)
{
    // Changes the campaign row alone: the job row keeps the rules that add() wrote to it, and
    // posts already planned keep their times.
    guarded([&] { SQLiteHelper::ExecuteNonQuery(db(), Statements::SetRules, { id, rules.toJson() }); });
}

void setState(qint64 id, const QString &state)
{
    // An id that matches no campaign changes nothing and raises no error, whereas stop() throws
    // for it. Planned posts are not touched here.
    guarded([&] { SQLiteHelper::ExecuteNonQuery(db(), Statements::SetState, { id, state }); });
}

// Ends a campaign by skipping its planned posts with the given reason and then setting the state,
// in one transaction, so it cannot be left stopped with posts still planned. Posts being sent or
// with an unknown outcome are kept for openPosts to find.
void stop(qint64 id, const QString &reason)
{
    guarded([&] {
        SQLiteHelper::InTransaction(db(), [&] {
            std::optional<Campaign> c;
            SQLiteHelper::ExecuteEach(db(), Statements::ById, { id }, [&](DataRow &row) { c = campaignOf(row); });
            if (!c)
                throw Ledger::LedgerError("no such campaign");
            // The posts are found by job id, not campaign id, which is why the campaign had to be
            // read first.
            SQLiteHelper::ExecuteNonQuery(db(), Statements::SkipPlanned, { c->jobId, reason, Ledger::now() });
            SQLiteHelper::ExecuteNonQuery(db(), Statements::SetState, { id, State::Stopped });
        });
    });
}

QList<Member> members(const QList<qint64> &groups)
{
    return guarded([&] {
        QList<Member> list;
        for (qint64 group : groups) {
            SQLiteHelper::ExecuteEachValues(db(), Statements::Members, { group }, [&](const QVariantList &row) {
                list.append({ row[0].toLongLong(), row[1].toString(), row[2].toString() });
            });
        }
        // Each query is ordered within its own group only, and unique drops only neighbours, so
        // the whole list is sorted first. If group 2 is passed twice, ids 5, 9, 5, 9 become 5, 5,
        // 9, 9 and then 5, 9.
        std::sort(list.begin(), list.end(), [](const Member &a, const Member &b) { return a.id < b.id; });
        list.erase(std::unique(list.begin(), list.end(), [](const Member &a, const Member &b) { return a.id == b.id; }),
            list.end());
        return list;
    });
}

QList<ArticleRef> articles(qint64 group)
{
    return guarded([&] {
        QList<ArticleRef> list;
        SQLiteHelper::ExecuteEachValues(db(), Statements::Articles, { group }, [&](const QVariantList &row) {
            list.append({ row[0].toLongLong(), row[1].toString() });
        });
        return list;
    });
}

// Counts posts in whatever state, skipped ones included. An article with no post in the job has no
// entry, so look it up with a default of 0.
QHash<qint64, int> postsPerArticle(qint64 jobId)
{
    return guarded([&] {
        QHash<qint64, int> counts;
        SQLiteHelper::ExecuteEachValues(db(), Statements::PostsPerArticle, { jobId },
            [&](const QVariantList &row) { counts.insert(row[0].toLongLong(), row[1].toInt()); });
        return counts;
    });
}

// Holds account and article for each post of the job, whatever its state, so a skipped or failed
// pair is also found here.
QSet<std::pair<qint64, qint64>> pairs(qint64 jobId)
{
    return guarded([&] {
        QSet<std::pair<qint64, qint64>> set;
        SQLiteHelper::ExecuteEachValues(db(), Statements::Pairs, { jobId }, [&](const QVariantList &row) {
            set.insert({ row[0].toLongLong(), row[1].toLongLong() });
        });
        return set;
    });
}

// Looks at publications, not at one job's posts, so it also finds accounts that received the
// article outside this campaign.
QSet<qint64> publishedTo(qint64 articleId)
{
    return guarded([&] {
        QSet<qint64> set;
        for (qint64 id : SQLiteHelper::ExecuteInt64Column(db(), Statements::PublishedTo, { articleId }))
            set.insert(id);
        return set;
    });
}

// Adds the posts and moves the cursor in one transaction. Otherwise a failure between the two
// could leave posts stored with an old cursor, or a cursor moved past posts that were never
// stored. With an empty list the cursor still moves.
void append(qint64 campaignId, qint64 jobId, const QList<NewPost> &posts, qint64 cursor)
{
    guarded([&] {
        SQLiteHelper::InTransaction(db(), [&] {
            // Numbering goes on from the highest in the job: after 4 come 5 and 6, and a job
            // without posts starts at 1.
            int order = SQLiteHelper::ExecuteScalar(db(), Statements::MaxOrder, { jobId }).toInt();
            const QString time = Ledger::now();
            for (const NewPost &p : posts) {
                // A reason to skip decides the state by itself: such a post is stored as skipped
                // and without a due time, even if one was given.
                const bool skipped = !p.skipReason.isEmpty();
                SQLiteHelper::ExecuteNonQuery(db(), Statements::InsertPost,
                    { jobId, ++order, p.userId, p.userName, p.webType, p.articleId, p.title,
                        skipped ? Ledger::State::Skipped : Ledger::State::Planned,
                        skipped ? QVariant(p.skipReason) : QVariant(), time,
                        p.due.isValid() && !skipped ? QVariant(timeText(p.due)) : QVariant() });
            }
            SQLiteHelper::ExecuteNonQuery(db(), Statements::SetCursor, { campaignId, cursor });
        });
    });
}

QList<DuePost> planned(qint64 jobId)
{
    return duePosts(Statements::Planned, { jobId });
}

QList<DuePost> plannedOfOthers(qint64 exceptJob)
{
    return duePosts(Statements::PlannedOfOthers, { exceptJob });
}

void setDue(const QList<std::pair<qint64, QDateTime>> &due)
{
    guarded([&] {
        SQLiteHelper::InTransaction(db(), [&] {
            // An invalid time clears the due time. The post stays planned, but dueBy and nextDue
            // pass over it until it gets a time again.
            for (const auto &[id, time] : due)
                SQLiteHelper::ExecuteNonQuery(
                    db(), Statements::SetDue, { id, time.isValid() ? QVariant(timeText(time)) : QVariant() });
        });
    });
}

// Returns the earliest posts first, so when the limit cuts the list, the ones left for the next
// call are the later ones.
QList<DuePost> dueBy(const QDateTime &now, int limit)
{
    return duePosts(Statements::DueBy, { timeText(now), limit });
}

std::optional<QDateTime> nextDue(qint64 jobId)
{
    return guarded([&]() -> std::optional<QDateTime> {
        const QVariant v = SQLiteHelper::ExecuteScalar(db(), Statements::NextDue, { jobId });
        // No planned post with a time gives NULL, which is reported as no value and not as an
        // invalid time.
        if (!v.isValid() || v.toString().isEmpty())
            return std::nullopt;
        return timeOf(v.toString());
    });
}

// Returns how many posts were moved. It acts on the active campaigns together, not on one, because
// the delay concerns the site type.
int defer(const QString &webType, const QDateTime &until)
{
    return guarded([&] {
        return SQLiteHelper::ExecuteNonQuery(db(), Statements::Defer, { webType, timeText(until) });
    });
}

QList<qint64> busyAccounts()
{
    return guarded([&] {
        QList<qint64> list;
        for (qint64 id : SQLiteHelper::ExecuteInt64Column(db(), Statements::Busy, {}))
            list.append(id);
        return list;
    });
}

// Posts whose outcome is not settled: being sent now, or unknown. These are the ones stop() leaves
// behind.
QList<qint64> openPosts(qint64 jobId)
{
    return guarded([&] {
        QList<qint64> list;
        for (qint64 id : SQLiteHelper::ExecuteInt64Column(db(), Statements::Open, { jobId }))
            list.append(id);
        return list;
    });
}

// Files each attempt twice, under its account and under its site type. Rows arrive by sending
// time, so each list runs from oldest to newest, and an attempt exactly at the given moment is
// included.
MadeSince madeSince(const QDateTime &from)
{
    return guarded([&] {
        MadeSince made;
        SQLiteHelper::ExecuteEachValues(db(), Statements::MadeSince, { timeText(from) }, [&](const QVariantList &row) {
            const QDateTime at = timeOf(row[2].toString());
            made.byUser[row[0].toLongLong()].append(at);
            made.byType[row[1].toString()].append(at);
        });
        return made;
    });
}

QList<QDateTime> plannedTimes(qint64 jobId)
{
    return times(Statements::PlannedTimes, jobId);
}

QList<QDateTime> sentTimes(qint64 jobId)
{
    return times(Statements::SentTimes, jobId);
}

} // namespace CampaignStore
