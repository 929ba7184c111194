#pragma once

#include <QString>

// Every statement run against the database, as fixed texts. Values are only ever bound, in
// the order the ?N parameters give; no statement text is assembled from values.
//
// - Identifiers and group ids are bound as integers (SqlHelper::idValue), kinds as the
//   integer of GroupKind, everything else as text.
// - An optional filter binds NULL for "no filter" (SqlHelper::idValue / filterText).
// - Inserts run through ExecuteScalar end in RETURNING <id>, so the scalar is the new id.
// - Lists name their columns and sort by their identifier, whatever the query plan. The pages'
//   lists are assembled by storage/ListQuery from their fixed column names instead (filters,
//   search and order are chosen there; values are still only bound).
// - userpass is always bound sealed (SqlHelper::sealPassword); only ListAccounts (the site
//   authorisation dialog) and GetAccount (the account editor, the job before a post) read it.
namespace Catalogue {

// ---- batches over ids -------------------------------------------------------------------

// How many ids one batched statement binds; a shorter last batch binds NULL for the rest,
// which matches no row.
inline constexpr int IdBatch = 500;

// "(?first, ?first+1, ... )": the id slots of a batched statement.
inline QString idSlots(int first)
{
    QString text = QStringLiteral("(");
    for (int i = 0; i < IdBatch; ++i)
        text += (i ? QStringLiteral(",?") : QStringLiteral("?")) + QString::number(first + i);
    return text + QLatin1Char(')');
}

// ---- lists ------------------------------------------------------------------------------

// ?1 kind. SqlHelper::getGroups: the group filters and choices of every page and editor,
// FormGroup.
inline const QString ListGroups
    = QStringLiteral("SELECT groupid, gname, gtype FROM groups WHERE gtype = ?1 ORDER BY groupid");

// ?1 group id or NULL, ?2 site-type key or NULL. SqlHelper::getUsers: UserControl_Users;
// the command line's account listing (health: what the last check found, NULL when never).
inline const QString ListAccounts
    = QStringLiteral("SELECT userid, username, userpass, webtype, groupid, health, proxy FROM users"
                     " WHERE (?1 IS NULL OR groupid = ?1) AND (?2 IS NULL OR webtype = ?2) ORDER BY userid");

// ?1 group id or NULL, ?2 site-type key or NULL: the accounts to check, without their
// passwords (a check opens each one for itself). SqlHelper::accountsToCheck (the command
// line's check-accounts).
inline const QString AccountsToCheck
    = QStringLiteral("SELECT userid, username, webtype FROM users"
                     " WHERE (?1 IS NULL OR groupid = ?1) AND (?2 IS NULL OR webtype = ?2)"
                     " ORDER BY userid");

// ?1 group id or NULL. SqlHelper::getArticles: UserControl_Article, FormSelectArticle.
inline const QString ListArticles = QStringLiteral(
    "SELECT aid, title, content, tags, groupid FROM articles WHERE (?1 IS NULL OR groupid = ?1) ORDER BY aid");

// ?1 site-type key or NULL. SqlHelper::getUrls: UserControl_Urls; ThreadRun once per job.
inline const QString ListUrls = QStringLiteral(
    "SELECT urlid, title, url, webtype, retime FROM urls WHERE (?1 IS NULL OR webtype = ?1) ORDER BY urlid");

// ?1 group id or NULL. SqlHelper::getWords: UserControl_Words; ThreadRun once per job.
inline const QString ListWords
    = QStringLiteral("SELECT wordid, word, url, groupid FROM words WHERE (?1 IS NULL OR groupid = ?1) ORDER BY wordid");

// ?1 site-type key. The login names already stored for one site type, in the order stored
// (SqlHelper::accountNamesOfType).
inline const QString ListAccountNamesOfType
    = QStringLiteral("SELECT username FROM users WHERE webtype = ?1 ORDER BY userid");

// ?1 a JSON array of login names, ?2 site-type key. Those of the names already stored for
// that site type (in any group): the duplicate check of an account import, one statement for
// a whole batch of names (SqlHelper::storedAccountNames). Each name is looked up through
// users_by_username; the `+` keeps the planner off users_by_webtype, which would walk every
// account of the type for each name.
inline const QString ListStoredAccountNames
    = QStringLiteral("SELECT DISTINCT j.value FROM json_each(?1) AS j"
                     " WHERE EXISTS (SELECT 1 FROM users AS u WHERE u.username = j.value AND +u.webtype = ?2)");

// ?1 the seal marker. One sealed password, to learn before any work whether the per-user key
// at hand opens the stored data (the command line's start; SqlHelper::firstSealedPassword).
inline const QString FirstSealedPassword
    = QStringLiteral("SELECT userpass FROM users WHERE substr(userpass, 1, length(?1)) = ?1 ORDER BY userid LIMIT 1");

// ?1 aid. SqlHelper::getArticle: a resumed job reads the article as it is now.
inline const QString GetArticle
    = QStringLiteral("SELECT aid, title, content, tags, groupid FROM articles WHERE aid = ?1");

// ---- accounts ---------------------------------------------------------------------------

// ?1 username, ?2 userpass (sealed), ?3 group id, ?4 site-type key -> new userid.
// ExecuteScalar from UserControl_Users (add); ExecuteNonQuery once per record from the import.
inline const QString InsertAccount = QStringLiteral(
    "INSERT INTO users (username, userpass, groupid, webtype) VALUES (?1, ?2, ?3, ?4) RETURNING userid");

// The same with the account's own proxy: ?5 its URL without the password or NULL, ?6 the
// proxy's password (sealed) or NULL -> new userid. SqlHelper::addAccount, the import, add-account.
inline const QString InsertAccountWithProxy = QStringLiteral(
    "INSERT INTO users (username, userpass, groupid, webtype, proxy, proxy_pass) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
    " RETURNING userid");

// ?1 proxy URL without its password or NULL, ?2 the proxy's password (sealed) or NULL; then
// ?3 userid. The account editor, set-proxy, the proxy list.
inline const QString SetAccountProxy = QStringLiteral("UPDATE users SET proxy = ?1, proxy_pass = ?2 WHERE userid = ?3");

// ?1 username, ?2 userpass (sealed), ?3 group id, ?4 site-type key; then ?5 userid.
// UserControl_Users (edit).
inline const QString UpdateAccount
    = QStringLiteral("UPDATE users SET username = ?1, userpass = ?2, groupid = ?3, webtype = ?4 WHERE userid = ?5");

// ?1 userid. SqlHelper::deleteAccount (the command line's delete).
inline const QString DeleteAccount = QStringLiteral("DELETE FROM users WHERE userid = ?1");

// ?1 ... ?IdBatch userids. SqlHelper::deleteAccounts (a selection, in one transaction).
inline const QString DeleteAccounts = QStringLiteral("DELETE FROM users WHERE userid IN ") + idSlots(1);

// ?1 group id; then ?2 ... userids. SqlHelper::moveAccountsToGroup.
inline const QString MoveAccountsToGroup
    = QStringLiteral("UPDATE users SET groupid = ?1 WHERE userid IN ") + idSlots(2);

// ?1 userid. One account with its sealed password and proxy: the editor (SqlHelper::getAccount),
// the job just before a post (SqlHelper::getUser).
inline const QString GetAccount = QStringLiteral(
    "SELECT userid, username, userpass, webtype, groupid, proxy, proxy_pass FROM users WHERE userid = ?1");

// ?1 ... userids. What a send job is handed for the selected accounts (no password).
inline const QString AccountsForSend
    = QStringLiteral("SELECT userid, username, webtype FROM users WHERE userid IN ") + idSlots(1);

// ?1 group id; then ?2 userid. SqlHelper::moveAccountToGroup (the command line's move).
inline const QString MoveAccountToGroup = QStringLiteral("UPDATE users SET groupid = ?1 WHERE userid = ?2");

// ---- articles ---------------------------------------------------------------------------

// ?1 title, ?2 HTML body, ?3 tags, ?4 group id -> new aid. UserControl_Article (add).
inline const QString InsertArticle
    = QStringLiteral("INSERT INTO articles (title, content, tags, groupid) VALUES (?1, ?2, ?3, ?4) RETURNING aid");

// ?1 title, ?2 HTML body, ?3 tags; then ?4 aid. The group stays as it is. UserControl_Article (edit).
inline const QString UpdateArticle
    = QStringLiteral("UPDATE articles SET title = ?1, content = ?2, tags = ?3 WHERE aid = ?4");

// ?1 aid. SqlHelper::deleteArticle (the command line's delete).
inline const QString DeleteArticle = QStringLiteral("DELETE FROM articles WHERE aid = ?1");

// ?1 ... aids. SqlHelper::deleteArticles.
inline const QString DeleteArticles = QStringLiteral("DELETE FROM articles WHERE aid IN ") + idSlots(1);

// ?1 group id; then ?2 ... aids. SqlHelper::moveArticlesToGroup.
inline const QString MoveArticlesToGroup
    = QStringLiteral("UPDATE articles SET groupid = ?1 WHERE aid IN ") + idSlots(2);

// ?1 ... aids: whole articles, body included (the editor, the records of a send job).
inline const QString ArticlesById
    = QStringLiteral("SELECT aid, title, content, tags, groupid FROM articles WHERE aid IN ") + idSlots(1);

// ?1 group id; then ?2 aid. SqlHelper::moveArticleToGroup (the command line's move).
inline const QString MoveArticleToGroup = QStringLiteral("UPDATE articles SET groupid = ?1 WHERE aid = ?2");

// ?1 title (the file name), ?2 HTML body, ?3 group id -> new aid; tags stay NULL (read as
// empty text). The text-file import of the articles page.
inline const QString InsertArticleFromFile
    = QStringLiteral("INSERT INTO articles (title, content, groupid) VALUES (?1, ?2, ?3) RETURNING aid");

// The same with ?4 tags: an import that gives every article the same tags (--tags, the tags
// typed beside the folder).
inline const QString InsertArticleFromFileWithTags
    = QStringLiteral("INSERT INTO articles (title, content, groupid, tags) VALUES (?1, ?2, ?3, ?4) RETURNING aid");

// ---- keywords ---------------------------------------------------------------------------

// ?1 anchor text, ?2 link target, ?3 group id -> new wordid. UserControl_Words (add).
inline const QString InsertKeyword
    = QStringLiteral("INSERT INTO words (word, url, groupid) VALUES (?1, ?2, ?3) RETURNING wordid");

// ?1 anchor text, ?2 link target, ?3 group id; then ?4 wordid. UserControl_Words (edit).
inline const QString UpdateKeyword
    = QStringLiteral("UPDATE words SET word = ?1, url = ?2, groupid = ?3 WHERE wordid = ?4");

// ?1 group id; then ?2 wordid. SqlHelper::moveKeywordToGroup (the command line's move).
inline const QString MoveKeywordToGroup = QStringLiteral("UPDATE words SET groupid = ?1 WHERE wordid = ?2");

// ?1 wordid. SqlHelper::deleteKeyword (the command line's delete).
inline const QString DeleteKeyword = QStringLiteral("DELETE FROM words WHERE wordid = ?1");

// ?1 wordid -> anchor text, link target, group id. SqlHelper::getKeyword (the editor).
inline const QString GetKeyword = QStringLiteral("SELECT word, url, groupid FROM words WHERE wordid = ?1");

// ?1 ... wordids. SqlHelper::deleteKeywords.
inline const QString DeleteKeywords = QStringLiteral("DELETE FROM words WHERE wordid IN ") + idSlots(1);

// ---- the links a send job draws (storage/LinkRows) ----------------------------------------

// -> min and max wordid (NULL, NULL for an empty table). Two subqueries: SQLite answers a
// lone min() or max() from the end of the index, but both in one SELECT by a full scan.
inline const QString KeywordIdRange
    = QStringLiteral("SELECT (SELECT min(wordid) FROM words), (SELECT max(wordid) FROM words)");
// ?1 wordid -> link target, anchor text.
inline const QString KeywordLinkById = QStringLiteral("SELECT url, word FROM words WHERE wordid = ?1");
// ?1 lowest wordid, ?2 highest -> the first keyword in that range.
inline const QString KeywordLinkFrom
    = QStringLiteral("SELECT url, word FROM words WHERE wordid >= ?1 AND wordid <= ?2 ORDER BY wordid LIMIT 1");
// -> min and max urlid.
inline const QString UrlIdRange = QStringLiteral("SELECT (SELECT min(urlid) FROM urls), (SELECT max(urlid) FROM urls)");
// ?1 urlid -> address, title.
inline const QString UrlLinkById = QStringLiteral("SELECT url, title FROM urls WHERE urlid = ?1");
// ?1 lowest urlid, ?2 highest -> the first published post in that range.
inline const QString UrlLinkFrom
    = QStringLiteral("SELECT url, title FROM urls WHERE urlid >= ?1 AND urlid <= ?2 ORDER BY urlid LIMIT 1");

// ---- published posts --------------------------------------------------------------------

// ?1 title, ?2 post address, ?3 site-type key, ?4 local time text. SqlHelper::saveUrl (the
// send engine records its posts through the ledger, InsertJobUrl).
inline const QString InsertUrl
    = QStringLiteral("INSERT INTO urls (title, url, webtype, retime) VALUES (?1, ?2, ?3, ?4)");

// ?1 urlid. SqlHelper::deleteUrl (the command line's delete).
inline const QString DeleteUrl = QStringLiteral("DELETE FROM urls WHERE urlid = ?1");

// ?1 ... urlids. SqlHelper::deleteUrls.
inline const QString DeleteUrls = QStringLiteral("DELETE FROM urls WHERE urlid IN ") + idSlots(1);

// ---- groups (never deleted, their kind never changes) -----------------------------------

// ?1 name, ?2 kind -> new groupid. FormGroup (add).
inline const QString InsertGroup
    = QStringLiteral("INSERT INTO groups (gname, gtype) VALUES (?1, ?2) RETURNING groupid");

// ?1 name; then ?2 groupid. FormGroup (rename).
inline const QString RenameGroup = QStringLiteral("UPDATE groups SET gname = ?1 WHERE groupid = ?2");

// ---- backups (a copy of the database with one more table: the data folder's files) ------

// The table of a backup file that holds the data folder's other files, byte for byte.
inline const QString CreateBackupFiles
    = QStringLiteral("CREATE TABLE postloom_backup_files (name TEXT PRIMARY KEY, content BLOB NOT NULL)");

// ?1 file name, ?2 its bytes.
inline const QString InsertBackupFile
    = QStringLiteral("INSERT INTO postloom_backup_files (name, content) VALUES (?1, ?2)");

// The file names of a backup, in name order.
inline const QString ListBackupFiles = QStringLiteral("SELECT name FROM postloom_backup_files ORDER BY name");

// ?1 file name -> its bytes (a blob, read through ExecuteScalar).
inline const QString BackupFileContent = QStringLiteral("SELECT content FROM postloom_backup_files WHERE name = ?1");

// Whether a database is a backup: 1 when it holds the files table.
inline const QString IsBackup
    = QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'postloom_backup_files'");

// A backup file keeps no journal beside it once it is written.
inline const QString SingleFileJournal = QStringLiteral("PRAGMA journal_mode=DELETE");

// The triggers and views of a database (type, name): the program's own schema has none, so
// a backup holding one was made by someone else.
inline const QString CodeObjects
    = QStringLiteral("SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') ORDER BY type, name");

// The tables a restore fills, in the order the schema made them (a table is made before the
// tables that refer to it): every table but SQLite's own and the backup's files table.
inline const QString RestoredTables
    = QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                     "AND name <> 'postloom_backup_files' ORDER BY rowid");

// ?1 table -> its column names, in order.
inline const QString TableColumns = QStringLiteral("SELECT name FROM pragma_table_xinfo(?1) ORDER BY cid");

// The highest identifier each AUTOINCREMENT table has handed out (name, seq).
inline const QString Sequences = QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name");

// ?1 table, ?2 seq: an identifier handed out in the backup is not handed out again.
inline const QString RaiseSequence = QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
inline const QString InsertSequence = QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)");

} // namespace Catalogue

// ---- the send ledger (storage/Ledger) ---------------------------------------------------
namespace LedgerStatements {

// ?1 started, ?2 origin, ?3 schedule, ?4 settings (JSON) -> new jobid.
inline const QString InsertJob
    = QStringLiteral("INSERT INTO jobs (started, origin, schedule, settings, state) VALUES (?1, ?2, ?3, ?4, 'running')"
                     " RETURNING jobid");

// ?1 jobid, ?2 order, ?3 userid, ?4 login name, ?5 site type, ?6 aid, ?7 title, ?8 state, ?9 reason,
// ?10 time -> new postid.
inline const QString InsertPost
    = QStringLiteral("INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, reason, changed)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) RETURNING postid");

// ?1 postid, ?2 title as sent, ?3 body start as sent, ?4 time. Only from planned.
inline const QString MarkSending
    = QStringLiteral("UPDATE posts SET state = 'sending', sent_title = ?2, body_start = ?3, sending_at = ?4,"
                     " changed = ?4, reason = NULL WHERE postid = ?1 AND state = 'planned'");

// ?1 postid, ?2 url, ?3 urlid, ?4 time. Only from sending or unknown: one post is sent once.
inline const QString MarkSent = QStringLiteral("UPDATE posts SET state = 'sent', url = ?2, urlid = ?3, reason = NULL,"
                                               " changed = ?4 WHERE postid = ?1 AND state IN ('sending', 'unknown')");

// ?1 postid, ?2 state, ?3 reason, ?4 time.
inline const QString MarkState
    = QStringLiteral("UPDATE posts SET state = ?2, reason = ?3, changed = ?4 WHERE postid = ?1");

// ?1 title, ?2 url, ?3 site type, ?4 local time text, ?5 userid, ?6 jobid, ?7 aid -> new urlid.
inline const QString InsertJobUrl = QStringLiteral(
    "INSERT INTO urls (title, url, webtype, retime, userid, jobid, aid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
    " RETURNING urlid");

// ---- the publication record of each (account, article) pair ------------------------------

// ?1 postid (planned), ?2 time, ?3 1 when a sent pair may be sent again. The claim: a
// compare-and-set that gives the post's pair to the post only when no post holds it in
// flight and it was not sent (or repeats are allowed). One row changed: the post holds it.
inline const QString ClaimPair = QStringLiteral(
    "INSERT INTO publications (userid, aid, sent, postid, changed)"
    " SELECT userid, aid, 0, postid, ?2 FROM posts WHERE postid = ?1 AND state = 'planned' AND userid > 0 AND aid > 0"
    " ON CONFLICT (userid, aid) DO UPDATE SET postid = excluded.postid, changed = excluded.changed"
    " WHERE publications.postid IS NULL AND (publications.sent = 0 OR ?3 = 1)");

// ?1 postid -> the post's state and pair, and the pair's record (NULLs when it has none).
inline const QString PairOfPost
    = QStringLiteral("SELECT p.state, p.userid, p.aid, pub.sent, pub.postid AS holder FROM posts p"
                     " LEFT JOIN publications pub ON pub.userid = p.userid AND pub.aid = p.aid WHERE p.postid = ?1");

// ?1 userid, ?2 aid -> the pair's record.
inline const QString PairRecord
    = QStringLiteral("SELECT sent, postid AS holder FROM publications WHERE userid = ?1 AND aid = ?2");

// ?1 postid, ?2 time. The post's outcome is known: it no longer holds its pair in flight.
inline const QString ReleasePair
    = QStringLiteral("UPDATE publications SET postid = NULL, changed = ?2 WHERE postid = ?1");

// ?1 postid, ?2 time. A hold that its post no longer backs ends.
inline const QString ReleaseStaleHold
    = QStringLiteral("UPDATE publications SET postid = NULL, changed = ?2 WHERE postid = ?1 AND NOT EXISTS"
                     " (SELECT 1 FROM posts p WHERE p.postid = ?1 AND p.state IN ('sending', 'unknown'))");

// ?1 userid, ?2 aid, ?3 url, ?4 time, ?5 postid. The pair was published (by post ?5, whose
// hold ends; a hold of another post stays until that post is settled).
inline const QString RecordPairSent = QStringLiteral(
    "INSERT INTO publications (userid, aid, sent, url, changed) VALUES (?1, ?2, 1, ?3, ?4)"
    " ON CONFLICT (userid, aid) DO UPDATE SET sent = 1, url = excluded.url, changed = excluded.changed,"
    " postid = CASE WHEN publications.postid = ?5 THEN NULL ELSE publications.postid END");

// ?1 reason, ?2 time. A restored copy: its planned and sending posts become unknown, each
// since the time of its job (a post still planned in the copy was not sent before it).
inline const QString RestoredInFlight
    = QStringLiteral("UPDATE posts SET state = 'unknown', reason = ?1, changed = ?2,"
                     " sending_at = coalesce(sending_at, (SELECT j.started FROM jobs j WHERE j.jobid = posts.jobid))"
                     " WHERE state IN ('planned', 'sending')");
// ?1 reason, ?2 time. ...and each holds its pair, unless another post does or it was sent.
inline const QString RestoredHolds = QStringLiteral(
    "INSERT INTO publications (userid, aid, sent, postid, changed)"
    " SELECT userid, aid, 0, max(postid), ?2 FROM posts WHERE state = 'unknown' AND reason = ?1 AND userid > 0"
    " AND aid > 0 GROUP BY userid, aid"
    " ON CONFLICT (userid, aid) DO UPDATE SET postid = excluded.postid, changed = excluded.changed"
    " WHERE publications.postid IS NULL AND publications.sent = 0");
// ?1 reason -> per job, how many posts a restore made unknown.
inline const QString RestoredCounts = QStringLiteral(
    "SELECT jobid, count(*) AS n FROM posts WHERE state = 'unknown' AND reason = ?1 GROUP BY jobid ORDER BY jobid");
// A restored copy's jobs that were running when it was made.
inline const QString RestoredRunning = QStringLiteral("UPDATE jobs SET state = 'interrupted' WHERE state = 'running'");

// ?1 postid. One post.
inline const QString GetPost = QStringLiteral(
    "SELECT postid, jobid, ord, userid, username, webtype, aid, title, state, url, reason, sent_title, body_start,"
    " sending_at, changed FROM posts WHERE postid = ?1");

// ?1 jobid, ?2 state, ?3 ended (NULL while it may still run).
inline const QString SetJobState = QStringLiteral("UPDATE jobs SET state = ?2, ended = ?3 WHERE jobid = ?1");

// ?1 jobid or NULL (every job). The job rows with the counts of their posts.
inline const QString ListJobs = QStringLiteral(
    "SELECT j.jobid, j.started, j.ended, j.origin, j.schedule, j.settings, j.state, count(p.postid) AS total,"
    " coalesce(sum(p.state = 'planned'), 0) AS planned, coalesce(sum(p.state = 'sending'), 0) AS sending,"
    " coalesce(sum(p.state = 'sent'), 0) AS sent, coalesce(sum(p.state = 'failed'), 0) AS failed,"
    " coalesce(sum(p.state = 'unknown'), 0) AS unknown, coalesce(sum(p.state = 'skipped'), 0) AS skipped"
    " FROM jobs j LEFT JOIN posts p ON p.jobid = j.jobid WHERE (?1 IS NULL OR j.jobid = ?1)"
    " GROUP BY j.jobid ORDER BY j.jobid");

// ?1 jobid. The plan in its order.
inline const QString ListPosts = QStringLiteral(
    "SELECT postid, jobid, ord, userid, username, webtype, aid, title, state, url, reason, sent_title, body_start,"
    " sending_at, changed FROM posts WHERE jobid = ?1 ORDER BY ord");

// ?1 jobid. How many accounts still have a planned post in the job (the job page's count of
// the account runs left).
inline const QString AccountsWithPlannedPosts
    = QStringLiteral("SELECT count(DISTINCT userid) FROM posts WHERE jobid = ?1 AND state = 'planned'");

// ?1 userid, ?2 aid: the pair was published by some job (its record outlives pruned jobs).
inline const QString SentPair
    = QStringLiteral("SELECT 1 FROM publications WHERE userid = ?1 AND aid = ?2 AND sent = 1");

// ?1 a JSON array of aids. Every (aid, userid) published by some job among those articles, in
// one pass over the sent pairs' index by article: what SentPair answers for each of their pairs.
inline const QString SentPairsOfArticles = QStringLiteral(
    "SELECT aid, userid FROM publications WHERE sent = 1 AND aid IN (SELECT value FROM json_each(?1))");

// ?1 userid. Every address recorded for the account.
inline const QString UrlsOfAccount
    = QStringLiteral("SELECT url FROM urls WHERE userid = ?1 AND url IS NOT NULL AND url <> '' ORDER BY urlid");

// ?1 jobid, ?2 reason, ?3 time. Giving up the rest of a job: planned -> skipped, sending ->
// unknown; the job, unless it runs, stopped (?2 time).
inline const QString AbandonPlanned = QStringLiteral(
    "UPDATE posts SET state = 'skipped', reason = ?2, changed = ?3 WHERE jobid = ?1 AND state = 'planned'");
inline const QString AbandonSending = QStringLiteral(
    "UPDATE posts SET state = 'unknown', reason = ?2, changed = ?3 WHERE jobid = ?1 AND state = 'sending'");
inline const QString AbandonJob
    = QStringLiteral("UPDATE jobs SET state = 'stopped', ended = ?2 WHERE jobid = ?1 AND state <> 'running'");

// Jobs left running by a process that is gone.
inline const QString InterruptRunning = QStringLiteral("UPDATE jobs SET state = 'interrupted' WHERE state = 'running'");

// ?1 jobid: 1 when some post of the job is still in flight (sending or unknown).
inline const QString JobHasOpenPosts
    = QStringLiteral("SELECT EXISTS (SELECT 1 FROM posts WHERE jobid = ?1 AND state IN ('sending', 'unknown'))");

// ?1 jobid. A job's rows, posts first (urls rows stay).
inline const QString DeletePostsOfJob = QStringLiteral("DELETE FROM posts WHERE jobid = ?1");
inline const QString DeleteJob = QStringLiteral("DELETE FROM jobs WHERE jobid = ?1");

} // namespace LedgerStatements
