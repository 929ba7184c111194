/*
 * Turns the numbers of accounts and articles into a stream of steps, handed one at a time to a
 * callback. It neither waits nor sends; what a step means is up to the caller.
 */
#include "sending/SendSchedule.h"

namespace SendSchedule {

qsizetype postCount(qsizetype users, qsizetype articles, bool full)
{
    if (users <= 0 || articles <= 0)
        return 0;
    return full ? users * articles : articles;
}

void walk(qsizetype users, qsizetype articles, bool full, const std::function<void(const Step &)> &onStep)
{
    if (users <= 0)
        return;
    if (full) {
        for (qsizetype user = 0; user < users; ++user) {
            for (qsizetype article = 0; article < articles; ++article) {
                onStep({ Step::Post, user, article });
                onStep({ Step::PostWait, 0, 0 });
            }
            onStep({ Step::AccountWait, 0, 0 });
        }
        return;
    }
    qsizetype position = 0;
    for (qsizetype article = 0; article < articles; ++article) {
        // Wraps to the first account: 2 accounts and 3 articles give places 0, 1, 0.
        if (position >= users)
            position = 0;
        onStep({ Step::Post, position, article });
        onStep({ Step::RotatingWait, 0, 0 });
        ++position;
    }
}

} // namespace SendSchedule
