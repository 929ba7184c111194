#pragma once

#include <QDateTime>

#include <chrono>

namespace Harbek::Helper {

// The time the routines read and the waits they make, behind one seam. The program runs on
// the system clock. A test puts a clock of its own in place (setInstance), on which a wait
// returns at once and moves that clock on by its length, so that a routine's wait of seconds
// costs the test nothing and a test double that reads the same clock sees the time pass.
class Clock
{
public:
    virtual ~Clock();

    // Now, in UTC. Any thread.
    static QDateTime currentDateTimeUtc();
    // Waits `length` on the calling thread. The stop of the job the thread works for
    // (Cancellation) ends the wait at once. True when the whole length passed, false when
    // stopped (also when the stop came before the wait).
    static bool sleep(std::chrono::milliseconds length);

    // Puts `clock` in place of the one in use (nullptr: the system clock again) and returns
    // the one it replaced (nullptr for the system clock). The caller keeps `clock` alive until
    // it is replaced and no thread reads it any more.
    static Clock *setInstance(Clock *clock);

protected:
    virtual QDateTime now() const = 0;
    virtual bool wait(std::chrono::milliseconds length) = 0;
};

} // namespace Harbek::Helper
