#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Harbek::ConfigFrm {

// The multi-line text input: a title, a label above the text, and OK / Cancel. OK closes
// with Yes and leaves the text in `resultText`.
class FrmInputStr_More final : public QDialog
{
    Q_OBJECT
public:
    FrmInputStr_More(const QString &title, const QString &label, const QString &text, QWidget *parent = nullptr);

    // The accepted text; read it only after the dialog answered Yes. When the operator
    // changed nothing it is the given text exactly (line endings included).
    QString resultText;

    QLabel *label1 = nullptr;
    QPlainTextEdit *textBox1 = nullptr;
    QPushButton *button_Ok = nullptr;
    QPushButton *button_Cancel = nullptr;

private slots:
    void button_Ok_Click();

private:
    QString m_text;
    QString m_shownText; // m_text as the text view holds it
};

} // namespace Harbek::ConfigFrm
