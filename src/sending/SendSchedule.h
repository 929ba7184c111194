#pragma once

#include <QtGlobal>

#include <functional>

// The order of a send job: which account publishes which article, and the waits between
// posts. The job walks it to send, the command line's plan walks it to print, so the two
// can never disagree. Accounts and articles are named by their place in the job's lists.
//
// Rotating (full == false): the article at place k goes to the account at place k mod n,
// each post followed by a RotatingWait. Full: every account publishes every article in
// order, each post followed by a PostWait, each account's last one also by an AccountWait.
namespace SendSchedule {

struct Step
{
    enum Kind { Post, PostWait, AccountWait, RotatingWait };
    Kind kind = Post;
    qsizetype user = 0; // for Post
    qsizetype article = 0; // for Post
};

// The number of posts of a job.
qsizetype postCount(qsizetype users, qsizetype articles, bool full);

// Hands every step to `onStep` in order; an exception from `onStep` ends the walk.
void walk(qsizetype users, qsizetype articles, bool full, const std::function<void(const Step &)> &onStep);

} // namespace SendSchedule
