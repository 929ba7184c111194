#pragma once

// Header only: tests/support links nothing of sending, the test executables that use this do.
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"

// The send job controller a test owns, installed in ThreadRun for its life as the window and
// the command line install theirs; when it goes, the job is stopped and joined and ThreadRun
// has no controller any more.
class InstalledJobs final
{
public:
    InstalledJobs() { ThreadRun::setController(&m_jobs); }
    ~InstalledJobs()
    {
        if (ThreadRun::controller() == &m_jobs)
            ThreadRun::setController(nullptr);
        m_jobs.stop();
    }
    InstalledJobs(const InstalledJobs &) = delete;
    InstalledJobs &operator=(const InstalledJobs &) = delete;

    SendJobController &operator*() { return m_jobs; }
    SendJobController *operator->() { return &m_jobs; }
    SendJobController *get() { return &m_jobs; }

private:
    SendJobController m_jobs;
};
