#pragma once

#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sending/SendPlan.h"
#include "sending/UnhealthyAccounts.h"

#include <QDialog>

#include <atomic>
#include <memory>

class AccountCheckBar;
class QCheckBox;
class QLabel;
class QListView;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;
class QTableWidget;

// Before a send job starts: what it will do. The schedule and its waits, the posts per site
// type, the accounts and articles chosen, the pairs it will skip as sent before (with the
// choice to send them again), the posts a service will refuse for a reason known beforehand
// (counted apart, with the reason and the articles), the accounts left out for what their
// last check found (with the choice to include them, or to check them again right here), the
// sum of the waits. The job starts only from 开始 (Yes); allowRepeat() and
// includeUnhealthy() are then the choices the job is to follow. A large plan (a million
// accounts) is worked out on a thread of its own while the dialog shows how far it is, so the
// window never waits for it, and 取消 stops it.
class FormSendPlan final : public QDialog
{
    Q_OBJECT
public:
    FormSendPlan(QList<Harbek::WebSubmit::WebUserParam> users, QList<Harbek::WebSubmit::WebDataParam> articles,
        QWidget *parent = nullptr);
    ~FormSendPlan() override;

    bool allowRepeat() const;
    // The plan is being worked out (on a thread of its own, for a large one); 开始 waits.
    bool isPlanning() const { return m_planning != nullptr; }
    // Plans of more posts than this are worked out off the window's thread, with a progress
    // bar, so that a million accounts do not freeze the window; smaller ones in place.
    static void setInPlaceLimit(qsizetype posts);
    static qsizetype inPlaceLimit();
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
    QListView *list_Users = nullptr; // through a model over the accounts: rows drawn as they come into view
    QWidget *panel_Planning = nullptr; // while the plan is worked out: what and how far
    QProgressBar *progress_Plan = nullptr;
    QListWidget *list_Articles = nullptr;
    QCheckBox *checkBox_AllowRepeat = nullptr;
    QPushButton *button_Start = nullptr;
    QPushButton *button_Cancel = nullptr;

private:
    // The accounts to send through from those chosen, by their stored health and the
    // include choice, and those left out; `failure`: the checks could not be read.
    struct Kept
    {
        QList<Harbek::WebSubmit::WebUserParam> users;
        QList<UnhealthyAccounts::LeftOut> leftOut;
        QString failure;
    };
    static Kept keep(const QList<Harbek::WebSubmit::WebUserParam> &chosen, bool readHealth, bool include);
    // The plan is worked out (and the checks read) off the window's thread.
    bool offThread() const;
    // keep() in place for a small plan; a large one does it with the plan (replan).
    void leaveOut();
    // The kept accounts become the plan's, the list of accounts and the 未列入 line follow.
    void showLeftOut(Kept kept);
    void replan();
    void showPlan(bool readable, const QString &failure);
    void cancelPlanning();
    void checkLeftOut();

    struct Planning;

    QList<Harbek::WebSubmit::WebUserParam> m_chosen; // as the page handed them over
    QList<Harbek::WebSubmit::WebUserParam> m_users;
    QList<Harbek::WebSubmit::WebDataParam> m_articles;
    SendPlan m_plan;
    QList<UnhealthyAccounts::LeftOut> m_leftOut; // unhealthy by their last check, and why
    QString m_checked; // what the check run here found, once it ended
    QLabel *m_usersTitle = nullptr;
    class AccountRows;
    AccountRows *m_userRows = nullptr;
    std::shared_ptr<Planning> m_planning; // the plan being worked out, null once shown
    quint64 m_planningRound = 0; // the plans started so far
};
