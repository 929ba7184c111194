/*
 * Runs a callable on its own std::jthread and hands its end, normal or by exception, through a
 * promise to whoever waits on the future.
 */
#include "support/doubles/RunOnThread.h"

#include "sdk/Helper/Cancellation.h"

namespace Doubles {

// The thread is the last member, so the promise and the future exist before it starts.
WorkerRun::WorkerRun(std::function<void()> work)
    : m_finished(m_done.get_future())
    , m_thread([this, work = std::move(work)](std::stop_token token) {
        try {
            Harbek::Helper::Cancellation::Scope scope(token);
            work();
            m_done.set_value();
        } catch (...) {
            m_done.set_exception(std::current_exception());
        }
    })
{ }

WorkerRun::~WorkerRun()
{
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool WorkerRun::waitFinished(std::chrono::milliseconds timeout)
{
    return m_finished.wait_for(timeout) == std::future_status::ready;
}

void WorkerRun::result()
{
    // get() empties the future, so result() works once per run and waitFinished() must not follow
    // it.
    m_finished.get();
}

void runOnThread(const std::function<void()> &work)
{
    WorkerRun run(work);
    run.result();
}

} // namespace Doubles
