#pragma once

#include "sdk/Helper/Clock.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>

namespace TestSupport {

// The clock of one test: it reads as the system clock plus every wait made on it so far, and a
// wait returns at once, having moved it on by its length (a wait that the thread's stop ends
// moves it nowhere). It stands in for Helper::Clock for its lifetime.
//
// Declare it first in the test function, before the doubles and jobs that read it, so that it
// outlives them; and make it afresh for each test: time stamped by what reads the system clock
// directly (the ledger's sending mark) falls behind it by the waits made earlier on it.
class ManualClock final : public Harbek::Helper::Clock
{
public:
    ManualClock();
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    // How long the waits made on it so far came to.
    std::chrono::milliseconds waited() const { return std::chrono::milliseconds(m_waitedMs.load()); }

protected:
    QDateTime now() const override;
    bool wait(std::chrono::milliseconds length) override;

private:
    Harbek::Helper::Clock *m_replaced = nullptr;
    std::atomic<qint64> m_waitedMs { 0 };
};

} // namespace TestSupport
