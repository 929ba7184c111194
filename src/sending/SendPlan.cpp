#include "sending/SendPlan.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendSchedule.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QHash>

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

SendPlan SendPlan::make(const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool full, int a1,
    int a2, const SentBefore &sentBefore, const KnownRefusal &knownRefusal, const Progress &progress)
{
    SendPlan plan;
    const qsizetype total = postsOf(users.size(), articles.size(), full);
    if (progress)
        plan.posts.reserve(total);
    constexpr qsizetype AskEvery = 4096;
    // Per site type, each article's place in plan.refusals (-1: none), worked out the first
    // time a post needs it: a night's plan is a million posts over a few hundred articles.
    // Each account's site type is looked up once, not once per post.
    constexpr qint32 NotAsked = -2;
    QList<QList<qint32>> asked; // per site type met, per article
    QList<qsizetype> typeOfUser; // per account, its place in `asked`
    if (knownRefusal) {
        QHash<QString, qsizetype> typePlaces;
        typeOfUser.reserve(users.size());
        for (const WebUserParam &user : users) {
            const auto found = typePlaces.constFind(user.WebType);
            if (found != typePlaces.constEnd()) {
                typeOfUser.append(found.value());
                continue;
            }
            typePlaces.insert(user.WebType, asked.size());
            typeOfUser.append(asked.size());
            asked.append(QList<qint32>(articles.size(), NotAsked));
        }
    }
    const auto refusalOf = [&](qsizetype user, qsizetype article) -> qint32 {
        if (!knownRefusal)
            return -1;
        qint32 &place = asked[typeOfUser.at(user)][article];
        if (place != NotAsked)
            return place;
        place = -1;
        const QString &webType = users.at(user).WebType;
        const QString reason = knownRefusal(webType, articles.at(article));
        if (reason.isEmpty())
            return place;
        for (qsizetype i = 0; i < plan.refusals.size() && place < 0; ++i)
            if (plan.refusals.at(i).webType == webType && plan.refusals.at(i).reason == reason)
                place = qint32(i);
        if (place < 0) {
            place = qint32(plan.refusals.size());
            plan.refusals.append({ webType, reason, 0, {} });
        }
        plan.refusals[place].articles.append(article);
        return place;
    };
    plan.full = full;
    plan.a1 = a1;
    plan.a2 = a2;
    qint64 pending = 0; // waits since the last post that is sent
    bool anySent = false; // a post has been sent (the first one waits for nothing)
    bool lastSent = false; // the step before follows a post that is sent
    bool accountSent = false; // the account of the run has a post that is sent
    SendSchedule::walk(users.size(), articles.size(), full, [&](const SendSchedule::Step &step) {
        switch (step.kind) {
        case SendSchedule::Step::Post: {
            const WebUserParam &user = users.at(step.user);
            const WebDataParam &article = articles.at(step.article);
            Post post { step.user, step.article, false, 0, -1 };
            const qint64 userId = user.UserId.toLongLong();
            const qint64 articleId = article.DataId.toLongLong();
            post.skipped = sentBefore && userId > 0 && articleId > 0 && sentBefore(userId, articleId);
            if (post.skipped) {
                ++plan.skipped;
            } else {
                post.waitBefore = anySent ? pending : 0;
                plan.waitBetween += post.waitBefore;
                pending = 0;
                anySent = true;
                accountSent = true;
                ++plan.perType[user.WebType];
                post.refusal = refusalOf(step.user, step.article);
                if (post.refusal >= 0) {
                    ++plan.refusals[post.refusal].posts;
                    ++plan.refusedPerType[user.WebType];
                    ++plan.refused;
                }
            }
            lastSent = !post.skipped;
            plan.posts.append(post);
            if (progress && plan.posts.size() % AskEvery == 0 && !progress(plan.posts.size(), total))
                throw Harbek::Helper::Cancelled();
            break;
        }
        case SendSchedule::Step::PostWait:
            if (lastSent)
                pending += a1;
            break;
        case SendSchedule::Step::RotatingWait:
            if (lastSent)
                pending += a2;
            break;
        case SendSchedule::Step::AccountWait:
            if (accountSent)
                pending += a2;
            accountSent = false;
            lastSent = false;
            break;
        }
    });
    plan.waitAfterLast = anySent ? pending : 0;
    return plan;
}

SendPlan::KnownRefusal SendPlan::routineRefusals()
{
    const configParam &config = GlobalConfig::config;
    return [head = config.blogHeadStr(), tail = config.blogEndStr()](const QString &webType, WebDataParam article) {
        article.DataContent = head + article.DataContent + tail;
        return Harbek::WebSubmit::Routines::knownRefusal(webType, article);
    };
}

qsizetype SendPlan::postsOf(qsizetype users, qsizetype articles, bool full)
{
    if (users <= 0 || articles <= 0)
        return 0;
    if (full)
        return users * articles;
    qsizetype posts = 0;
    SendSchedule::walk(users, articles, false, [&posts](const SendSchedule::Step &step) {
        if (step.kind == SendSchedule::Step::Post)
            ++posts;
    });
    return posts;
}

SendPlan SendPlan::fromLedger(const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool full, int a1,
    int a2, bool allowRepeat, const Progress &progress)
{
    if (allowRepeat)
        return make(users, articles, full, a1, a2, {}, routineRefusals(), progress);
    QList<qint64> articleIds;
    articleIds.reserve(articles.size());
    for (const WebDataParam &article : articles) {
        const qint64 id = article.DataId.toLongLong();
        if (id > 0)
            articleIds.append(id);
    }
    const QHash<qint64, QSet<qint64>> sent = Ledger::sentPairsOf(articleIds,
        progress ? std::function<bool()>([&progress] { return !progress(0, 0); }) : std::function<bool()>());
    return make(
        users, articles, full, a1, a2,
        [&sent](qint64 user, qint64 article) {
            const auto found = sent.constFind(article);
            return found != sent.constEnd() && found->contains(user);
        },
        routineRefusals(), progress);
}
