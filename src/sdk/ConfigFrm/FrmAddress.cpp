#include "sdk/ConfigFrm/FrmAddress.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

FrmAddress::FrmAddress(Kind kind, const QString &addressText, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
{
    const bool image = kind == Kind::Image;
    setWindowTitle(image ? QStringLiteral("插入图片") : QStringLiteral("插入链接"));

    auto *form = new QFormLayout;
    label1 = new QLabel(image ? QStringLiteral("图片地址：") : QStringLiteral("链接地址："), this);
    address = new QLineEdit(addressText, this);
    address->setPlaceholderText(QStringLiteral("https://"));
    address->setMinimumWidth(320);
    label1->setBuddy(address);
    form->addRow(label1, address);
    if (image) {
        label2 = new QLabel(QStringLiteral("替代文字："), this);
        altText = new QLineEdit(this);
        altText->setPlaceholderText(QStringLiteral("图片无法显示时的说明，可不填"));
        label2->setBuddy(altText);
        form->addRow(label2, altText);
    } else {
        label2 = new QLabel(QStringLiteral("地址留空并确定可去掉选中文字的链接。"), this);
        label2->setWordWrap(true);
        form->addRow(label2);
    }
    button_Ok = StockButtons::ok(QStringLiteral("确定"), this);
    button_Ok->setDefault(true);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Ok);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(button_Ok, &QPushButton::clicked, this, &FrmAddress::button_Ok_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedDialogFrame(this, QSize(420, image ? 140 : 130));
    centerOnScreen(this, parent);
}

void FrmAddress::button_Ok_Click()
{
    if (m_kind == Kind::Image && address->text().trimmed().isEmpty()) {
        Dialogs::warning(this, QStringLiteral("请输入图片地址。"));
        return;
    }
    done(DialogResult::Yes);
}

} // namespace Harbek::ConfigFrm
