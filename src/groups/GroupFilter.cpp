/*
 * Fills a page's group combo box and remembers which group was picked in it. read() turns the
 * groups of one kind into labels, refill() puts them between the two fixed entries, and track()
 * stores each pick as a property on the box itself, where lastChoice() reads it back. refill() and
 * choose() block the box's signals, so they write that property themselves.
 */
#include "groups/GroupFilter.h"

#include "storage/SqlHelper.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {
const char *const kLastChoice = "postloomLastGroupId";
}

GroupEvents *GroupEvents::instance()
{
    static GroupEvents events;
    return &events;
}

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
    // Clearing and adding move the current index (the first entry added to an empty box becomes
    // current); blocked, none of this reaches the handler that track() installed.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(AllGroupsText());
    for (const auto &entry : groups)
        box->addItem(entry.second);
    box->addItem(ManageGroupsText());
    box->setCurrentIndex(-1);
    box->setProperty(kLastChoice, QString());
}

void track(QComboBox *box)
{
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        // The manage-groups entry and index -1 leave the stored id alone, so after the group
        // manager was picked lastChoice() still names the group chosen before it.
        if (index >= 0 && box->itemText(index) != ManageGroupsText())
            box->setProperty(kLastChoice, GlobalConfig::GetID(box->itemText(index)));
    });
}

QString lastChoice(const QComboBox *box)
{
    return box->property(kLastChoice).toString();
}

bool choose(QComboBox *box, const QString &groupid)
{
    const QSignalBlocker block(box);
    int chosen = -1;
    // Empty text skips the search and so clears the choice; of several entries with the same id
    // the first wins.
    if (!groupid.isEmpty())
        for (int i = 0; i < box->count() && chosen < 0; ++i)
            if (box->itemText(i) != ManageGroupsText() && GlobalConfig::GetID(box->itemText(i)) == groupid)
                chosen = i;
    box->setCurrentIndex(chosen);
    box->setProperty(kLastChoice, chosen >= 0 ? groupid : QString());
    return chosen >= 0;
}

QString labelFor(const GroupMap &groups, const QString &groupid)
{
    for (const auto &entry : groups)
        if (entry.first == groupid)
            return entry.second;
    return {};
}

} // namespace GroupFilter
