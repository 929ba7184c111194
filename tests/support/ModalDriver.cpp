/*
 * Ends modal dialogs that would otherwise keep a test waiting in their event loop, by rejecting or
 * closing them.
 */
#include "support/ModalDriver.h"

namespace ModalDriver {

void closeAfterFailure(QWidget *dialog)
{
    if (auto *d = qobject_cast<QDialog *>(dialog); d && d->isVisible())
        d->done(QDialog::Rejected);
    else if (dialog->isVisible())
        dialog->close();
}

} // namespace ModalDriver

int execWithTimeout(QDialog &dialog, int timeoutMs)
{
    bool timedOut = false;
    QPointer<QDialog> guard(&dialog);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The check on guard and visibility keeps a late timeout from failing a dialog that has
    // already closed.
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&] {
        if (guard && guard->isVisible()) {
            timedOut = true;
            guard->done(QDialog::Rejected);
        }
    });
    watchdog.start(timeoutMs);
    const int result = dialog.exec();
    watchdog.stop();
    if (timedOut)
        QTest::qFail("the dialog did not close by itself", __FILE__, __LINE__);
    return result;
}
