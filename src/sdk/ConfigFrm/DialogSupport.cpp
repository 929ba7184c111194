#include "sdk/ConfigFrm/DialogSupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace Harbek::ConfigFrm {

namespace {

constexpr Qt::WindowFlags kFrameFlags
    = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// What a window manager's frame takes around a dialog at most.
constexpr int kFrameAllowance = 32;

QSize validOrZero(QSize size)
{
    return size.isValid() ? size : QSize(0, 0);
}

QSize neededSize(QDialog *dialog, QSize designSize, bool wholeHint)
{
    if (QLayout *layout = dialog->layout())
        layout->activate();
    QSize needed = validOrZero(dialog->minimumSizeHint());
    if (wholeHint)
        needed = needed.expandedTo(validOrZero(dialog->sizeHint()));
    return designSize.expandedTo(needed);
}

} // namespace

QSize availableForDialog(const QWidget *anchor)
{
    QScreen *screen = anchor ? anchor->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size() - QSize(0, kFrameAllowance);
}

void setFixedDialogFrame(QDialog *dialog, QSize designSize)
{
    const QSize needed = neededSize(dialog, designSize, false);
    const QSize room = availableForDialog(dialog->parentWidget());
    if (needed.width() > room.width() || needed.height() > room.height()) {
        // Larger than the screen: sizable instead, within the screen, so that every part of
        // it can be reached (its layout shrinks or its scroll area scrolls).
        setSizableDialogFrame(dialog, designSize);
        return;
    }
    dialog->setWindowFlags(kFrameFlags | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowIcon(QIcon());
    dialog->setFixedSize(needed);
}

void setSizableDialogFrame(QDialog *dialog, QSize designSize)
{
    dialog->setWindowFlags(kFrameFlags);
    dialog->setWindowIcon(QIcon());
    dialog->setSizeGripEnabled(true);
    // Opens showing all of its content where the screen allows; never larger than the screen.
    dialog->resize(neededSize(dialog, designSize, true).boundedTo(availableForDialog(dialog->parentWidget())));
}

void centerOnScreen(QWidget *window, const QWidget *anchor)
{
    QScreen *screen = anchor ? anchor->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace Harbek::ConfigFrm
