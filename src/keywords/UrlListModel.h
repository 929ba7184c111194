#pragma once

#include "storage/SqlListModel.h"

// The published URLs page's list: urlid, title, address, site type, time, then the account and
// the send job that published it (blank for records from before the send ledger), read from
// `urls` a page at a time. Qt::UserRole carries the site-type key in the site type column (nothing for
// a key the site-type table does not hold).
class UrlListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Id, Title, Url, WebType, Time, Account, Job, ColumnCount };

    static const ListLayout &listLayout();

    explicit UrlListModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;
};
