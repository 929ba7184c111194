#pragma once

#include "storage/SqlListModel.h"

// The posts of one send job as the ledger holds them, read a page at a time: order, account,
// site type, article, state, address, reason, time of the last change. Qt::UserRole carries
// the state key in the state column and the address in the address column; the reason's tip
// is the whole reason.
class PostListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Order, Account, WebType, Title, State, Url, Reason, Time, ColumnCount };

    static const ListLayout &listLayout();
    // The operator's word for a post state ("sent" -> "已发布"); the key itself when unknown.
    static QString stateText(const QString &state);
    // A ledger time as the list shows it (local time, to the second).
    static QString timeText(const QString &stored);

    explicit PostListModel(QObject *parent = nullptr);

    // Lists the posts of `jobId`, only those in `state` when it is not empty, in the order
    // the header chose.
    void showJob(qint64 jobId, const QString &state);
    qint64 jobId() const { return m_jobId; }
    // Whether a change of a post's state can move or hide rows (a state filter, or an order
    // by a column that changes with the state): live updates then read the ids again.
    bool stateShapesRows() const;

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;

private:
    qint64 m_jobId = 0;
};
