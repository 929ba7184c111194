#include "groups/GroupFilter.h"

#include "storage/SqlHelper.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace GroupFilter {

const QString &AllGroupsText()
{
    static const QString text = QStringLiteral("全部分组");
    return text;
}

const QString &ManageGroupsText()
{
    static const QString text = QStringLiteral("管理分组…");
    return text;
}

const QString &NoGroupText()
{
    static const QString text = QStringLiteral("（分组不存在）");
    return text;
}

GroupMap read(GlobalConfig::gtype kind)
{
    const Harbek::Helper::DataTable groups = SqlHelper::getGroups(kind);
    GroupMap map;
    map.reserve(groups.size());
    for (const auto &row : groups.Rows) {
        const QString id = row[QStringLiteral("groupid")];
        map.append({ id, GlobalConfig::MakeLabel(row[QStringLiteral("gname")], id) });
    }
    return map;
}

GroupMap readAccountGroups()
{
    GlobalConfig::Group_Users.clear();
    GroupMap groups = read(GlobalConfig::gtype::Users);
    for (const auto &entry : std::as_const(groups))
        GlobalConfig::Group_Users.insert(entry.first, entry.second);
    return groups;
}

void refill(QComboBox *box, const GroupMap &groups)
{
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(AllGroupsText());
    for (const auto &entry : groups)
        box->addItem(entry.second);
    box->addItem(ManageGroupsText());
    box->setCurrentIndex(-1);
}

QString labelFor(const GroupMap &groups, const QString &groupid)
{
    for (const auto &entry : groups)
        if (entry.first == groupid)
            return entry.second;
    return {};
}

} // namespace GroupFilter
