/*
 * Builds a prompt around a drop-down list that starts empty and is filled by the caller through
 * the public `comBox`. Settling the first selection and the final size therefore waits for
 * showEvent, not the constructor. The OK slot accepts only when an entry is selected, and copies
 * its text before closing.
 */
#include "sdk/ConfigFrm/FrmSelectComBox.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

FrmSelectComBox::FrmSelectComBox(const QString &title, const QString &label, const QString &value, QWidget *parent)
    : QDialog(parent)
    , m_value(value)
{
    setWindowTitle(title);

    label1 = new QLabel(label, this);
    label1->setWordWrap(true);
    comBox = new QComboBox(this);
    comBox->setEditable(false);
    comBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comBox->setMinimumContentsLength(16);
    label1->setBuddy(comBox);
    button_Ok = StockButtons::ok(QStringLiteral("确定"), this);
    button_Ok->setDefault(true);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Ok);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(comBox);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(button_Ok, &QPushButton::clicked, this, &FrmSelectComBox::button_Ok_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setSizableDialogFrame(this, QSize(360, 140));
    centerOnScreen(this, parent);
}

void FrmSelectComBox::showEvent(QShowEvent *event)
{
    // The caller fills the list between construction and showing, so the first pick and
    // the width the entries need are known only now.
    if (!m_value.isEmpty()) {
        // The match is on the whole text and gives -1 when there is none; the selection then stays
        // as it was.
        const int index = comBox->findText(m_value, Qt::MatchExactly);
        if (index >= 0)
            comBox->setCurrentIndex(index);
    }
    // With entries in the list the dialog opens with one selected; an empty list stays at -1,
    // which the OK slot turns down.
    if (comBox->currentIndex() < 0 && comBox->count() > 0)
        comBox->setCurrentIndex(0);
    // This only ever grows the dialog, side by side: 360x140 with a minimum hint of 420x120
    // becomes 420x140.
    resize(size().expandedTo(minimumSizeHint()));
    QDialog::showEvent(event);
}

void FrmSelectComBox::button_Ok_Click()
{
    if (comBox->currentIndex() < 0) {
        Dialogs::warning(this, QStringLiteral("请先在列表中选择一项。"));
        return;
    }
    resultData = comBox->currentText();
    done(DialogResult::Yes);
}

} // namespace Harbek::ConfigFrm
