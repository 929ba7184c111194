#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

// The handle of a send job's thread: a std::jthread plus a flag that says whether its body
// has returned, since a thread handle alone cannot tell a finished job from a running one.
class JobThread final
{
public:
    explicit JobThread(std::function<void(std::stop_token)> body);
    ~JobThread(); // asks the job to stop and waits for it

    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    bool isRunning() const { return !m_finished->load(); }
    void requestStop() { m_thread.request_stop(); }
    void join();
    std::stop_token stopToken() const { return m_thread.get_stop_token(); }

private:
    std::shared_ptr<std::atomic_bool> m_finished = std::make_shared<std::atomic_bool>(false);
    std::jthread m_thread;
};
