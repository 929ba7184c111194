/*
 * Merges changed job and post ids into one mutex-guarded batch of sets, where repeats collapse
 * until take() swaps in an empty one. The signal goes out after unlocking, so a directly connected
 * slot can call take(). Calls to watch() and unwatch() must pair up, as their count decides
 * whether anything is gathered.
 */
#include "sending/PostChanges.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_mutex;
PostChanges::Batch g_batch;
std::atomic_int g_watchers { 0 };

} // namespace

PostChanges *PostChanges::instance()
{
    static PostChanges *changes = new PostChanges; // lives until exit; the job may report late
    return changes;
}

void PostChanges::watch()
{
    ++g_watchers;
}

void PostChanges::unwatch()
{
    if (--g_watchers == 0) {
        const std::lock_guard lock(g_mutex);
        g_batch = Batch();
    }
}

void PostChanges::post(qint64 jobId, qint64 postId)
{
    if (g_watchers.load() == 0)
        return;
    bool first = false;
    {
        const std::lock_guard lock(g_mutex);
        // Tested before the inserts, which leave the batch non-empty.
        first = g_batch.isEmpty();
        g_batch.jobs.insert(jobId);
        g_batch.posts.insert(postId);
    }
    if (first)
        emit instance()->pending();
}

void PostChanges::job(qint64 jobId)
{
    if (g_watchers.load() == 0)
        return;
    bool first = false;
    {
        const std::lock_guard lock(g_mutex);
        first = g_batch.isEmpty();
        g_batch.jobs.insert(jobId);
    }
    if (first)
        emit instance()->pending();
}

PostChanges::Batch PostChanges::take()
{
    const std::lock_guard lock(g_mutex);
    return std::exchange(g_batch, Batch());
}
