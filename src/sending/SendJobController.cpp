#include "sending/SendJobController.h"

#include "sdk/Log/ReLog.h"
#include "sending/JobLock.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QMetaObject>

#include <random>

using Harbek::Log::ReLog;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

std::uint64_t randomSeed()
{
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
}

void logRefusal(const QString &refusal)
{
    ReLog::Put(refusal, SendLabel::JobRefused);
    ReLog::Flush(); // a failure line: in the day file at once
}

} // namespace

SendJobController::SendJobController(QObject *parent)
    : SendJobController(JobBody(), parent)
{ }

SendJobController::SendJobController(JobBody body, QObject *parent)
    : QObject(parent)
    , m_body(body ? std::move(body) : JobBody(&SendJob::run))
    , m_status([this] { notifyChanged(); })
{ }

SendJobController::~SendJobController()
{
    stop();
    m_thread.reset();
}

void SendJobController::notifyChanged()
{
    // From the job's threads, many times a second at most: one queued signal for a run of
    // changes, since a view reads the whole snapshot when it arrives. A call still queued
    // when the controller goes is dropped with it.
    if (m_changePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePending.store(false);
            emit statusChanged();
        },
        Qt::QueuedConnection);
}

void SendJobController::keepResult(SendJobResult result)
{
    const std::lock_guard guard(m_resultMutex);
    m_lastResult = std::move(result);
}

SendJobResult SendJobController::lastResult() const
{
    const std::lock_guard guard(m_resultMutex);
    return m_lastResult;
}

bool SendJobController::isRunning() const
{
    return m_running.load();
}

SendJobRequest SendJobController::newRequest(QList<WebUserParam> UserList, QList<WebDataParam> DataList)
{
    SendJobRequest request;
    request.kind = SendJobRequest::Kind::New;
    // The job keeps who and what, never a password: each is read just before its post.
    for (WebUserParam &user : UserList)
        user.UserPass.clear();
    request.users = std::move(UserList);
    request.articles = std::move(DataList);
    request.allowRepeat = GlobalConfig::config.allowRepeat();
    request.lanes = GlobalConfig::config.lanes();
    request.includeUnhealthy = GlobalConfig::config.includeUnhealthy();
    request.seed = randomSeed();
    request.dataFolder = GlobalConfig::dataFolder();
    return request;
}

SendJobRequest SendJobController::resumeRequest(qint64 jobId)
{
    SendJobRequest request;
    request.kind = SendJobRequest::Kind::Resume;
    request.jobId = jobId;
    request.lanes = GlobalConfig::config.lanes();
    request.seed = randomSeed();
    request.dataFolder = GlobalConfig::dataFolder();
    return request;
}

SendJobRequest SendJobController::retryRequest(qint64 jobId, bool includeUnknown)
{
    SendJobRequest request = resumeRequest(jobId);
    request.kind = SendJobRequest::Kind::Retry;
    request.includeUnknown = includeUnknown;
    return request;
}

bool SendJobController::start(SendJobRequest request, QString *refusal)
{
    stop(); // a job left running ends first, which frees its lock
    QString refused;
    std::shared_ptr<JobLock> lock = JobLock::acquire(request.dataFolder, &refused);
    if (!lock) {
        logRefusal(refused);
        if (refusal)
            *refusal = refused;
        return false;
    }
    startThread(std::move(request), std::move(lock));
    return true;
}

void SendJobController::launch(SendJobRequest request)
{
    stop(); // as for start
    startThread(std::move(request), nullptr);
}

// The job's thread, with the data folder's lock taken by the caller, or (null) taken by the
// thread itself before anything else.
void SendJobController::startThread(SendJobRequest request, std::shared_ptr<JobLock> lock)
{
    m_thread.reset(); // the last job's thread has ended (stop() joined it)
    ++m_started;
    m_running.store(true);
    m_thread = std::make_unique<JobThread>(
        [this, request = std::move(request), lock = std::move(lock)](std::stop_token stop) mutable {
            // Whichever way the body ends, the owner hears of it on its thread, and by then
            // the job's result is kept and isRunning() says false.
            struct Ended
            {
                SendJobController *controller;
                ~Ended()
                {
                    controller->m_running.store(false);
                    QMetaObject::invokeMethod(
                        controller, [c = controller] { emit c->jobEnded(); }, Qt::QueuedConnection);
                }
            } ended { this };
            if (!lock) {
                QString refused;
                lock = JobLock::acquire(request.dataFolder, &refused);
                if (!lock) {
                    logRefusal(refused);
                    SendJobResult result;
                    result.jobId = request.kind == SendJobRequest::Kind::New ? 0 : request.jobId;
                    result.error = refused;
                    keepResult(std::move(result));
                    return;
                }
            }
            // With the data folder's lock held no other process runs a job here: one left
            // running was cut off, and its posts in flight are this job's to settle.
            try {
                Ledger::interruptRunning();
            } catch (const std::exception &) {
                // The job's own first write reports a ledger that cannot be written.
            }
            keepResult(m_body(stop, request, *this));
            lock.reset(); // the next job may start as soon as this one has ended
        });
}

void SendJobController::stop()
{
    try {
        if (!m_thread || !isRunning())
            return;
        m_thread->requestStop();
        m_thread->join();
    } catch (...) {
        // Nothing to report: the job is gone either way.
    }
}

void SendJobController::wait()
{
    if (m_thread)
        m_thread->join();
}
