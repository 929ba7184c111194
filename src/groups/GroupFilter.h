#pragma once

#include "state/GlobalConfig.h"

#include <QList>
#include <QPair>
#include <QString>

class QComboBox;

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

// The label `groups` holds for `groupid`; empty text when it holds none.
QString labelFor(const GroupMap &groups, const QString &groupid);

} // namespace GroupFilter
