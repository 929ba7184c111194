#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Harbek::ConfigFrm {

// The folder of an import with one line of text to go with it (the tags every imported
// article gets): the folder typed or picked with 选择…, the line as typed. 导入 closes with Yes
// once the folder is an existing one. Shown through Dialogs::getExistingDirectoryWithText,
// which the test hooks answer.
class FrmImportFolder final : public QDialog
{
    Q_OBJECT
public:
    // `textLabel` names the line, `textHint` shows in it while it is empty.
    FrmImportFolder(const QString &title, const QString &textLabel, const QString &textHint, QWidget *parent = nullptr);

    // The folder (cleaned, absolute) and the line (trimmed); read them after Yes.
    QString folder() const;
    QString text() const;

    QLineEdit *textBox_Folder = nullptr;
    QPushButton *button_Browse = nullptr;
    QLineEdit *textBox_Text = nullptr;
    QPushButton *button_Ok = nullptr;
    QPushButton *button_Cancel = nullptr;

private:
    void refresh();
};

} // namespace Harbek::ConfigFrm
