#pragma once

#include "sdk/WebSubmit/AccountHealth.h"
#include "storage/SqlListModel.h"

#include <QColor>

// The accounts page's list: userid, login name, site type, group, read from `users` a page at
// a time. Passwords are never read here. Qt::UserRole carries the site-type key in the site
// type column (nothing for a key the site-type table does not hold) and the group id in the
// group column (empty text for a group GlobalConfig::Group_Users does not hold). The health
// column shows what the last check found, with a coloured mark and the service's message
// and the time as its tooltip; blank for an account never checked. Qt::UserRole carries the
// health's name there. The proxy column shows the account's own proxy as scheme://host:port,
// never its user or password; blank for none.
class AccountListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Id, UserName, WebType, Group, Health, Proxy, ColumnCount };
    // The positions in values().
    enum Value {
        ValueId,
        ValueUserName,
        ValueWebType,
        ValueGroupId,
        ValueHealth,
        ValueHealthReason,
        ValueHealthChecked,
        ValueProxy
    };

    // The colour of a health's mark: green for ok, red for what sending will not cure (bad
    // credentials, no permission, blocked), amber for what may pass (rate limited, network,
    // error).
    static QColor healthColour(Harbek::WebSubmit::AccountHealth::Kind kind);

    static const ListLayout &listLayout();

    explicit AccountListModel(QObject *parent = nullptr);

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;
};
