#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace Harbek::ConfigFrm {

// The confirm and cancel buttons of the stock dialogs, the style's OK / cancel image
// before the caption (the SDK carries no images of its own).
struct StockButtons final
{
    static QPushButton *ok(const QString &text, QWidget *parent);
    static QPushButton *no(const QString &text, QWidget *parent);
};

} // namespace Harbek::ConfigFrm
