#include "sdk/ConfigFrm/BusyWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <thread>

namespace Harbek::ConfigFrm {

void runBusy(QWidget *page, const std::function<void()> &work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QPointer<QWidget> guarded(page);
    const bool wasEnabled = page && page->isEnabled();
    if (page)
        page->setEnabled(false);
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The database connections the work opened are this thread's own and close with it,
        // before join() below returns.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input to the disabled page is refused; the window repaints and the log pane runs on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (guarded && wasEnabled)
        guarded->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Harbek::ConfigFrm
