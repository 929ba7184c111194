#pragma once

#include <QMessageBox>
#include <QSize>

class QDialog;
class QWidget;

namespace Harbek::ConfigFrm {

// What our modal dialogs close with: Yes when the operator's input was accepted, No when
// a dialog refuses to open; the close box (or Esc) leaves Cancel.
enum DialogResult : int { Cancel = 0, Yes = QMessageBox::Yes, No = QMessageBox::No };

// A fixed-size dialog: caption and close box only, no icon, no minimise or maximise box.
// `designSize` is the size the dialog was drawn at; it only ever grows to what its layout
// needs, so a larger font or screen scale never cuts a text off. A dialog that would not fit
// the screen so becomes sizable within the screen instead.
void setFixedDialogFrame(QDialog *dialog, QSize designSize);
// A resizable dialog that starts at `designSize` (or what its layout would like), never
// larger than the screen, and never shrinks below its layout's minimum.
void setSizableDialogFrame(QDialog *dialog, QSize designSize);
// The room a dialog has on the screen of `anchor` (or the primary screen), its window
// frame left out.
QSize availableForDialog(const QWidget *anchor);
// Centres a window on the screen of `anchor` (or the primary screen). Call once the final
// size is known; the toolkit then leaves the position alone.
void centerOnScreen(QWidget *window, const QWidget *anchor = nullptr);

} // namespace Harbek::ConfigFrm
