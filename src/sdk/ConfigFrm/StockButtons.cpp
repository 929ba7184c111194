#include "sdk/ConfigFrm/StockButtons.h"

#include <QPushButton>
#include <QStyle>

namespace Harbek::ConfigFrm {

QPushButton *StockButtons::ok(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogOkButton), text, parent);
    button->setMinimumWidth(88);
    return button;
}

QPushButton *StockButtons::no(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogCancelButton), text, parent);
    button->setMinimumWidth(88);
    return button;
}

} // namespace Harbek::ConfigFrm
