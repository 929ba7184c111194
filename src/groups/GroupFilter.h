#pragma once

#include "state/GlobalConfig.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QComboBox;

// Tells every open page that the groups of one kind changed (a group manager added or
// renamed some), so each refills its group lists at once, not at its next tab switch.
class GroupEvents final : public QObject
{
    Q_OBJECT
public:
    static GroupEvents *instance();
    static void announce(GlobalConfig::gtype kind) { emit instance()->changed(static_cast<int>(kind)); }

signals:
    // `kind` is a GlobalConfig::gtype.
    void changed(int kind);
};

// The group filter every page shows in its menu strip: an entry for all groups, the id
// label of each group of one kind in list order, and an entry that opens the group manager.
namespace GroupFilter {

// Group id -> id label, in the order the groups were listed.
using GroupMap = QList<QPair<QString, QString>>;

const QString &AllGroupsText();
const QString &ManageGroupsText();
// What a row shows for a group that no longer exists.
const QString &NoGroupText();

// The groups of `kind` as id labels, in list order. Throws Harbek::Helper::SqlError when
// they cannot be read.
GroupMap read(GlobalConfig::gtype kind);
// The account groups, also refilling GlobalConfig::Group_Users from them: emptied first, so
// it is empty when they cannot be read (the failure is thrown on).
GroupMap readAccountGroups();
// Refills `box` with the three kinds of entry, none chosen, without emitting a change of
// choice.
void refill(QComboBox *box, const GroupMap &groups);

// Keeps the group id last chosen in `box` (never the manage-groups entry) where
// lastChoice() finds it. Call once per box.
void track(QComboBox *box);
// The group id last chosen in a tracked box; empty text for none or the all-groups entry.
QString lastChoice(const QComboBox *box);
// Chooses the entry of `groupid` in `box` without emitting a change of choice; none when
// the box holds no such group. True when one was chosen.
bool choose(QComboBox *box, const QString &groupid);

// The label `groups` holds for `groupid`; empty text when it holds none.
QString labelFor(const GroupMap &groups, const QString &groupid);

} // namespace GroupFilter
