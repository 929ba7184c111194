#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// What a new send job will do, worked out before it starts: its posts in order (the job's
// own schedule, SendSchedule), the pairs it will skip as sent before, the posts per site type,
// the posts a service will refuse for a rule known beforehand (counted apart), and the waits. The command line's plan
// prints it and the window's plan dialog shows it, so what the operator is told is what the job then does. The waits
// follow the job's rule: each post that is sent is followed by its wait (a2 rotating; a1 full, plus a2 after an
// account's last post that is sent); a skipped post has none.
struct SendPlan
{
    struct Post
    {
        qsizetype user = 0; // place in the accounts
        qsizetype article = 0; // place in the articles
        bool skipped = false; // sent before by the same account, and repeats are not allowed
        qint64 waitBefore = 0; // seconds of waiting since the post sent before it
        qint32 refusal = -1; // place in `refusals` of why its service will refuse it; -1: none
    };

    // Posts of one site type that its service will refuse for one reason, known before the
    // job starts (Routine::refusal). The job still sends them, and each fails at once without
    // a request; the plan says so first, so that the articles can be put right.
    struct Refusal
    {
        QString webType; // site-type key
        QString reason; // the failure each post would end with
        qsizetype posts = 0;
        QList<qsizetype> articles; // places in the articles, each once, in the order met
    };

    bool full = false;
    int a1 = 0;
    int a2 = 0;
    QList<Post> posts;
    QMap<QString, qsizetype> perType; // site-type key -> posts to send (refused ones too)
    QList<Refusal> refusals; // by site type and reason, in the order first met
    QMap<QString, qsizetype> refusedPerType; // site-type key -> posts to send that will be refused
    qsizetype refused = 0; // posts to send that will be refused
    qsizetype skipped = 0;
    qint64 waitBetween = 0; // the waits between posts, seconds
    qint64 waitAfterLast = 0; // the wait that follows the last post

    qsizetype toSend() const { return posts.size() - skipped; }
    qint64 totalWait() const { return waitBetween + waitAfterLast; }

    // Whether an earlier job has sent this article through this account (by their ids).
    using SentBefore = std::function<bool(qint64 userId, qint64 articleId)>;
    // Why the service of a site type will refuse an article whatever the account; empty text
    // when it will not. Asked once per site type and article.
    using KnownRefusal = std::function<QString(const QString &webType, const Harbek::WebSubmit::WebDataParam &article)>;
    // Asked every few thousand posts with the posts worked out so far and the plan's whole
    // number of posts; false stops the work (Harbek::Helper::Cancelled is thrown).
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;
    // `sentBefore` empty: repeats allowed, nothing is skipped. `knownRefusal` empty: nothing is
    // counted as refused. Throws what `sentBefore` throws.
    static SendPlan make(const QList<Harbek::WebSubmit::WebUserParam> &users,
        const QList<Harbek::WebSubmit::WebDataParam> &articles, bool full, int a1, int a2, const SentBefore &sentBefore,
        const KnownRefusal &knownRefusal = {}, const Progress &progress = {});
    // How many posts the plan of these many accounts and articles holds.
    static qsizetype postsOf(qsizetype users, qsizetype articles, bool full);
    // The routines' own rules (Routines::knownRefusal), asked of each article with the send
    // settings' head and tail text around its body, as the job sends it. The other rewriting
    // (synonyms, links) is drawn per post and left out, so a body near a size limit may still
    // be refused where the plan did not say so.
    static KnownRefusal routineRefusals();
    // make() with the ledger's record of sent pairs unless `allowRepeat`, and routineRefusals().
    // The pairs of the chosen articles are read at once (Ledger::sentPairsOf), not asked pair
    // by pair, so a million accounts cost one pass over the record; `progress` may stop the
    // read as well as the walk. Throws Ledger::LedgerError when the ledger cannot be read.
    static SendPlan fromLedger(const QList<Harbek::WebSubmit::WebUserParam> &users,
        const QList<Harbek::WebSubmit::WebDataParam> &articles, bool full, int a1, int a2, bool allowRepeat,
        const Progress &progress = {});
};
