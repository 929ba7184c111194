#include "sdk/ConfigFrm/FrmImportFolder.h"

#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/StockButtons.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

FrmImportFolder::FrmImportFolder(
    const QString &title, const QString &textLabel, const QString &textHint, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImportFolder"));
    setWindowTitle(title);
    textBox_Folder = new QLineEdit(this);
    textBox_Folder->setObjectName(QStringLiteral("textBox_Folder"));
    textBox_Folder->setMinimumWidth(textBox_Folder->fontMetrics().averageCharWidth() * 40);
    button_Browse = new QPushButton(QStringLiteral("选择(&B)…"), this);
    button_Browse->setObjectName(QStringLiteral("button_Browse"));
    textBox_Text = new QLineEdit(this);
    textBox_Text->setObjectName(QStringLiteral("textBox_Text"));
    textBox_Text->setPlaceholderText(textHint);
    auto *folderLabel = new QLabel(QStringLiteral("文件夹(&F)："), this);
    folderLabel->setBuddy(textBox_Folder);
    auto *textLabelWidget = new QLabel(textLabel, this);
    textLabelWidget->setBuddy(textBox_Text);
    button_Ok = StockButtons::ok(QStringLiteral("导入"), this);
    button_Ok->setObjectName(QStringLiteral("button_Ok"));
    button_Ok->setDefault(true);
    button_Cancel = StockButtons::no(QStringLiteral("取消"), this);
    button_Cancel->setObjectName(QStringLiteral("button_Cancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(folderLabel, 0, 0);
    fields->addWidget(textBox_Folder, 0, 1);
    fields->addWidget(button_Browse, 0, 2);
    fields->addWidget(textLabelWidget, 1, 0);
    fields->addWidget(textBox_Text, 1, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_Ok);
    buttons->addWidget(button_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(button_Browse, &QPushButton::clicked, this, [this] {
        const QString chosen = Dialogs::getExistingDirectory(this, windowTitle());
        if (!chosen.isEmpty())
            textBox_Folder->setText(QDir::toNativeSeparators(chosen));
    });
    connect(textBox_Folder, &QLineEdit::textChanged, this, &FrmImportFolder::refresh);
    connect(button_Ok, &QPushButton::clicked, this, [this] {
        if (button_Ok->isEnabled())
            done(DialogResult::Yes);
    });
    connect(button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
    setSizableDialogFrame(this, QSize(460, 130));
    centerOnScreen(this, parent);
}

QString FrmImportFolder::folder() const
{
    const QString typed = textBox_Folder->text().trimmed();
    return typed.isEmpty() ? QString()
                           : QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(typed)).absoluteFilePath());
}

QString FrmImportFolder::text() const
{
    return textBox_Text->text().trimmed();
}

void FrmImportFolder::refresh()
{
    // 导入 only for a folder that is there: the import lists it at once.
    const QString path = folder();
    button_Ok->setEnabled(!path.isEmpty() && QFileInfo(path).isDir());
}

} // namespace Harbek::ConfigFrm
