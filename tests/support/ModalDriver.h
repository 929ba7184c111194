#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives our own modal dialogs from a test. Queue the action first, then run what opens the
// dialog: once the dialog of type T is the active modal window the action runs inside its
// event loop (typically filling controls and clicking a button). Nothing sleeps: the wait is a
// QTRY loop on the active modal window.
//
//     whenModalShown<FrmInputStr_More>([](FrmInputStr_More *d) {
//         d->textBox1->setPlainText("...");
//         d->button_Ok->click();
//     });
//     form.button_blogHeadStr->click();
//
// When the action fails a check while the dialog is still open, the dialog is closed so that
// the failing test ends instead of hanging in its event loop.
namespace ModalDriver {

constexpr int kTimeoutMs = 10000;

// The active modal window as a T, once it is one; null when none appears in time.
template<typename T> T *waitForModal(int timeoutMs = kTimeoutMs)
{
    T *found = nullptr;
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT((found = qobject_cast<T *>(QApplication::activeModalWidget())) != nullptr, timeoutMs);
    }();
    if (found) {
        // Let the dialog finish showing (its queued first-show work runs before the action).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return found;
}

// Closes the modal dialog if it is still open after a failed check.
void closeAfterFailure(QWidget *dialog);

} // namespace ModalDriver

template<typename T> void whenModalShown(std::function<void(T *)> action, int timeoutMs = ModalDriver::kTimeoutMs)
{
    QTimer::singleShot(0, qApp, [action = std::move(action), timeoutMs] {
        T *dialog = ModalDriver::waitForModal<T>(timeoutMs);
        if (!dialog)
            return;
        QPointer<QWidget> guard(dialog);
        action(dialog);
        if (guard && QTest::currentTestFailed())
            ModalDriver::closeAfterFailure(guard);
    });
}

// Runs `dialog` modally and returns its result; a dialog still open after `timeoutMs` fails
// the test and is closed, so a dialog that never closes cannot hang the suite.
int execWithTimeout(QDialog &dialog, int timeoutMs = ModalDriver::kTimeoutMs);
