#include "storage/Schema.h"

#include "sdk/Helper/SQLiteHelper.h"

#include <QStringList>

#include <sqlite3.h>

using Harbek::Helper::SQLiteHelper;

namespace Schema {

namespace {

// Version 1. AUTOINCREMENT: an identifier never comes back after its row is deleted, so an
// id a page still holds in its list can never come to name a newer record.
//
// Every list column a page filters or sorts by has an index on (column, id): a filter is
// `column = ?` and a sort `ORDER BY column, id`, so a page of a million rows is found through
// the index without a scan or a sort. groups.gtype serves the group lists.
const char *const FiveTables = R"(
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
)";

// Version 2: the send ledger. A job is written down with its whole plan before anything is
// sent; each post row then follows its post (see Ledger.h). The counts of a job are those of
// its post rows, so they can never disagree with them. urls rows written by a job name the
// account and the job; older rows keep NULL there.
const char *const SendLedger = R"(
ALTER TABLE urls ADD COLUMN userid INTEGER;
ALTER TABLE urls ADD COLUMN jobid INTEGER;
CREATE INDEX urls_by_user ON urls (userid);
CREATE TABLE jobs (
    jobid    INTEGER PRIMARY KEY AUTOINCREMENT,
    started  TEXT NOT NULL,
    ended    TEXT,
    origin   TEXT NOT NULL,
    schedule INTEGER NOT NULL,
    settings TEXT NOT NULL,
    state    TEXT NOT NULL CHECK (state IN ('running', 'finished', 'stopped', 'interrupted'))
);
CREATE TABLE posts (
    postid     INTEGER PRIMARY KEY AUTOINCREMENT,
    jobid      INTEGER NOT NULL REFERENCES jobs (jobid) ON DELETE CASCADE,
    ord        INTEGER NOT NULL,
    userid     INTEGER NOT NULL,
    username   TEXT NOT NULL,
    webtype    TEXT NOT NULL,
    aid        INTEGER NOT NULL,
    title      TEXT NOT NULL,
    state      TEXT NOT NULL CHECK (state IN ('planned', 'sending', 'sent', 'failed', 'unknown', 'skipped')),
    url        TEXT,
    reason     TEXT,
    sent_title TEXT,
    body_start TEXT,
    sending_at TEXT,
    changed    TEXT NOT NULL,
    urlid      INTEGER
);
CREATE INDEX posts_by_job ON posts (jobid, ord);
CREATE INDEX posts_by_pair ON posts (userid, aid, state);
)";

// Version 3: what the last check of each account found (AccountHealth's names), its
// message and when (UTC, ISO 8601). NULL for an account never checked. The index serves the
// list's filter by health.
const char *const AccountHealth = R"(
ALTER TABLE users ADD COLUMN health TEXT;
ALTER TABLE users ADD COLUMN health_reason TEXT;
ALTER TABLE users ADD COLUMN health_checked TEXT;
CREATE INDEX users_by_health ON users (health, userid);
)";

// Version 4: where each (account, article) pair stands across every job, so that no job,
// resume, retry, timer or restore publishes a pair twice. A pair without a row was never
// sent. `sent` says some post of the pair was published (`url` the last address);
// `postid` names the post that holds the pair in flight (sending, or unknown until it is
// settled), NULL when none does. A post takes that hold in the transaction that marks it
// sending, by a compare-and-set on this row, and gives it back when its outcome is known.
// Pruning jobs never touches these rows. urls rows written by a job also name the article.
//
// The rows are filled from what the ledger already holds: every sent post, every urls row
// that names its account (its article from the post that wrote it, else every article of
// that title: a post pruned before this version is still not sent again), and the posts
// still in flight.
const char *const Publications = R"(
ALTER TABLE urls ADD COLUMN aid INTEGER;
UPDATE urls SET aid = (SELECT p.aid FROM posts p WHERE p.urlid = urls.urlid)
    WHERE userid IS NOT NULL AND jobid IS NOT NULL;
CREATE TABLE publications (
    userid  INTEGER NOT NULL,
    aid     INTEGER NOT NULL,
    sent    INTEGER NOT NULL DEFAULT 0 CHECK (sent IN (0, 1)),
    url     TEXT,
    postid  INTEGER,
    changed TEXT NOT NULL,
    PRIMARY KEY (userid, aid)
) WITHOUT ROWID;
CREATE INDEX publications_by_post ON publications (postid) WHERE postid IS NOT NULL;
INSERT OR IGNORE INTO publications (userid, aid, sent, url, changed)
    SELECT userid, aid, 1, max(url), datetime('now') FROM posts WHERE state = 'sent' GROUP BY userid, aid;
INSERT OR IGNORE INTO publications (userid, aid, sent, url, changed)
    SELECT userid, aid, 1, max(url), datetime('now') FROM urls
    WHERE userid IS NOT NULL AND aid IS NOT NULL GROUP BY userid, aid;
INSERT OR IGNORE INTO publications (userid, aid, sent, url, changed)
    SELECT u.userid, a.aid, 1, max(u.url), datetime('now') FROM urls u JOIN articles a ON a.title = u.title
    WHERE u.userid IS NOT NULL AND u.aid IS NULL GROUP BY u.userid, a.aid;
INSERT OR IGNORE INTO publications (userid, aid, sent, postid, changed)
    SELECT userid, aid, 0, max(postid), datetime('now') FROM posts WHERE state IN ('sending', 'unknown')
    GROUP BY userid, aid;
)";

// Version 5: each account's own proxy. `proxy` is its URL with the user and without the
// password (scheme://user@host:port), NULL for none (the site type's proxy, or none);
// `proxy_pass` the proxy's password, sealed as userpass is, NULL for none.
const char *const AccountProxies = R"(
ALTER TABLE users ADD COLUMN proxy TEXT;
ALTER TABLE users ADD COLUMN proxy_pass TEXT;
)";

// Version 6: campaigns, plans that run over days. A campaign's posts are rows of one ledger
// job of its own (origin "campaign"), claimed and recorded like any other job's; `due` is when
// a planned post may go (UTC, ISO 8601 with milliseconds, so that text order is time order),
// NULL for the posts of every other job. `cursor` is the account the rotation gave an article
// last, so the next article goes to the next account, whoever joined the group since. The
// partial indexes hold only what is still to do or in flight, so finding what is due now and
// which accounts are busy stays as fast with a million finished posts as with none; the one
// on sending_at reads a day's posts of every job for the daily limits; the one on
// publications finds the accounts an article went to.
const char *const Campaigns = R"(
CREATE TABLE campaigns (
    campaignid INTEGER PRIMARY KEY AUTOINCREMENT,
    name       TEXT NOT NULL UNIQUE,
    state      TEXT NOT NULL CHECK (state IN ('active', 'paused', 'stopped', 'ended')),
    rules      TEXT NOT NULL,
    jobid      INTEGER NOT NULL REFERENCES jobs (jobid),
    cursor     INTEGER NOT NULL DEFAULT 0,
    created    TEXT NOT NULL
);
ALTER TABLE posts ADD COLUMN due TEXT;
CREATE INDEX posts_due ON posts (due) WHERE state = 'planned' AND due IS NOT NULL;
CREATE INDEX posts_in_flight ON posts (userid) WHERE state = 'sending';
CREATE INDEX posts_by_sending_at ON posts (sending_at) WHERE sending_at IS NOT NULL;
CREATE INDEX publications_sent_by_article ON publications (aid, userid) WHERE sent = 1;
)";

// Version 7: every post's state change rewrote an entry of posts_by_pair, an index no
// statement reads any more: since version 4 where a pair stands is looked up in
// publications, and a job's posts are found through posts_by_job. Each post is written with
// fewer pages.
const char *const LeanerPostIndexes = R"(
DROP INDEX IF EXISTS posts_by_pair;
)";

struct Step
{
    int version;
    const char *script;
};

// In order; a step runs when the file's version is below its own.
const Step Steps[] = { { 1, FiveTables }, { 2, SendLedger }, { 3, AccountHealth }, { 4, Publications },
    { 5, AccountProxies }, { 6, Campaigns }, { 7, LeanerPostIndexes } };
static_assert(sizeof(Steps) / sizeof(Steps[0]) == CurrentVersion);

} // namespace

void create(const QString &connection, int version)
{
    if (version < 1 || version > CurrentVersion)
        throw std::invalid_argument("schema version out of range");
    SQLiteHelper::InTransaction(connection, [&connection, version] {
        QString script;
        for (const Step &step : Steps) {
            if (step.version <= version)
                script += QString::fromUtf8(step.script);
        }
        script += QStringLiteral("PRAGMA user_version = %1;").arg(version);
        SQLiteHelper::ExecuteScript(connection, script, false);
    });
}

QStringList shape(const QString &connection)
{
    // PRAGMA table-valued functions read the parsed schema; none of them runs anything the
    // file holds. Text values are quoted so that a name with a space or a tab cannot read
    // as two fields.
    const auto text = [](const QString &value) -> QString { return QLatin1Char('"') + value + QLatin1Char('"'); };
    QStringList lines;
    QStringList tables;
    SQLiteHelper::ExecuteEach(connection,
        QStringLiteral("SELECT type, name, tbl_name FROM sqlite_schema ORDER BY type, name"), {},
        [&](Harbek::Helper::DataRow &row) {
            const QString type = row.value(QStringLiteral("type"));
            lines << QStringLiteral("object %1 %2 on %3")
                         .arg(type, text(row.value(QStringLiteral("name"))),
                             text(row.value(QStringLiteral("tbl_name"))));
            if (type == QLatin1String("table"))
                tables << row.value(QStringLiteral("name"));
        });
    for (const QString &table : std::as_const(tables)) {
        SQLiteHelper::ExecuteEach(connection,
            QStringLiteral("SELECT type, ncol, wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = ?1"),
            { table }, [&](Harbek::Helper::DataRow &row) {
                lines << QStringLiteral("table %1 %2 columns %3 without_rowid=%4 strict=%5")
                             .arg(text(table), row.value(QStringLiteral("type")), row.value(QStringLiteral("ncol")),
                                 row.value(QStringLiteral("wr")), row.value(QStringLiteral("strict")));
            });
        SQLiteHelper::ExecuteEach(connection,
            QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) "
                           "ORDER BY cid"),
            { table }, [&](Harbek::Helper::DataRow &row) {
                lines << QStringLiteral("column %1 %2 %3 %4 not_null=%5 default=%6 pk=%7 hidden=%8")
                             .arg(text(table), row.value(QStringLiteral("cid")),
                                 text(row.value(QStringLiteral("name"))), text(row.value(QStringLiteral("type"))),
                                 row.value(QStringLiteral("notnull")), text(row.value(QStringLiteral("dflt_value"))),
                                 row.value(QStringLiteral("pk")), row.value(QStringLiteral("hidden")));
            });
        SQLiteHelper::ExecuteEach(connection,
            QStringLiteral("SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                           "FROM pragma_foreign_key_list(?1) ORDER BY id, seq"),
            { table }, [&](Harbek::Helper::DataRow &row) {
                lines << QStringLiteral("foreign_key %1 %2.%3 %4 -> %5 %6 update=%7 delete=%8 match=%9")
                             .arg(text(table), row.value(QStringLiteral("id")), row.value(QStringLiteral("seq")),
                                 text(row.value(QStringLiteral("from"))), text(row.value(QStringLiteral("table"))),
                                 text(row.value(QStringLiteral("to"))), row.value(QStringLiteral("on_update")),
                                 row.value(QStringLiteral("on_delete")), row.value(QStringLiteral("match")));
            });
        QStringList indexes;
        SQLiteHelper::ExecuteEach(connection,
            QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1) ORDER BY name"),
            { table }, [&](Harbek::Helper::DataRow &row) {
                lines << QStringLiteral("index %1 on %2 unique=%3 origin=%4 partial=%5")
                             .arg(text(row.value(QStringLiteral("name"))), text(table),
                                 row.value(QStringLiteral("unique")), row.value(QStringLiteral("origin")),
                                 row.value(QStringLiteral("partial")));
                indexes << row.value(QStringLiteral("name"));
            });
        for (const QString &index : std::as_const(indexes)) {
            SQLiteHelper::ExecuteEach(connection,
                QStringLiteral("SELECT seqno, cid, name, \"desc\", coll, \"key\" FROM pragma_index_xinfo(?1) "
                               "ORDER BY seqno"),
                { index }, [&](Harbek::Helper::DataRow &row) {
                    lines << QStringLiteral("index_column %1 %2 %3 %4 desc=%5 collation=%6 key=%7")
                                 .arg(text(index), row.value(QStringLiteral("seqno")), row.value(QStringLiteral("cid")),
                                     text(row.value(QStringLiteral("name"))), row.value(QStringLiteral("desc")),
                                     text(row.value(QStringLiteral("coll"))), row.value(QStringLiteral("key")));
                });
        }
    }
    return lines;
}

int version(const QString &connection)
{
    return SQLiteHelper::ExecuteScalar(connection, QStringLiteral("PRAGMA user_version")).toInt();
}

void ensure(const QString &connection)
{
    // Creates a missing file; reading the version takes no lock another writer could hold.
    SQLiteHelper::ExecuteScript(connection, QStringLiteral("PRAGMA user_version;"), true);
    // A file that can be read but not written is refused here, at start-up, not at the first
    // post: SQLite would open it read-only without a word.
    if (SQLiteHelper::IsReadOnly(connection))
        throw Harbek::Helper::SqlError(SQLITE_READONLY,
            QStringLiteral("数据库“%1”只能读取，不能写入（文件或磁盘是只读的）")
                .arg(SQLiteHelper::DatabasePath(connection))
                .toStdString());
    const int found = version(connection);
    if (found > CurrentVersion)
        throw NewerDatabase(found);
    if (found == CurrentVersion)
        return;

    SQLiteHelper::InTransaction(connection, [&connection] {
        const int from = version(connection); // another process may have upgraded it meanwhile
        if (from > CurrentVersion)
            throw NewerDatabase(from);
        if (from == CurrentVersion)
            return;
        QString script;
        for (const Step &step : Steps) {
            if (step.version > from)
                script += QString::fromUtf8(step.script);
        }
        script += QStringLiteral("PRAGMA user_version = %1;").arg(CurrentVersion);
        SQLiteHelper::ExecuteScript(connection, script, false);
    });
}

} // namespace Schema
