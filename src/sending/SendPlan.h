#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// What a new send job will do, worked out before it starts: its posts in order (the job's
// own schedule, SendSchedule), the pairs it will skip as sent before, the posts per site type,
// and the waits. The command line's plan prints it and the window's plan dialog shows it, so
// what the operator is told is what the job then does. The waits follow the job's rule: each
// post that is sent is followed by its wait (a2 rotating; a1 full, plus a2 after an account's
// last post that is sent); a skipped post has none.
struct SendPlan
{
    struct Post
    {
        qsizetype user = 0; // place in the accounts
        qsizetype article = 0; // place in the articles
        bool skipped = false; // sent before by the same account, and repeats are not allowed
        qint64 waitBefore = 0; // seconds of waiting since the post sent before it
    };

    bool full = false;
    int a1 = 0;
    int a2 = 0;
    QList<Post> posts;
    QMap<QString, qsizetype> perType; // site-type key -> posts to send
    qsizetype skipped = 0;
    qint64 waitBetween = 0; // the waits between posts, seconds
    qint64 waitAfterLast = 0; // the wait that follows the last post

    qsizetype toSend() const { return posts.size() - skipped; }
    qint64 totalWait() const { return waitBetween + waitAfterLast; }

    // Whether an earlier job has sent this article through this account (by their ids).
    using SentBefore = std::function<bool(qint64 userId, qint64 articleId)>;
    // `sentBefore` empty: repeats allowed, nothing is skipped. Throws what `sentBefore` throws.
    static SendPlan make(const QList<Harbek::WebSubmit::WebUserParam> &users,
        const QList<Harbek::WebSubmit::WebDataParam> &articles, bool full, int a1, int a2,
        const SentBefore &sentBefore);
    // The same with the ledger's record of sent pairs (Ledger::pairSent) unless `allowRepeat`.
    // Throws Ledger::LedgerError when the ledger cannot be read.
    static SendPlan fromLedger(const QList<Harbek::WebSubmit::WebUserParam> &users,
        const QList<Harbek::WebSubmit::WebDataParam> &articles, bool full, int a1, int a2, bool allowRepeat);
};
