/*
 * Rebuilds the shared map of account-group labels from the database; it is cleared before the
 * query, so a failed read leaves no labels from an earlier fill.
 */
#include "storage/GroupUsers.h"

#include "shell/state/GlobalConfig.h"
#include "storage/SqlHelper.h"

namespace GroupUsers {

void fill()
{
    GlobalConfig::Group_Users.clear();
    const Harbek::Helper::DataTable groups = SqlHelper::getGroups(GlobalConfig::gtype::Users);
    for (const Harbek::Helper::DataRow &row : groups.Rows) {
        const QString id = row[QStringLiteral("groupid")];
        GlobalConfig::Group_Users.insert(id, GlobalConfig::MakeLabel(row[QStringLiteral("gname")], id));
    }
}

} // namespace GroupUsers
