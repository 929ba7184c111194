#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sending/SendPlan.h"
#include "sending/UnhealthyAccounts.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// Before a send job starts: what it will do. The schedule and its waits, the posts per site
// type, the accounts and articles chosen, the pairs it will skip as sent before (with the
// choice to send them again), the accounts left out for what their last check found, the sum
// of the waits. The job starts only from 开始 (Yes);
// allowRepeat() is then the choice the job is to follow.
class FormSendPlan final : public QDialog
{
    Q_OBJECT
public:
    FormSendPlan(QList<Harbek::WebSubmit::WebUserParam> users, QList<Harbek::WebSubmit::WebDataParam> articles,
        QWidget *parent = nullptr);

    bool allowRepeat() const;
    const SendPlan &plan() const { return m_plan; }

    QLabel *label_Schedule = nullptr;
    QLabel *label_Summary = nullptr; // posts, skipped, the waits
    QLabel *label_Interrupted = nullptr; // earlier jobs cut off with posts whose fate is open
    QTableWidget *table_Types = nullptr; // site type, posts
    QListWidget *list_Users = nullptr;
    QListWidget *list_Articles = nullptr;
    QCheckBox *checkBox_AllowRepeat = nullptr;
    QPushButton *button_Start = nullptr;
    QPushButton *button_Cancel = nullptr;

private:
    void replan();

    QList<Harbek::WebSubmit::WebUserParam> m_users;
    QList<Harbek::WebSubmit::WebDataParam> m_articles;
    SendPlan m_plan;
    QList<UnhealthyAccounts::LeftOut> m_leftOut; // the accounts the job will leave out, and why
};
