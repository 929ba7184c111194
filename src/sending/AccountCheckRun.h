#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/auth/CacheWebUser.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// One account to check: who it is, not its password (that is opened only for the check).
struct CheckTarget
{
    qint64 userid = 0;
    QString username;
    QString webtype;
};

// What the check of one account found, and when.
struct CheckOutcome
{
    CheckTarget target;
    Harbek::WebSubmit::AccountHealth health;
    QDateTime checked; // UTC
};

// Checks many accounts in the background: the site types side by side, each with at most
// `perSiteType` checks under way at once (a service sees no more than that from us), every
// account once. Results are written to the accounts table in batches (HealthRows) on a
// writer thread of the run's own, and the login cache the checks renew is written with each
// batch rather than after every login. A stop aborts the checks under way (their HTTP
// transfers included) and ends the run once what had arrived is written; accounts not
// reached keep the health they had.
class AccountCheckRun final
{
public:
    // How one account is checked. The default opens the account's password from the
    // database just for the call and runs its routine's Check.
    using CheckFn = std::function<Harbek::WebSubmit::AccountHealth(const CheckTarget &)>;
    // Called on the writer thread with each batch once it is written, results in the order
    // they came. Must not block for long: the next batch waits for it.
    using BatchFn = std::function<void(const QList<CheckOutcome> &)>;

    struct Options
    {
        int perSiteType = 4; // settings key checkConcurrency; below 1 counts as 1
        int batchSize = 50;
        std::chrono::milliseconds batchInterval { 250 }; // a batch leaves at the latest after this
        CheckFn check; // empty: routineCheck()
    };

    // Starts at once. `onBatch` may be empty.
    AccountCheckRun(QList<CheckTarget> targets, Options options, BatchFn onBatch);
    ~AccountCheckRun(); // stops and waits
    AccountCheckRun(const AccountCheckRun &) = delete;
    AccountCheckRun &operator=(const AccountCheckRun &) = delete;

    void requestStop();
    bool stopRequested() const { return m_stop.stop_requested(); }
    // Waits until every result is written (or the run was stopped and has wound down).
    void wait();
    bool waitFor(std::chrono::milliseconds timeout);
    bool isFinished() const;

    int total() const { return m_total; }
    int done() const; // results delivered so far
    // The most checks that were under way at once for a site type.
    int peakConcurrency(const QString &webtype) const;
    // Why results could not be written, when they could not (the run goes on; the results
    // still reach onBatch, and the log says so).
    QString writeError() const;

    static CheckFn routineCheck();

private:
    struct SiteQueue
    {
        std::deque<CheckTarget> waiting;
        int active = 0;
        int peak = 0;
    };

    Options m_options;
    BatchFn m_onBatch;
    int m_total = 0;
    std::stop_source m_stop;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the writer: results waiting, or the workers are done
    std::condition_variable m_finishedCv;
    QHash<QString, SiteQueue> m_queues;
    QList<CheckOutcome> m_pending;
    int m_done = 0;
    int m_workersLeft = 0;
    bool m_finished = false;
    QString m_writeError;
    // The login cache's writes wait for the batches for as long as the run lasts.
    std::optional<Harbek::WebSubmit::CacheWebUser::WriteBatch> m_cacheBatch;

    std::vector<std::jthread> m_workers;
    std::jthread m_writer;

    void work(const QString &webtype);
    void write();
};
