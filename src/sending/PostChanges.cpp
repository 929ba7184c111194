#include "sending/PostChanges.h"

#include <mutex>

namespace {

std::mutex g_mutex;
PostChanges::Batch g_batch;

} // namespace

PostChanges *PostChanges::instance()
{
    static PostChanges *changes = new PostChanges; // lives until exit; the job may report late
    return changes;
}

void PostChanges::post(qint64 jobId, qint64 postId)
{
    bool first = false;
    {
        const std::lock_guard lock(g_mutex);
        first = g_batch.isEmpty();
        g_batch.jobs.insert(jobId);
        g_batch.posts.insert(postId);
    }
    if (first)
        emit instance()->pending();
}

void PostChanges::job(qint64 jobId)
{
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
