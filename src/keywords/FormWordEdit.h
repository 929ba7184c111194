#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

// The keyword editor: anchor text, link and group of one keyword. Yes means saved; the
// caller then reads `word`, `url` and `groupid`. Closing the window cancels.
// exec() returns Harbek::ConfigFrm::Yes when saved.
class FormWordEdit final : public QDialog
{
    Q_OBJECT
public:
    // Group id -> id label, in the order the groups were listed.
    using GroupMap = QList<QPair<QString, QString>>;

    static const QString &LinkPreset();

    explicit FormWordEdit(GroupMap Group, QWidget *parent = nullptr);
    FormWordEdit(
        const QString &word, const QString &url, const QString &groupid, GroupMap Group, QWidget *parent = nullptr);

    QString word;
    QString url;
    QString groupid;
    GroupMap Group;

    QLineEdit *textBox1 = nullptr; // anchor text
    QLineEdit *textBox2 = nullptr; // link
    QComboBox *comboBox1 = nullptr; // group
    QPushButton *button1 = nullptr; // confirm

    void LoadGroup();

private slots:
    void button1_Click();

private:
    void InitializeComponent();
};
