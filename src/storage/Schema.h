#pragma once

#include <QString>

// The five tables. Created when missing; an existing database that has them is used as it
// is. Throws Harbek::Helper::SqlError when the file cannot be opened or is not a database
// (a file that is not a database is left untouched).
namespace Schema {
void ensure(const QString &connection);
}
