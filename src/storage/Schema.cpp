#include "storage/Schema.h"

#include "sdk/Helper/SQLiteHelper.h"

namespace Schema {

namespace {

// AUTOINCREMENT: an identifier never comes back after its row is deleted, so an id a page
// still holds in its list can never come to name a newer record.
//
// Only groups.gtype is indexed. The optional filters of the other lists (group id, site type)
// are one fixed statement each, `(?1 IS NULL OR col = ?1)`, which SQLite always runs as one
// pass over the table in identifier order; an index on those columns would never be chosen
// for it and would only slow every insert.
const QString &script()
{
    static const QString text = QStringLiteral(R"(
BEGIN;
CREATE TABLE IF NOT EXISTS users (
    userid   INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT,
    userpass TEXT,
    webtype  TEXT,
    groupid  INTEGER
);
CREATE TABLE IF NOT EXISTS articles (
    aid     INTEGER PRIMARY KEY AUTOINCREMENT,
    title   TEXT,
    content TEXT,
    tags    TEXT,
    groupid INTEGER
);
CREATE TABLE IF NOT EXISTS words (
    wordid  INTEGER PRIMARY KEY AUTOINCREMENT,
    word    TEXT,
    url     TEXT,
    groupid INTEGER
);
CREATE TABLE IF NOT EXISTS urls (
    urlid   INTEGER PRIMARY KEY AUTOINCREMENT,
    title   TEXT,
    url     TEXT,
    webtype TEXT,
    retime  TEXT
);
CREATE TABLE IF NOT EXISTS groups (
    groupid INTEGER PRIMARY KEY AUTOINCREMENT,
    gname   TEXT,
    gtype   INTEGER
);
CREATE INDEX IF NOT EXISTS groups_by_gtype ON groups (gtype);
COMMIT;
)");
    return text;
}

} // namespace

void ensure(const QString &connection)
{
    Harbek::Helper::SQLiteHelper::ExecuteScript(connection, script(), true);
}

} // namespace Schema
