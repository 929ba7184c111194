#include "accounts/AccountCheckBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

AccountCheckBar::AccountCheckBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountCheckBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_text = new QLabel(this);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("checkProgress"));
    progress->setFormat(QStringLiteral("%v / %m"));
    button_Cancel = new QPushButton(QStringLiteral("取消检查"), this);
    button_Cancel->setObjectName(QStringLiteral("button_CancelCheck"));
    layout->addWidget(m_text);
    layout->addWidget(progress, 1);
    layout->addWidget(button_Cancel);
    connect(button_Cancel, &QPushButton::clicked, this, &AccountCheckBar::cancel);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &AccountCheckBar::finish);
    hide();
}

AccountCheckBar::~AccountCheckBar()
{
    m_run.reset(); // stops and waits; its last batches are no longer shown
}

bool AccountCheckBar::start(QList<CheckTarget> targets, AccountCheckRun::Options options)
{
    if (m_run)
        return false;
    m_checked = 0;
    m_notOk = 0;
    m_cancelled = false;
    progress->setRange(0, int(targets.size()));
    progress->setValue(0);
    m_text->setText(QStringLiteral("正在检查账号"));
    button_Cancel->setEnabled(true);
    show();
    // The run calls back on its writer thread; the batch crosses to this thread queued, and
    // is dropped when the bar is gone.
    QPointer<AccountCheckBar> self(this);
    m_run = std::make_unique<AccountCheckRun>(
        std::move(targets), std::move(options), [self](const QList<CheckOutcome> &batch) {
            QMetaObject::invokeMethod(
                self,
                [self, batch] {
                    if (self)
                        self->onBatch(batch);
                },
                Qt::QueuedConnection);
        });
    m_poll->start();
    return true;
}

void AccountCheckBar::cancel()
{
    if (!m_run)
        return;
    m_cancelled = true;
    button_Cancel->setEnabled(false);
    m_text->setText(QStringLiteral("正在停止检查"));
    // The checks under way are aborted; what arrived before is still delivered.
    m_run->requestStop();
}

void AccountCheckBar::onBatch(const QList<CheckOutcome> &batch)
{
    if (!m_run)
        return;
    m_checked += int(batch.size());
    for (const CheckOutcome &o : batch)
        m_notOk += o.health.isOk() ? 0 : 1;
    progress->setValue(m_checked);
    m_text->setText(QStringLiteral("异常 %1 个").arg(m_notOk));
    emit resultsArrived(batch);
}

void AccountCheckBar::finish()
{
    if (!m_run || !m_run->isFinished())
        return;
    m_poll->stop();
    // The run's last batches were queued before it ended: shown before it is gone.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_run.reset();
    hide();
    emit finished(m_checked, m_notOk, m_cancelled);
}
