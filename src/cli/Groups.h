#pragma once

#include "state/GlobalConfig.h"

#include <QHash>
#include <QString>

namespace Cli::Groups {

// The words of the group kinds on the command line: accounts, articles, keywords.
GlobalConfig::gtype kindOf(const QString &word); // throws Cli::Failure (usage) for another word
QString wordOf(GlobalConfig::gtype kind);

// The id of the group named by `ref` ("NAME" or "id:N") of one kind. A name matching two
// groups, or an id of no group of that kind, throws Cli::Failure (exit 2, the first lists
// the ids). A name of no group: created when `create`, else a failure.
QString resolve(GlobalConfig::gtype kind, const QString &ref, bool create);

// Group id text -> name, for the listings.
QHash<QString, QString> names(GlobalConfig::gtype kind);

} // namespace Cli::Groups
