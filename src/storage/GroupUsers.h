#pragma once

// Refills GlobalConfig::Group_Users from the account groups in the database: emptied, then
// one entry per group (group id text -> id label), in the order the query yields them.
// Throws Harbek::Helper::SqlError when the groups cannot be read; the map is then empty.
namespace GroupUsers {
void fill();
}
