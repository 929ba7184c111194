#pragma once

#include <QString>

// Every statement run against the database, as fixed texts. Values are only ever bound, in
// the order the ?N parameters give; no statement text is assembled from values.
//
// - Identifiers and group ids are bound as integers (SqlHelper::idValue), kinds as the
//   integer of GlobalConfig::gtype, everything else as text.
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

// ?1 group id or NULL, ?2 site-type key or NULL. SqlHelper::getUsers: UserControl_Users.
inline const QString ListAccounts
    = QStringLiteral("SELECT userid, username, userpass, webtype, groupid FROM users"
                     " WHERE (?1 IS NULL OR groupid = ?1) AND (?2 IS NULL OR webtype = ?2) ORDER BY userid");

// ?1 group id or NULL. SqlHelper::getArticles: UserControl_Article, FormSelectArticle.
inline const QString ListArticles = QStringLiteral(
    "SELECT aid, title, content, tags, groupid FROM articles WHERE (?1 IS NULL OR groupid = ?1) ORDER BY aid");

// ?1 site-type key or NULL. SqlHelper::getUrls: UserControl_Urls; ThreadRun once per job.
inline const QString ListUrls = QStringLiteral(
    "SELECT urlid, title, url, webtype, retime FROM urls WHERE (?1 IS NULL OR webtype = ?1) ORDER BY urlid");

// ?1 group id or NULL. SqlHelper::getWords: UserControl_Words; ThreadRun once per job.
inline const QString ListWords
    = QStringLiteral("SELECT wordid, word, url, groupid FROM words WHERE (?1 IS NULL OR groupid = ?1) ORDER BY wordid");

// ?1 site-type key. The login names already stored for one site type: the duplicate check
// of the command line's account import.
inline const QString ListAccountNamesOfType
    = QStringLiteral("SELECT username FROM users WHERE webtype = ?1 ORDER BY userid");

// ?1 the seal marker. One sealed password, to learn before any work whether the per-user key
// at hand opens the stored data (the command line's start).
inline const QString FirstSealedPassword
    = QStringLiteral("SELECT userpass FROM users WHERE substr(userpass, 1, length(?1)) = ?1 ORDER BY userid LIMIT 1");

// ---- accounts ---------------------------------------------------------------------------

// ?1 username, ?2 userpass (sealed), ?3 group id, ?4 site-type key -> new userid.
// ExecuteScalar from UserControl_Users (add); ExecuteNonQuery once per record from the import.
inline const QString InsertAccount = QStringLiteral(
    "INSERT INTO users (username, userpass, groupid, webtype) VALUES (?1, ?2, ?3, ?4) RETURNING userid");

// ?1 username, ?2 userpass (sealed), ?3 group id, ?4 site-type key; then ?5 userid.
// UserControl_Users (edit).
inline const QString UpdateAccount
    = QStringLiteral("UPDATE users SET username = ?1, userpass = ?2, groupid = ?3, webtype = ?4 WHERE userid = ?5");

// ?1 userid. UserControl_Users (delete, after asking).
inline const QString DeleteAccount = QStringLiteral("DELETE FROM users WHERE userid = ?1");

// ?1 ... ?IdBatch userids. SqlHelper::deleteAccounts (a selection, in one transaction).
inline const QString DeleteAccounts = QStringLiteral("DELETE FROM users WHERE userid IN ") + idSlots(1);

// ?1 group id; then ?2 ... userids. SqlHelper::moveAccountsToGroup.
inline const QString MoveAccountsToGroup
    = QStringLiteral("UPDATE users SET groupid = ?1 WHERE userid IN ") + idSlots(2);

// ?1 userid. One account with its sealed password: the editor, the job just before a post.
inline const QString GetAccount
    = QStringLiteral("SELECT userid, username, userpass, webtype, groupid FROM users WHERE userid = ?1");

// ?1 ... userids. What a send job is handed for the selected accounts (no password).
inline const QString AccountsForSend
    = QStringLiteral("SELECT userid, username, webtype FROM users WHERE userid IN ") + idSlots(1);

// ?1 group id; then ?2 userid. The regroup command of the accounts page.
inline const QString MoveAccountToGroup = QStringLiteral("UPDATE users SET groupid = ?1 WHERE userid = ?2");

// ---- articles ---------------------------------------------------------------------------

// ?1 title, ?2 HTML body, ?3 tags, ?4 group id -> new aid. UserControl_Article (add).
inline const QString InsertArticle
    = QStringLiteral("INSERT INTO articles (title, content, tags, groupid) VALUES (?1, ?2, ?3, ?4) RETURNING aid");

// ?1 title, ?2 HTML body, ?3 tags; then ?4 aid. The group stays as it is. UserControl_Article (edit).
inline const QString UpdateArticle
    = QStringLiteral("UPDATE articles SET title = ?1, content = ?2, tags = ?3 WHERE aid = ?4");

// ?1 aid. UserControl_Article (delete).
inline const QString DeleteArticle = QStringLiteral("DELETE FROM articles WHERE aid = ?1");

// ?1 ... aids. SqlHelper::deleteArticles.
inline const QString DeleteArticles = QStringLiteral("DELETE FROM articles WHERE aid IN ") + idSlots(1);

// ?1 group id; then ?2 ... aids. SqlHelper::moveArticlesToGroup.
inline const QString MoveArticlesToGroup
    = QStringLiteral("UPDATE articles SET groupid = ?1 WHERE aid IN ") + idSlots(2);

// ?1 ... aids: whole articles, body included (the editor, the records of a send job).
inline const QString ArticlesById
    = QStringLiteral("SELECT aid, title, content, tags, groupid FROM articles WHERE aid IN ") + idSlots(1);

// ?1 group id; then ?2 aid. UserControl_Article (move to group).
inline const QString MoveArticleToGroup = QStringLiteral("UPDATE articles SET groupid = ?1 WHERE aid = ?2");

// ?1 title (the file name), ?2 HTML body, ?3 group id -> new aid; tags stay NULL (read as
// empty text). The text-file import of the articles page.
inline const QString InsertArticleFromFile
    = QStringLiteral("INSERT INTO articles (title, content, groupid) VALUES (?1, ?2, ?3) RETURNING aid");

// ---- keywords ---------------------------------------------------------------------------

// ?1 anchor text, ?2 link target, ?3 group id -> new wordid. UserControl_Words (add).
inline const QString InsertKeyword
    = QStringLiteral("INSERT INTO words (word, url, groupid) VALUES (?1, ?2, ?3) RETURNING wordid");

// ?1 anchor text, ?2 link target, ?3 group id; then ?4 wordid. UserControl_Words (edit).
inline const QString UpdateKeyword
    = QStringLiteral("UPDATE words SET word = ?1, url = ?2, groupid = ?3 WHERE wordid = ?4");

// ?1 group id; then ?2 wordid. The command line's move of keywords.
inline const QString MoveKeywordToGroup = QStringLiteral("UPDATE words SET groupid = ?1 WHERE wordid = ?2");

// ?1 wordid. UserControl_Words (delete).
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

// ?1 title, ?2 post address, ?3 site-type key, ?4 local time text. SqlHelper::saveUrl, from
// the send engine after each successful post.
inline const QString InsertUrl
    = QStringLiteral("INSERT INTO urls (title, url, webtype, retime) VALUES (?1, ?2, ?3, ?4)");

// ?1 urlid. UserControl_Urls (delete).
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

// Removed from a restored database, which is then the five tables as they were.
inline const QString DropBackupFiles = QStringLiteral("DROP TABLE postloom_backup_files");

// A backup file keeps no journal beside it once it is written.
inline const QString SingleFileJournal = QStringLiteral("PRAGMA journal_mode=DELETE");

} // namespace Catalogue
