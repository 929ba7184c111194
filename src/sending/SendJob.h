#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

class SendJobController;

// What a send job is asked to do: a new job over picked accounts and articles, or more work
// on a job the ledger holds (resume it, or retry its failed posts).
struct SendJobRequest
{
    enum class Kind { New, Resume, Retry, Due };
    Kind kind = Kind::New;

    // New: the accounts (only their ids, names and site types are kept; each password is read
    // from the database just before that account's post) and the articles as picked.
    QList<Harbek::WebSubmit::WebUserParam> users;
    QList<Harbek::WebSubmit::WebDataParam> articles;
    // New: send pairs that an earlier job has sent already (else they are planned skipped).
    bool allowRepeat = false;
    // New: also go through accounts whose last check found them unusable (UnhealthyAccounts);
    // else they are left out before the schedule is drawn.
    bool includeUnhealthy = false;
    QString origin = QStringLiteral("window"); // or "cli"
    // One lane per site type, side by side (settings key lanes); off: one sequence.
    bool lanes = false;

    // Resume / Retry: the job.
    qint64 jobId = 0;
    // Retry: also send again the posts still unknown after settling (the operator checked them).
    bool includeUnknown = false;

    // Due: the posts of the job (a campaign's) that are due now, in the order to send them;
    // posts of it left sending or unknown are settled first. Nothing waits between posts (the
    // due times are the pace), and the job is finished again at the end, stop or not, so that
    // only the campaign's runner sends the rest.
    QList<qint64> postIds;
    // Due: a site type asked us to slow down. Its other posts of this run are left planned for
    // the caller to move on by `delay` (the rest go on at once); called on a sending thread.
    std::function<void(const QString &webType, std::chrono::seconds delay)> rateLimited;

    std::uint64_t seed = 0;
    QString dataFolder; // where the synonym table lives

    // New: called on the job's thread with the job's id as soon as the job and its plan are
    // in the ledger, before anything is sent (the command line prints it there, so a job
    // killed later can still be resumed by its id).
    std::function<void(qint64 jobId)> jobWritten;
};

// How a job run ended.
struct SendJobResult
{
    qint64 jobId = 0; // 0 when no job could be written
    bool started = false; // the job's plan is in the ledger
    bool stopped = false; // a stop ended it
    bool ledgerFailed = false; // a record could not be written: the job stopped there
    QString error; // why it could not start, or the ledger failure
    int sent = 0, failed = 0, unknown = 0, skipped = 0, planned = 0; // the job's posts at its end
    int leftOutUnhealthy = 0; // accounts left out for their last check (SendJobRequest::includeUnhealthy)

    // Every post of the job is sent or skipped.
    bool complete() const { return started && !stopped && !ledgerFailed && failed + unknown + planned == 0; }
};

namespace SendJob {

// At most this many lanes run at once; more site types than that share lanes.
constexpr int MaxLanes = 16;

// Runs the job on the calling thread until it ends or `stop` is requested (with lanes, the
// lanes' threads are started and joined inside; a stop ends every one of them). Writes the job and
// its plan to the ledger before anything is sent, settles posts whose fate is open through the
// routines' Find, and moves each post through its states as it goes (see storage/Ledger.h).
// The job holds on `controller`'s pause and reports its waits, pause and counts to its status
// (the controller that runs it; nothing else sees them). `controller` outlives the call.
SendJobResult run(const std::stop_token &stop, const SendJobRequest &request, SendJobController &controller);

// One line for each job that was cut off (interrupted or stopped) with posts whose fate is
// open: "任务 N 中断，有 K 篇结果不明：postloom resume N". A new job settles those pairs
// before it sends them again; these lines tell the operator. Throws Ledger::LedgerError.
QStringList interruptedNotices();

// The start of an HTML body as a post row keeps it for Find: the letters and digits a reader
// sees at the start of the body as the routine of `webType` sends it (FindSupport::sentStart),
// at most `length` of them.
QString bodyStart(const QString &webType, const QString &html, int length = 80);

} // namespace SendJob
