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

    // Refills the group choice from `Group`, with the manage-groups entry last.
    void LoadGroup();
    // Chooses the group of `id`; none when the choice holds no such group.
    void chooseGroup(const QString &id);

private slots:
    void button1_Click();
    void comboBox1_SelectedIndexChanged(int index);

private:
    void InitializeComponent();

    // The group chosen before the manage-groups entry, so a visit to the group manager
    // loses no choice.
    QString m_lastGroupId;
};
