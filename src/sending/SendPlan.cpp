/*
 * Replays the job's schedule without sending anything. The walk's callback carries state from step
 * to step: waits gather in `pending` until the next post that is sent takes them over, and what is
 * left at the end becomes the wait after the last post. `fromLedger` differs from `make` only in
 * supplying the check for repeats.
 */
#include "sending/SendPlan.h"

#include "sending/SendSchedule.h"
#include "storage/Ledger.h"

using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

SendPlan SendPlan::make(const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool full, int a1,
    int a2, const SentBefore &sentBefore)
{
    SendPlan plan;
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
            Post post { step.user, step.article, false, 0 };
            const qint64 userId = user.UserId.toLongLong();
            const qint64 articleId = article.DataId.toLongLong();
            // An id that is missing or not a number converts to 0, so such a pair is never looked
            // up and counts as a post to send.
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
            }
            lastSent = !post.skipped;
            plan.posts.append(post);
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
            // Tests the whole account, not the last step: an account that sent its first article
            // and skipped its second still owes a2. With a1 = 5 and a2 = 60, the next account's
            // first sent post gets waitBefore = 5 + 60 = 65.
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

SendPlan SendPlan::fromLedger(
    const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool full, int a1, int a2, bool allowRepeat)
{
    return make(users, articles, full, a1, a2, allowRepeat ? SentBefore() : SentBefore([](qint64 user, qint64 article) {
        return Ledger::pairSent(user, article);
    }));
}
