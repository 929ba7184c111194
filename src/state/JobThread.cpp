/*
 * Runs a job's body on its own thread and raises a shared flag once it returns.
 */
#include "state/JobThread.h"

JobThread::JobThread(std::function<void(std::stop_token)> body)
    : m_thread([finished = m_finished, body = std::move(body)](std::stop_token token) {
        struct MarkFinished
        {
            std::atomic_bool &flag;
            ~MarkFinished() { flag.store(true); }
        } mark { *finished };
        body(std::move(token));
    })
{ }

JobThread::~JobThread()
{
    m_thread.request_stop();
    join();
}

void JobThread::join()
{
    // A thread cannot join itself, so a call from the job returns at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
