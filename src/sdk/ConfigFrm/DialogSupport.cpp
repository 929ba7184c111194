#include "sdk/ConfigFrm/DialogSupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

namespace Harbek::ConfigFrm {

namespace {

constexpr Qt::WindowFlags kFrameFlags
    = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QSize neededSize(QDialog *dialog, QSize designSize)
{
    if (QLayout *layout = dialog->layout())
        layout->activate();
    QSize needed = dialog->minimumSizeHint();
    if (!needed.isValid())
        needed = QSize(0, 0);
    return designSize.expandedTo(needed);
}

} // namespace

void setFixedDialogFrame(QDialog *dialog, QSize designSize)
{
    dialog->setWindowFlags(kFrameFlags | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowIcon(QIcon());
    dialog->setFixedSize(neededSize(dialog, designSize));
}

void setSizableDialogFrame(QDialog *dialog, QSize designSize)
{
    dialog->setWindowFlags(kFrameFlags);
    dialog->setWindowIcon(QIcon());
    dialog->setSizeGripEnabled(true);
    dialog->resize(neededSize(dialog, designSize));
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
