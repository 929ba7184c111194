/*
 * Edits the software id and key of the captcha service, which live both in GlobalConfig for the
 * running program and in the data folder for the next start. The constructor fills the fields from
 * GlobalConfig. The save slot updates GlobalConfig first and the stored copy second, so the two
 * can differ when the write fails. Only a successful write closes the dialog with Yes.
 */
#include "sdk/ConfigFrm/FrmVerCode.h"

#include "sdk/Api/VerCodeStore.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"
#include "sdk/GlobalConfig.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace Harbek::ConfigFrm {

FrmVerCode::FrmVerCode(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("验证码服务设置"));

    // What the settings are for, since no site type needs them today.
    labelPurpose = new QLabel(
        QStringLiteral("验证码识别服务：当网站在登录或发文时要求输入图片验证码，发布程序把验证码交给这个服务识别。"
                       "软件编号和软件密钥由验证码服务商在其开发者后台提供。\n\n"
                       "目前支持的 15 种网站类型都通过官方接口发布，不会出现验证码，无需填写。"),
        this);
    labelPurpose->setObjectName(QStringLiteral("labelPurpose"));
    labelPurpose->setWordWrap(true);
    // A wrapped text asks for its height only at a given width: give it both, so the fixed
    // frame below holds all of it.
    labelPurpose->setMinimumWidth(400);
    labelPurpose->setMinimumHeight(labelPurpose->heightForWidth(400));
    label1 = new QLabel(QStringLiteral("软件编号："), this);
    softId = new QSpinBox(this);
    // This has to come before setValue below: a spin box clamps to its range, which ends at 99 by
    // default, so a stored id of 12345 would show as 99 and be saved that way.
    softId->setRange(0, std::numeric_limits<int>::max());
    softId->setSingleStep(1);
    softId->setMinimumWidth(160);
    label1->setBuddy(softId);
    label2 = new QLabel(QStringLiteral("软件密钥："), this);
    softKey = new QLineEdit(this);
    softKey->setEchoMode(QLineEdit::Password);
    softKey->setMinimumWidth(240);
    label2->setBuddy(softKey);
    label3 = new QLabel(QStringLiteral("密钥加密后保存在本机，只有当前用户能读取。"), this);
    label3->setWordWrap(true);
    button_Save = StockButtons::ok(QStringLiteral("保存"), this);
    button_Save->setDefault(true);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);

    auto *form = new QFormLayout;
    form->addRow(label1, softId);
    form->addRow(label2, softKey);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Save);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(labelPurpose);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addWidget(label3);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The fields show what the program is using now, which after a failed save may be newer than
    // what is stored.
    softId->setValue(GlobalConfig::VerCode.softId());
    softKey->setText(GlobalConfig::VerCode.softKey());

    connect(button_Save, &QPushButton::clicked, this, &FrmVerCode::button_Save_Click);
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedDialogFrame(this, QSize(420, 170));
    centerOnScreen(this, parent);
    softId->setFocus();
}

// Reads both fields once, so the running program and the stored settings get the same pair of
// values.
void FrmVerCode::button_Save_Click()
{
    const int id = softId->value();
    const QString key = softKey->text();
    // In effect for this run at once, like every other setting the operator changes.
    GlobalConfig::VerCode.setSoftId(id);
    GlobalConfig::VerCode.setSoftKey(key);
    QString error;
    // A failed write does not roll back the two setters above. The dialog stays open for another
    // try, and Cancel from there only closes it, with the new values still in force until the
    // program ends.
    if (!Api::VerCodeStore::save(GlobalConfig::DataFolder(), id, key, &error)) {
        Dialogs::warning(
            this, QStringLiteral("验证码服务设置已在本次运行中生效，但没能保存到文件，下次启动不会保留：\n") + error);
        return;
    }
    Dialogs::information(this, QStringLiteral("验证码服务设置已保存。"));
    done(DialogResult::Yes);
}

} // namespace Harbek::ConfigFrm
