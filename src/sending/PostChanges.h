#pragma once

#include <QObject>
#include <QSet>

// The posts the send job has moved since a view last looked, so that a view over the ledger
// reads again only those rows. The job's thread adds; `pending` is emitted only by the first
// change after a take(), so however fast the posts go, one queued event waits at a time and
// the view takes the whole batch at its own pace (on its own thread).
class PostChanges final : public QObject
{
    Q_OBJECT
public:
    struct Batch
    {
        QSet<qint64> jobs; // jobs whose state or posts changed
        QSet<qint64> posts;
        bool isEmpty() const { return jobs.isEmpty() && posts.isEmpty(); }
    };

    static PostChanges *instance();

    // A view that takes the batches says so while it lives; with none (the command line),
    // nothing is collected.
    static void watch();
    static void unwatch();

    // Thread-safe.
    static void post(qint64 jobId, qint64 postId);
    static void job(qint64 jobId);
    // The changes since the last take, and a clean slate.
    static Batch take();

signals:
    void pending();

private:
    PostChanges() = default;
};
