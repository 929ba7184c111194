/*
 * Shows a modal-style notice with a read-only address field, a copy button and a cancel button.
 * The address is not known at construction, so the field starts with a placeholder and the copy
 * button disabled; setUrl() fills both in later. Copying takes the text from the field, not from
 * the stored QUrl.
 */
#include "accounts/FormAuthorizeWait.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/StockButtons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FormAuthorizeWait::FormAuthorizeWait(const QString &serviceName, const QString &loginName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAuthorizeWait"));
    setWindowTitle(QStringLiteral("等待授权"));

    label1 = new QLabel(QStringLiteral("正在等待浏览器中的授权：%1 账号“%2”。\n"
                                       "请在打开的浏览器页面中登录 %1 并同意授权，完成后此窗口会自动关闭。")
                            .arg(serviceName, loginName),
        this);
    label1->setWordWrap(true);
    label2 = new QLabel(QStringLiteral("如果浏览器没有自动打开，请把下面的地址复制到浏览器中打开："), this);
    label2->setWordWrap(true);
    textUrl = new QLineEdit(this);
    textUrl->setObjectName(QStringLiteral("textUrl"));
    textUrl->setReadOnly(true);
    textUrl->setPlaceholderText(QStringLiteral("正在准备授权地址……"));
    button_Copy = new QPushButton(QStringLiteral("复制地址"), this);
    button_Copy->setObjectName(QStringLiteral("button_Copy"));
    // There is nothing to copy until setUrl() has run, which is the one place that enables this
    // button.
    button_Copy->setEnabled(false);
    button_Cancel = Harbek::ConfigFrm::StockButtons::no(QStringLiteral("取消授权"), this);
    button_Cancel->setObjectName(QStringLiteral("button_Cancel"));

    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(textUrl, 1);
    urlRow->addWidget(button_Copy);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addSpacing(6);
    layout->addWidget(label2);
    layout->addLayout(urlRow);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(button_Copy, &QPushButton::clicked, this, &FormAuthorizeWait::button_Copy_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    Harbek::ConfigFrm::setFixedDialogFrame(this, QSize(460, 170));
    Harbek::ConfigFrm::centerOnScreen(this, parent);
}

void FormAuthorizeWait::setUrl(const QUrl &url)
{
    m_url = url;
    // The fully encoded form is what gets copied: a space in the address appears as %20, so the
    // text pastes into a browser as one piece.
    textUrl->setText(url.toString(QUrl::FullyEncoded));
    // setText() leaves the cursor at the end, which would scroll a long address to its tail;
    // position 0 shows the scheme and host.
    textUrl->setCursorPosition(0);
    button_Copy->setEnabled(true);
}

void FormAuthorizeWait::button_Copy_Click()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(textUrl->text());
}
