#include "sending/CampaignRun.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/Clock.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "sending/CampaignPlan.h"
#include "sending/JobLock.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "sending/UnhealthyAccounts.h"
#include "storage/Ledger.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Clock;
using Harbek::Log::ReLog;
using namespace CampaignStore;

namespace {

const QString CampaignLabel = QStringLiteral("计划任务");

std::uint64_t postKey(qint64 jobId, qint64 userId, qint64 articleId)
{
    return (std::uint64_t(jobId) << 48) ^ (std::uint64_t(userId) << 20) ^ std::uint64_t(articleId);
}

QString messageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

CampaignRunner::CampaignRunner(Options options)
    : m_options(std::move(options))
{ }

QTimeZone CampaignRunner::zoneOf(const Rules &rules) const
{
    if (!rules.timeZone.isEmpty()) {
        const QTimeZone zone(rules.timeZone.toUtf8());
        if (zone.isValid())
            return zone;
    }
    return m_options.zone;
}

QList<Campaign> CampaignRunner::campaigns() const
{
    QList<Campaign> list;
    for (const Campaign &c : all()) {
        if (c.state == State::Active && (m_options.only.isEmpty() || c.name == m_options.only))
            list.append(c);
    }
    return list;
}

std::optional<QDateTime> CampaignRunner::nextDue() const
{
    if (m_options.only.isEmpty())
        return CampaignStore::nextDue(0);
    const std::optional<Campaign> c = byName(m_options.only);
    if (!c || c->state != State::Active)
        return std::nullopt;
    return CampaignStore::nextDue(c->jobId);
}

void CampaignRunner::changeRules(qint64 campaignId, const Rules &rules)
{
    setRules(campaignId, rules);
    if (const std::optional<Campaign> c = byId(campaignId); c && c->state == State::Active)
        plan(*c, true, true);
}

CampaignPreview CampaignRunner::plan(const Campaign &campaign, bool write, bool replaceAll)
{
    CampaignPreview preview;
    const Rules &rules = campaign.rules;
    const QTimeZone zone = zoneOf(rules);
    const QDateTime now = Clock::currentDateTimeUtc();

    QList<Member> members = CampaignStore::members(rules.userGroups);
    preview.members = int(members.size());
    if (!rules.includeUnhealthy && !members.isEmpty()) {
        QList<Harbek::WebSubmit::WebUserParam> users;
        users.reserve(members.size());
        for (const Member &m : std::as_const(members))
            users.append({ QString::number(m.id), m.name, QString(), m.webType });
        QList<UnhealthyAccounts::LeftOut> leftOut;
        try {
            leftOut = UnhealthyAccounts::leaveOut(users);
        } catch (const std::exception &e) {
            throw Ledger::LedgerError(e.what());
        }
        if (!leftOut.isEmpty()) {
            QSet<qint64> out;
            for (const UnhealthyAccounts::LeftOut &l : std::as_const(leftOut))
                out.insert(l.user.UserId.toLongLong());
            members.erase(
                std::remove_if(members.begin(), members.end(), [&out](const Member &m) { return out.contains(m.id); }),
                members.end());
            preview.unhealthy = int(leftOut.size());
            if (members.isEmpty())
                preview.allUnhealthy
                    = QStringLiteral("计划任务“%1”的 %2 "
                                     "个账号上次检查全部异常（%3），无法发送；请检查账号，或在计划中勾选“包括异常账号”")
                          .arg(campaign.name)
                          .arg(leftOut.size())
                          .arg(UnhealthyAccounts::summary(leftOut));
        }
    }
    const QList<ArticleRef> articles = CampaignStore::articles(rules.articleGroup);
    preview.articles = int(articles.size());

    const bool stored = campaign.id > 0;
    const QHash<qint64, int> have = stored ? postsPerArticle(campaign.jobId) : QHash<qint64, int>();
    const QSet<std::pair<qint64, qint64>> own = stored ? pairs(campaign.jobId) : QSet<std::pair<qint64, qint64>>();
    const CampaignPlan::Rotation rotation = CampaignPlan::rotate(
        members, articles, have, rules.perArticle, campaign.cursor, [&own](qint64 user, qint64 article) {
            return own.contains({ user, article });
        });

    // Who has each article already: those pairs are written skipped and count as placed.
    QHash<qint64, QSet<qint64>> published;
    for (const CampaignPlan::Pick &pick : rotation.picks) {
        const qint64 aid = articles[pick.article].id;
        if (!published.contains(aid))
            published.insert(aid, publishedTo(aid));
    }

    CampaignPlan::Placer placer(rules, zone, m_options.seed ^ std::uint64_t(campaign.id));
    const MadeSince made = madeSince(now.addDays(-2));
    for (auto it = made.byUser.cbegin(); it != made.byUser.cend(); ++it) {
        for (const QDateTime &at : it.value())
            placer.occupy(it.key(), QString(), at);
    }
    // The site types counted apart: account 0 stands for none.
    for (auto it = made.byType.cbegin(); it != made.byType.cend(); ++it) {
        for (const QDateTime &at : it.value())
            placer.occupy(0, it.key(), at);
    }
    for (const DuePost &p : plannedOfOthers(stored ? campaign.jobId : 0))
        placer.occupy(p.userId, p.webType, p.due);

    QList<DuePost> mine = stored ? planned(campaign.jobId) : QList<DuePost>();
    const QDateTime overdue = now.addSecs(-OverdueGraceSecs);
    // Posts that do not fit before the end stay unplaced until something moves.
    const bool replace = replaceAll || std::any_of(mine.cbegin(), mine.cend(), [&](const DuePost &p) {
        return p.due.isValid() && p.due < overdue;
    });
    QList<std::pair<qint64, QDateTime>> moved;
    for (const DuePost &p : std::as_const(mine)) {
        if (!replace) {
            if (p.due.isValid()) {
                placer.occupy(p.userId, p.webType, p.due);
                preview.perDay[placer.dayOf(p.due)] += 1;
            } else {
                ++preview.unplaced;
            }
            continue;
        }
        const QDateTime due = placer.place(p.userId, p.webType, now, std::uint64_t(p.id));
        moved.append({ p.id, due });
        if (due.isValid())
            preview.perDay[placer.dayOf(due)] += 1;
        else
            ++preview.unplaced;
    }

    QList<NewPost> posts;
    posts.reserve(rotation.picks.size());
    for (const CampaignPlan::Pick &pick : rotation.picks) {
        const Member &m = members[pick.member];
        const ArticleRef &a = articles[pick.article];
        NewPost post { m.id, m.name, m.webType, a.id, a.title, QDateTime(), QString() };
        if (published.value(a.id).contains(m.id)) {
            post.skipReason = Ledger::AlreadySent;
            ++preview.skipped;
            if (preview.skippedPairs.size() < 50)
                preview.skippedPairs << m.name + QLatin1Char('\t') + a.title;
        } else {
            post.due = placer.place(m.id, m.webType, now, postKey(campaign.jobId, m.id, a.id));
            ++preview.newPosts;
            if (post.due.isValid())
                preview.perDay[placer.dayOf(post.due)] += 1;
            else
                ++preview.unplaced;
        }
        posts.append(post);
    }
    if (!preview.perDay.isEmpty())
        preview.lastDay = preview.perDay.lastKey();

    if (write && stored) {
        if (!moved.isEmpty()) {
            setDue(moved);
            ReLog::Put(QStringLiteral("计划任务“%1”：%2 篇已过期未发，重新排入接下来的发送时段")
                           .arg(campaign.name)
                           .arg(moved.size()),
                CampaignLabel);
        }
        if (!posts.isEmpty()) {
            append(campaign.id, campaign.jobId, posts, rotation.cursor);
            ReLog::Put(QStringLiteral("计划任务“%1”：新排入 %2 篇，跳过 %3 篇（%4）")
                           .arg(campaign.name)
                           .arg(preview.newPosts)
                           .arg(preview.skipped)
                           .arg(Ledger::AlreadySent),
                CampaignLabel);
        }
    }
    return preview;
}

CampaignRunner::Pass CampaignRunner::pass(const std::stop_token &stop)
{
    Pass result;
    QString refusal;
    const std::unique_ptr<JobLock> lock = JobLock::acquire(m_options.dataFolder, &refusal);
    if (!lock) {
        result.busy = true;
        result.error = refusal;
        return result;
    }
    try {
        const QDateTime now = Clock::currentDateTimeUtc();
        QHash<qint64, Campaign> byJob;
        for (Campaign c : campaigns()) {
            const QDate today = now.toTimeZone(zoneOf(c.rules)).date();
            if (c.rules.end.isValid() && today > c.rules.end) {
                CampaignStore::stop(c.id, QStringLiteral("计划任务已到结束日期"));
                setState(c.id, State::Ended);
                ReLog::Put(QStringLiteral("计划任务“%1”已到结束日期 %2，未发的文章不再发送")
                               .arg(c.name, c.rules.end.toString(Qt::ISODate)),
                    CampaignLabel);
                continue;
            }
            const std::optional<Ledger::Job> job = Ledger::job(c.jobId);
            if (job && job->state == Ledger::JobState::Running) {
                result.notices << QStringLiteral("计划任务“%1”正在由另一个进程发送").arg(c.name);
                continue;
            }
            const CampaignPreview preview = plan(c, true);
            if (!preview.allUnhealthy.isEmpty()) {
                result.notices << preview.allUnhealthy;
                ReLog::Put(preview.allUnhealthy, CampaignLabel);
            }
            if (const std::optional<Campaign> fresh = byId(c.id))
                c = *fresh;
            byJob.insert(c.jobId, c);
        }
        if (byJob.isEmpty())
            return result;
        // Read again after planning: a post placed "now" there is due here.
        const QDateTime dueNow = Clock::currentDateTimeUtc();

        // What each account and site type made today, whatever sent it.
        const MadeSince made = madeSince(dueNow.addDays(-2));
        const QList<qint64> busyList = busyAccounts();
        QSet<qint64> busy(busyList.cbegin(), busyList.cend());
        QHash<qint64, QList<qint64>> picks; // job -> posts
        QHash<qint64, int> pickedUser;
        QHash<QString, int> pickedType;
        QList<std::pair<qint64, QDateTime>> pushed;
        for (const DuePost &p : dueBy(dueNow, m_options.batch)) {
            const auto c = byJob.constFind(p.jobId);
            if (c == byJob.constEnd())
                continue;
            const Rules &rules = c->rules;
            CampaignPlan::Placer day(rules, zoneOf(rules), 0);
            const QDate today = day.dayOf(dueNow);
            if (busy.contains(p.userId) || pickedUser.contains(p.userId))
                continue; // one post at a time per account: this one waits its turn
            const QList<QDateTime> userMade = made.byUser.value(p.userId);
            const auto onToday = [&](const QList<QDateTime> &times) {
                return int(std::count_if(
                    times.cbegin(), times.cend(), [&](const QDateTime &t) { return day.dayOf(t) == today; }));
            };
            QDateTime notBefore;
            if (rules.perAccountDay > 0 && onToday(userMade) >= rules.perAccountDay)
                notBefore = day.windowStart(today.addDays(1));
            if (rules.perTypeDay > 0
                && onToday(made.byType.value(p.webType)) + pickedType.value(p.webType) >= rules.perTypeDay)
                notBefore = day.windowStart(today.addDays(1));
            const qint64 leastSpacingMs = qint64(rules.spacingMinutes) * 60'000 * (100 - rules.spreadPercent) / 100;
            if (!userMade.isEmpty() && userMade.last().addMSecs(leastSpacingMs) > dueNow
                && (!notBefore.isValid() || userMade.last().addMSecs(leastSpacingMs) > notBefore))
                notBefore = userMade.last().addMSecs(leastSpacingMs);
            if (notBefore.isValid()) {
                pushed.append({ p.id, notBefore });
                continue;
            }
            picks[p.jobId].append(p.id);
            pickedUser[p.userId] += 1;
            pickedType[p.webType] += 1;
        }
        if (!pushed.isEmpty()) {
            setDue(pushed);
            result.pushed = int(pushed.size());
        }

        for (auto it = byJob.cbegin(); it != byJob.cend(); ++it) {
            QList<qint64> ids = picks.value(it.key());
            // Posts a run left in flight (a crash, a lost reply) are settled through Find first.
            for (const qint64 id : openPosts(it.key())) {
                if (m_settled.contains(id))
                    continue;
                const std::optional<Ledger::Post> post = Ledger::post(id);
                const std::shared_ptr<const Harbek::WebSubmit::Service> service
                    = post ? Harbek::WebSubmit::ServiceRegistry::find(post->webType) : nullptr;
                if (post && (post->state == Ledger::State::Sending || (service && service->canFind()))) {
                    ids.prepend(id);
                    m_settled.insert(id);
                }
            }
            if (ids.isEmpty())
                continue;
            if (stop.stop_requested()) {
                result.stopped = true;
                break;
            }
            SendJobRequest request;
            request.kind = SendJobRequest::Kind::Due;
            request.jobId = it.key();
            request.postIds = ids;
            request.seed = m_options.seed + std::uint64_t(it.key());
            request.dataFolder = m_options.dataFolder;
            request.lanes = m_options.lanes;
            request.origin = Ledger::CampaignOrigin;
            std::mutex deferMutex;
            QList<std::pair<QString, std::chrono::seconds>> deferrals;
            request.rateLimited = [&](const QString &webType, std::chrono::seconds delay) {
                const std::lock_guard lock(deferMutex);
                deferrals.append({ webType, delay });
            };
            ReLog::Put(QStringLiteral("计划任务“%1”：发送到期的 %2 篇").arg(it->name).arg(ids.size()), CampaignLabel);
            // The pass's own controller: what the job reports (its figures, waits, pause) stays
            // with this pass, beside whatever job its owner runs.
            SendJobController jobs;
            const SendJobResult sent = SendJob::run(stop, request, jobs);
            for (const auto &[type, delay] : std::as_const(deferrals))
                defer(type, Clock::currentDateTimeUtc().addSecs(qint64(delay.count())));
            result.handedOver += int(ids.size());
            if (sent.ledgerFailed) {
                result.ledgerFailed = true;
                result.error = sent.error;
                break;
            }
            if (sent.stopped) {
                result.stopped = true;
                break;
            }
        }
        // The figures of this pass: the posts handed over, as they ended.
        for (const auto &ids : std::as_const(picks)) {
            for (const qint64 id : ids) {
                const std::optional<Ledger::Post> post = Ledger::post(id);
                if (!post)
                    continue;
                if (post->state == Ledger::State::Sent)
                    ++result.sent;
                else if (post->state == Ledger::State::Failed)
                    ++result.failed;
                else if (post->state == Ledger::State::Unknown || post->state == Ledger::State::Sending)
                    ++result.unknown;
                else if (post->state == Ledger::State::Skipped)
                    ++result.skipped;
            }
        }
    } catch (const std::exception &e) {
        result.ledgerFailed = true;
        result.error = QStringLiteral("计划任务无法读写发送记录：") + messageOf(e);
        ReLog::Put(result.error, SendLabel::JobError);
    }
    return result;
}

CampaignRunner::Pass CampaignRunner::run(const std::stop_token &stop, bool stay)
{
    Pass total;
    QSet<QString> told;
    while (!stop.stop_requested()) {
        const Pass pass = this->pass(stop);
        total.sent += pass.sent;
        total.failed += pass.failed;
        total.unknown += pass.unknown;
        total.skipped += pass.skipped;
        total.handedOver += pass.handedOver;
        total.pushed += pass.pushed;
        for (const QString &notice : pass.notices) {
            if (!told.contains(notice)) {
                told.insert(notice);
                total.notices << notice;
            }
        }
        if (pass.ledgerFailed) {
            total.ledgerFailed = true;
            total.error = pass.error;
            return total;
        }
        if (pass.busy) {
            if (!stay) {
                total.busy = true;
                total.error = pass.error;
                return total;
            }
            const Cancellation::Scope scope(stop);
            if (!Clock::sleep(std::chrono::seconds(BusyRetrySecs)))
                break;
            continue;
        }
        if (pass.stopped)
            break;
        std::optional<QDateTime> next;
        try {
            next = nextDue();
        } catch (const std::exception &e) {
            total.ledgerFailed = true;
            total.error = messageOf(e);
            return total;
        }
        const QDateTime now = Clock::currentDateTimeUtc();
        qint64 waitMs = IdleHorizonSecs * 1000;
        if (next) {
            if (*next <= now && pass.handedOver + pass.pushed > 0)
                continue; // more is due: straight on
            waitMs = std::clamp<qint64>(now.msecsTo(*next), 1000, IdleHorizonSecs * 1000);
            if (!stay && now.msecsTo(*next) > IdleHorizonSecs * 1000)
                break;
        } else if (!stay) {
            break;
        }
        const Cancellation::Scope scope(stop);
        if (!Clock::sleep(std::chrono::milliseconds(waitMs)))
            break;
    }
    total.stopped = stop.stop_requested();
    return total;
}

QStringList describePreview(const QString &name, const CampaignPreview &preview)
{
    QStringList lines;
    lines << QStringLiteral("计划任务“%1”：%2 个账号（%3 个因检查异常不参加），%4 篇文章")
                 .arg(name)
                 .arg(preview.members)
                 .arg(preview.unhealthy)
                 .arg(preview.articles);
    int busiest = 0;
    for (const int n : preview.perDay)
        busiest = std::max(busiest, n);
    const int days = int(preview.perDay.size());
    const int total = std::accumulate(preview.perDay.cbegin(), preview.perDay.cend(), 0);
    if (days > 0)
        lines << QStringLiteral("计划发布 %1 篇，分 %2 天，每天约 %3 篇（最多 %4 篇），预计 %5 发完")
                     .arg(total)
                     .arg(days)
                     .arg((total + days - 1) / days)
                     .arg(busiest)
                     .arg(preview.lastDay.toString(Qt::ISODate));
    else
        lines << QStringLiteral("没有要发布的文章");
    if (preview.unplaced > 0)
        lines << QStringLiteral("%1 篇在结束日期前排不下，不会发送").arg(preview.unplaced);
    if (preview.skipped > 0) {
        lines << QStringLiteral("跳过 %1 篇（%2）：").arg(preview.skipped).arg(Ledger::AlreadySent);
        for (const QString &pair : preview.skippedPairs)
            lines << QStringLiteral("  ") + pair;
    }
    if (!preview.allUnhealthy.isEmpty())
        lines << preview.allUnhealthy;
    return lines;
}
