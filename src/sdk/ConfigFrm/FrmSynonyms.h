#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Harbek::ConfigFrm {

// The word-replacement table as text (one group of interchangeable words a line, separated
// by commas), from `synonyms.txt` in the data folder, written from the built-in list first
// when it does not exist yet. Saving writes the text back and closes with Yes.
class FrmSynonyms final : public QDialog
{
    Q_OBJECT
public:
    explicit FrmSynonyms(QWidget *parent = nullptr);

    QLabel *label1 = nullptr;
    QPlainTextEdit *textBox1 = nullptr;
    QPushButton *button_Save = nullptr;
    QPushButton *button_Cancel = nullptr;

private slots:
    void button_Save_Click();

private:
    QString m_text;
    QString m_shownText;
};

} // namespace Harbek::ConfigFrm
