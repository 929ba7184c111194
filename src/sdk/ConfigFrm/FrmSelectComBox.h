#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace Harbek::ConfigFrm {

// A choice from a list: the caller fills `comBox` after construction, the operator picks an
// entry, OK closes with Yes and the entry's text in `resultData`.
class FrmSelectComBox final : public QDialog
{
    Q_OBJECT
public:
    // `value`: the entry to pick first, when the list holds one with that text; empty text
    // (what callers pass) picks the first entry.
    FrmSelectComBox(const QString &title, const QString &label, const QString &value, QWidget *parent = nullptr);

    // The chosen entry's text; read it only after the dialog answered Yes.
    QString resultData;

    QLabel *label1 = nullptr;
    QComboBox *comBox = nullptr;
    QPushButton *button_Ok = nullptr;
    QPushButton *button_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void button_Ok_Click();

private:
    QString m_value;
};

} // namespace Harbek::ConfigFrm
