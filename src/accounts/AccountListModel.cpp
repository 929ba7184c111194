/*
 * Describes the accounts table to the SQL list base class and turns each fetched row of strings
 * into what a cell shows. The constructor hands over the column layout and the headings; cellData
 * then answers per column and role from the row's values. Display text comes from the lookup
 * tables in GlobalConfig, while Qt::UserRole gives back the stored key for web type, group and
 * health.
 */
#include "accounts/AccountListModel.h"

#include "accounts/UserControl_Users.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "state/GlobalConfig.h"
#include "storage/HealthRows.h"

using Harbek::WebSubmit::AccountHealth;

const ListLayout &AccountListModel::listLayout()
{
    // The third list and the Value indexes cellData uses must keep the same order, or cells show
    // another field's text. The fourth list has six entries, one per heading; health_reason and
    // health_checked have no column and appear only in the health tooltip.
    static const ListLayout layout {
        QStringLiteral("users"),
        QStringLiteral("userid"),
        { QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("groupid"),
            QStringLiteral("health"), QStringLiteral("health_reason"), QStringLiteral("health_checked"),
            QStringLiteral("proxy") },
        { QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("groupid"),
            QStringLiteral("health"), QString() },
        { QStringLiteral("username") },
    };
    return layout;
}

AccountListModel::AccountListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("编号"), QStringLiteral("账号"), QStringLiteral("网站类型"), QStringLiteral("分组"),
            QStringLiteral("状态"), QStringLiteral("代理") },
        parent)
{ }

QVariant AccountListModel::cellData(const QStringList &values, int column, int role) const
{
    // ValueProxy is the highest index read below, so a shorter row, an empty one included, shows
    // GoneText in every column and gives nothing for other roles.
    if (values.size() <= ValueProxy)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    switch (column) {
    case Id:
        return role == Qt::DisplayRole ? QVariant(values[ValueId]) : QVariant();
    // A name of 20 UTF-16 units gets no tooltip, one of 21 does.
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
        // Tested before the iterator is dereferenced: a group id not in the table shows the
        // placeholder text, and its UserRole is an empty string, where an unknown web type gives
        // an invalid QVariant.
        const bool known = found != GlobalConfig::Group_Users.constEnd();
        if (role == Qt::DisplayRole)
            return known ? *found : UserControl_Users::NoGroupText();
        if (role == Qt::UserRole)
            return known ? values[ValueGroupId] : QString();
        return {};
    }
    case Health: {
        // A stored name that fromName does not recognise leaves the cell blank for every role.
        const std::optional<AccountHealth::Kind> kind = AccountHealth::fromName(values[ValueHealth]);
        if (!kind)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return AccountHealth::label(*kind);
        case Qt::DecorationRole:
            return healthColour(*kind);
        case Qt::UserRole:
            return values[ValueHealth];
        case Qt::ToolTipRole: {
            const QDateTime checked = HealthRows::timeFromText(values[ValueHealthChecked]);
            QString tip = values[ValueHealthReason];
            // The time goes on a second line only when there is a reason above it; without a valid
            // time the reason stands alone.
            if (checked.isValid())
                tip += (tip.isEmpty() ? QString() : QStringLiteral("\n"))
                    + QStringLiteral("检查于 %1")
                          .arg(checked.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
            return tip;
        }
        default:
            return {};
        }
    }
    case Proxy:
        return role == Qt::DisplayRole ? QVariant(Harbek::WebSubmit::AccountProxy::displayText(values[ValueProxy]))
                                       : QVariant();
    default:
        return {};
    }
}

QColor AccountListModel::healthColour(AccountHealth::Kind kind)
{
    switch (kind) {
    case AccountHealth::Kind::Ok:
        return QColor(0x2e, 0x9d, 0x4f);
    case AccountHealth::Kind::BadCredentials:
    case AccountHealth::Kind::NoPermission:
    case AccountHealth::Kind::Blocked:
        return QColor(0xd0, 0x3b, 0x3b);
    // Amber covers every kind not listed above, so a newly added kind shows as amber until it gets
    // a case.
    default:
        return QColor(0xe0, 0x9a, 0x1f);
    }
}
