#include "storage/Schema.h"

#include "sdk/Helper/SQLiteHelper.h"

namespace Schema {

namespace {

// AUTOINCREMENT: an identifier never comes back after its row is deleted, so an id a page
// still holds in its list can never come to name a newer record.
//
// Every list column a page filters or sorts by has an index on (column, id): a filter is
// `column = ?` and a sort `ORDER BY column, id`, so a page of a million rows is found through
// the index without a scan or a sort. groups.gtype serves the group lists.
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
CREATE INDEX IF NOT EXISTS users_by_username ON users (username, userid);
CREATE INDEX IF NOT EXISTS users_by_webtype ON users (webtype, userid);
CREATE INDEX IF NOT EXISTS users_by_groupid ON users (groupid, userid);
CREATE INDEX IF NOT EXISTS articles_by_title ON articles (title, aid);
CREATE INDEX IF NOT EXISTS articles_by_tags ON articles (tags, aid);
CREATE INDEX IF NOT EXISTS articles_by_groupid ON articles (groupid, aid);
CREATE INDEX IF NOT EXISTS words_by_word ON words (word, wordid);
CREATE INDEX IF NOT EXISTS words_by_url ON words (url, wordid);
CREATE INDEX IF NOT EXISTS words_by_groupid ON words (groupid, wordid);
CREATE INDEX IF NOT EXISTS urls_by_title ON urls (title, urlid);
CREATE INDEX IF NOT EXISTS urls_by_url ON urls (url, urlid);
CREATE INDEX IF NOT EXISTS urls_by_webtype ON urls (webtype, urlid);
CREATE INDEX IF NOT EXISTS urls_by_retime ON urls (retime, urlid);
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
