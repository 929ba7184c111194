#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Harbek::ConfigFrm {

// The captcha-service settings: the software id and its key (typed masked). Saving writes
// them to the operator's configuration in the data folder, the key sealed, puts them into
// Harbek::GlobalConfig::VerCode at once and closes with Yes.
class FrmVerCode final : public QDialog
{
    Q_OBJECT
public:
    explicit FrmVerCode(QWidget *parent = nullptr);

    QLabel *labelPurpose = nullptr; // what the settings are for
    QLabel *label1 = nullptr;
    QSpinBox *softId = nullptr;
    QLabel *label2 = nullptr;
    QLineEdit *softKey = nullptr;
    QLabel *label3 = nullptr;
    QPushButton *button_Save = nullptr;
    QPushButton *button_Cancel = nullptr;

private slots:
    void button_Save_Click();
};

} // namespace Harbek::ConfigFrm
