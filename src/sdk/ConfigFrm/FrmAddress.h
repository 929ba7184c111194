#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Harbek::ConfigFrm {

// The small prompt of the HTML editor for a link or an image: the address and, for an
// image, its alternative text. OK closes with Yes.
class FrmAddress final : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Link, Image };

    FrmAddress(Kind kind, const QString &address, QWidget *parent = nullptr);

    QLabel *label1 = nullptr;
    QLineEdit *address = nullptr;
    QLabel *label2 = nullptr;
    QLineEdit *altText = nullptr; // images only; null for a link
    QPushButton *button_Ok = nullptr;
    QPushButton *button_Cancel = nullptr;

private slots:
    void button_Ok_Click();

private:
    Kind m_kind;
};

} // namespace Harbek::ConfigFrm
