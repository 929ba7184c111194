#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The send settings dialog: edits GlobalConfig::config and, on save, writes the settings
// file. Spinners, radio buttons and check boxes reach the record only when saved; the head
// and tail texts enter it as soon as their input dialogs are accepted.
class FormConfig final : public QDialog
{
    Q_OBJECT
public:
    explicit FormConfig(QWidget *parent = nullptr);

    QGroupBox *groupBox1 = nullptr; // sending
    QLabel *label1 = nullptr;
    QSpinBox *a1 = nullptr;
    QLabel *label2 = nullptr;
    QLabel *label3 = nullptr;
    QSpinBox *a2 = nullptr;
    QLabel *label4 = nullptr;
    QLabel *label7 = nullptr;
    QRadioButton *A3_0 = nullptr;
    QRadioButton *A3_1 = nullptr;
    QCheckBox *allowRepeat = nullptr; // settings key allowRepeat
    QCheckBox *lanes = nullptr; // settings key lanes
    QCheckBox *includeUnhealthy = nullptr; // settings key includeUnhealthy (包括异常账号)

    QGroupBox *groupBox2 = nullptr; // rewriting
    QCheckBox *b1 = nullptr;
    QPushButton *button1 = nullptr; // the synonyms table
    QCheckBox *b2 = nullptr;
    QCheckBox *b3 = nullptr;
    QLabel *label5 = nullptr;
    QSpinBox *b3_1 = nullptr;
    QCheckBox *b4 = nullptr;
    QLabel *label6 = nullptr;
    QSpinBox *b4_1 = nullptr;
    QPushButton *button_blogHeadStr = nullptr;
    QPushButton *button_blogEndStr = nullptr;

    QPushButton *button_Save = nullptr;

private slots:
    void button1_Click();
    void button_blogHeadStr_Click();
    void button_blogEndStr_Click();
    void button_Save_Click();

private:
    void InitializeComponent();
    void loadControls();
};
