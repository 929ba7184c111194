#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sending/SendPlan.h"
#include "sending/UnhealthyAccounts.h"

#include <QDialog>

class AccountCheckBar;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// Before a send job starts: what it will do. The schedule and its waits, the posts per site
// type, the accounts and articles chosen, the pairs it will skip as sent before (with the
// choice to send them again), the posts a service will refuse for a reason known beforehand
// (counted apart, with the reason and the articles), the accounts left out for what their
// last check found (with the choice to include them, or to check them again right here), the
// sum of the waits. The job starts only from 开始 (Yes); allowRepeat() and
// includeUnhealthy() are then the choices the job is to follow.
class FormSendPlan final : public QDialog
{
    Q_OBJECT
public:
    FormSendPlan(QList<Harbek::WebSubmit::WebUserParam> users, QList<Harbek::WebSubmit::WebDataParam> articles,
        QWidget *parent = nullptr);

    bool allowRepeat() const;
    bool includeUnhealthy() const;
    const SendPlan &plan() const { return m_plan; }
    // The accounts the job will send through, in order.
    const QList<Harbek::WebSubmit::WebUserParam> &users() const { return m_users; }

    QLabel *label_Schedule = nullptr;
    QLabel *label_Summary = nullptr; // posts, skipped, the waits
    QLabel *label_Interrupted = nullptr; // earlier jobs cut off with posts whose fate is open
    QLabel *label_Refusals = nullptr; // posts their services will refuse, by site type and reason
    // The accounts left out for their last check, and what can be done about it here.
    QWidget *panel_LeftOut = nullptr;
    QLabel *label_LeftOut = nullptr;
    QCheckBox *checkBox_IncludeUnhealthy = nullptr; // 包括异常账号, for this job
    QPushButton *button_CheckLeftOut = nullptr; // 检查账号: the left-out accounts, again
    AccountCheckBar *checkBar = nullptr;
    QTableWidget *table_Types = nullptr; // site type, posts, posts that will be refused
    QListWidget *list_Users = nullptr;
    QListWidget *list_Articles = nullptr;
    QCheckBox *checkBox_AllowRepeat = nullptr;
    QPushButton *button_Start = nullptr;
    QPushButton *button_Cancel = nullptr;

private:
    // The accounts to send through from those chosen, by their stored health and the
    // include choice; the list of accounts follows.
    void leaveOut();
    void replan();
    void checkLeftOut();

    QList<Harbek::WebSubmit::WebUserParam> m_chosen; // as the page handed them over
    QList<Harbek::WebSubmit::WebUserParam> m_users;
    QList<Harbek::WebSubmit::WebDataParam> m_articles;
    SendPlan m_plan;
    QList<UnhealthyAccounts::LeftOut> m_leftOut; // unhealthy by their last check, and why
    QString m_checked; // what the check run here found, once it ended
    QLabel *m_usersTitle = nullptr;
};
