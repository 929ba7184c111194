#pragma once

#include "sending/AccountCheckRun.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The strip under the accounts list while accounts are checked: a progress bar, what it
// stands at, and a cancel button. It owns the check run; results come back to the window's
// thread as resultsArrived, batch by batch as the run writes them. Hidden when no run is on.
class AccountCheckBar final : public QWidget
{
    Q_OBJECT
public:
    explicit AccountCheckBar(QWidget *parent = nullptr);
    ~AccountCheckBar() override; // stops a run and waits for it

    // Starts checking `targets`; false (nothing started) while a run is on. `options.check`
    // empty: the routines' Check.
    bool start(QList<CheckTarget> targets, AccountCheckRun::Options options);
    bool isRunning() const { return m_run != nullptr; }
    void cancel();

    QProgressBar *progress = nullptr;
    QPushButton *button_Cancel = nullptr;

signals:
    void resultsArrived(const QList<CheckOutcome> &batch);
    void finished(int checked, int notOk, bool cancelled);

private:
    void onBatch(const QList<CheckOutcome> &batch);
    void finish();

    QLabel *m_text = nullptr;
    QTimer *m_poll = nullptr; // notices the run's end
    std::unique_ptr<AccountCheckRun> m_run;
    int m_checked = 0;
    int m_notOk = 0;
    bool m_cancelled = false;
};
