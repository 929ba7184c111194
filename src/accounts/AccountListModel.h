#pragma once

#include "storage/SqlListModel.h"

// The accounts page's list: userid, login name, site type, group, read from `users` a page at
// a time. Passwords are never read here. Qt::UserRole carries the site-type key in the site
// type column (nothing for a key the site-type table does not hold) and the group id in the
// group column (empty text for a group GlobalConfig::Group_Users does not hold).
class AccountListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Id, UserName, WebType, Group, ColumnCount };
    // The positions in values().
    enum Value { ValueId, ValueUserName, ValueWebType, ValueGroupId };

    static const ListLayout &listLayout();

    explicit AccountListModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;
};
