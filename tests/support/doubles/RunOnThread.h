#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

namespace Doubles {

// Runs `work` on a thread of its own, as the send job runs a post, with that thread's stop
// token installed for the HTTP layer. The thread's HTTP handles (and its kept-alive
// connections) end with it, so a double never waits on an idle connection when it stops.
class WorkerRun final
{
public:
    explicit WorkerRun(std::function<void()> work);
    ~WorkerRun(); // stops and waits

    void requestStop() { m_thread.request_stop(); }
    // True when the work ended within `timeout`.
    bool waitFinished(std::chrono::milliseconds timeout);
    // Waits for the work and raises what it raised.
    void result();

private:
    std::promise<void> m_done;
    std::future<void> m_finished;
    std::jthread m_thread;
};

// Runs `work` on a fresh thread and waits for it (the way a routine is called in a job);
// what `work` raises is raised here.
void runOnThread(const std::function<void()> &work);

} // namespace Doubles
