#pragma once

#include "state/GlobalConfig.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The group manager: lists the groups of one kind, adds a group, renames a group. Groups are
// never deleted and never change kind. The caller refills its own group lists afterwards.
class FormGroup final : public QDialog
{
    Q_OBJECT
public:
    explicit FormGroup(GlobalConfig::gtype _gtype, QWidget *parent = nullptr);

    QTableView *listView1 = nullptr; // columns groupid, gname
    QLabel *label1 = nullptr;
    QLineEdit *textBox1 = nullptr;
    QPushButton *button1 = nullptr; // add
    QPushButton *button2 = nullptr; // save the name

    // The ids of the groups added while the dialog was open, in order.
    const QStringList &addedGroupIds() const { return m_added; }
    // Announces the change to every page (GroupEvents) when a group was added or renamed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void FormGroup_Shown();
    void listView1_SelectedIndexChanged();
    void button1_Click();
    void button2_Click();

private:
    void InitializeComponent();
    int firstSelectedRow() const;

    GlobalConfig::gtype m_gtype;
    QStandardItemModel *m_rows = nullptr;
    bool m_shownOnce = false;
    bool m_changed = false;
    QStringList m_added;
};
