#pragma once

#include <functional>

class QWidget;

namespace Harbek::ConfigFrm {

// Runs `work` on a thread of its own while the window goes on painting: a busy cursor is
// shown and `page` is disabled until the work ends, so nothing on it can start meanwhile.
// Returns when the work has ended; a failure of the work is thrown on here, on the calling
// thread. The work must not touch widgets; it gets database connections of its own, closed
// when it ends.
void runBusy(QWidget *page, const std::function<void()> &work);

} // namespace Harbek::ConfigFrm
