#include "accounts/AccountListModel.h"

#include "accounts/UserControl_Users.h"
#include "state/GlobalConfig.h"

const ListLayout &AccountListModel::listLayout()
{
    static const ListLayout layout {
        QStringLiteral("users"),
        QStringLiteral("userid"),
        { QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("groupid") },
        { QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("groupid") },
        { QStringLiteral("username") },
    };
    return layout;
}

AccountListModel::AccountListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("编号"), QStringLiteral("账号"), QStringLiteral("网站类型"), QStringLiteral("分组") }, parent)
{ }

QVariant AccountListModel::cellData(const QStringList &values, int column, int role) const
{
    if (values.size() <= ValueGroupId)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    switch (column) {
    case Id:
        return role == Qt::DisplayRole ? QVariant(values[ValueId]) : QVariant();
    case UserName:
        if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && values[ValueUserName].size() > 20))
            return values[ValueUserName];
        return {};
    case WebType: {
        const QString &key = values[ValueWebType];
        const bool known = GlobalConfig::WebTypes.contains(key);
        if (role == Qt::DisplayRole)
            return known ? GlobalConfig::WebTypes.name(key) : UserControl_Users::NoWebTypeText();
        if (role == Qt::UserRole)
            return known ? QVariant(key) : QVariant();
        return {};
    }
    case Group: {
        const auto found = GlobalConfig::Group_Users.constFind(values[ValueGroupId]);
        const bool known = found != GlobalConfig::Group_Users.constEnd();
        if (role == Qt::DisplayRole)
            return known ? *found : UserControl_Users::NoGroupText();
        if (role == Qt::UserRole)
            return known ? values[ValueGroupId] : QString();
        return {};
    }
    default:
        return {};
    }
}
