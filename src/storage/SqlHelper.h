#pragma once

#include "sdk/Helper/DataTable.h"
#include "storage/GroupKind.h"
#include "storage/ListQuery.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// One account as stored, its password opened (SqlHelper::getAccount) or not read at all
// (SqlHelper::accountsForSend).
struct AccountRecord
{
    qint64 userid = 0;
    QString username;
    // Opened; std::nullopt when the stored seal cannot be opened (or it was not read).
    std::optional<QString> password;
    QString webtype;
    QString groupid;
    // The account's own proxy: its URL without the password (empty: none), and the password,
    // opened (empty when none; std::nullopt when its seal cannot be opened, or not read).
    QString proxy = QString();
    std::optional<QString> proxyPassword = std::nullopt;
};

// One article as stored, body included.
struct ArticleRecord
{
    qint64 aid = 0;
    QString title;
    QString content;
    QString tags;
    QString groupid;
};

// The five list queries, the published-URL insert of the send engine and the sealing of
// account passwords. Everything runs on Database::current(); the lists throw
// Harbek::Helper::SqlError when the database cannot be read.
class SqlHelper final
{
public:
    SqlHelper() = delete;

    // Groups of one kind, in groupid order.
    static Harbek::Helper::DataTable getGroups(GroupKind kind);
    // Accounts, filtered by group id and site-type key (empty text: no filter on that column).
    // Each userpass is opened; a sealed one that cannot be opened is marked as holding no value
    // (DataRow::hasValue("userpass") is false), which is distinct from an empty password.
    static Harbek::Helper::DataTable getUsers(const QString &groupid, const QString &webtype);
    // The same rows as getUsers, handed over one at a time as they are read (long lists).
    static void forEachUser(
        const QString &groupid, const QString &webtype, const std::function<void(Harbek::Helper::DataRow &row)> &onRow);
    static Harbek::Helper::DataTable getArticles(const QString &groupid);
    static Harbek::Helper::DataTable getUrls(const QString &webtype);
    static Harbek::Helper::DataTable getWords(const QString &groupid);
    // The same rows as getArticles / getUrls / getWords, handed over one at a time as they are
    // read (the command line's listings and exports of long tables). The row is only valid
    // during the call.
    static void forEachArticle(const QString &groupid, const std::function<void(Harbek::Helper::DataRow &row)> &onRow);
    static void forEachUrl(const QString &webtype, const std::function<void(Harbek::Helper::DataRow &row)> &onRow);
    static void forEachWord(const QString &groupid, const std::function<void(Harbek::Helper::DataRow &row)> &onRow);

    // ---- the pages' statements, one function each ------------------------------------------
    // Each throws Harbek::Helper::SqlError. Commands over a selection run as one transaction
    // of batched statements over the ids and return the number of rows they changed.

    // The new userid (0 or less: nothing inserted). The password is sealed here, and so is
    // the proxy's (`proxy`: its URL without the password, empty for none).
    static qint64 addAccount(const QString &name, const QString &password, const QString &groupId,
        const QString &webType, const QString &proxy = QString(), const QString &proxyPassword = QString());
    // The account's own proxy (`proxy` its URL without the password, empty for none; the
    // password sealed here). The rows changed (0: no such account). The account's health is
    // left as it is until its next check or post.
    static int setAccountProxy(qint64 userid, const QString &proxy, const QString &proxyPassword);
    // The rows changed (0: no such account). The password is sealed here. A changed login
    // name, password or site type leaves the account unchecked (HealthRows::forget): the
    // last check judged credentials it no longer has, and a send would otherwise keep
    // leaving out an account the operator has just put right. A new group alone keeps it.
    static int updateAccount(
        qint64 userid, const QString &name, const QString &password, const QString &groupId, const QString &webType);
    static int deleteAccounts(const std::vector<qint64> &userids);
    static int moveAccountsToGroup(const std::vector<qint64> &userids, const QString &groupId);
    // One account with its password opened (the editor; the send job just before a post);
    // std::nullopt when no account has that id.
    static std::optional<AccountRecord> getAccount(qint64 userid);
    // The accounts of these ids in the order given, without their passwords (never read here);
    // ids with no account are left out.
    static QList<AccountRecord> accountsForSend(const std::vector<qint64> &userids);
    // The same for every account of a list's query (userid, username, webtype, in its order).
    static QList<AccountRecord> accountsForSend(const ListQuery::Statement &list);
    // The same, each account handed to `onAccount` as it is read: a million are not held twice.
    static void eachAccountForSend(
        const ListQuery::Statement &list, const std::function<void(AccountRecord &&account)> &onAccount);
    // The accounts a check covers, filtered as getUsers is, in userid order, without their
    // passwords (never read here).
    static QList<AccountRecord> accountsToCheck(const QString &groupid, const QString &webtype);
    // The login names of one site type's accounts, in userid order.
    static QStringList accountNamesOfType(const QString &webtype);
    // Those of `names` that an account of `webtype` already has as its login name (compared
    // exactly), looked up by name in a few statements however many accounts are stored (an
    // import's duplicates). Throws Harbek::Helper::SqlError when they cannot be read.
    static QSet<QString> storedAccountNames(const QStringList &names, const QString &webtype);
    // The stored userpass of the first account whose password is sealed; empty text when
    // none is (what a command tries the per-user key on before it writes anything).
    static QString firstSealedPassword();

    // An imported document: title, body, group and the import's tags (empty text: none, the
    // column stays NULL). The new aid (0 or less: nothing inserted).
    static qint64 addArticleFromFile(
        const QString &title, const QString &body, const QString &groupId, const QString &tags = QString());
    // The new aid (0 or less: nothing inserted).
    static qint64 addArticle(const QString &title, const QString &html, const QString &tags, const QString &groupId);
    // The rows changed (0: no such article); the group stays as it is.
    static int updateArticle(qint64 aid, const QString &title, const QString &html, const QString &tags);
    static int deleteArticles(const std::vector<qint64> &aids);
    static int moveArticlesToGroup(const std::vector<qint64> &aids, const QString &groupId);
    // Whole articles (bodies included) in the order given; ids with no article are left out.
    static QList<ArticleRecord> articlesById(const std::vector<qint64> &aids);

    static int deleteUrls(const std::vector<qint64> &urlids);

    // One record by id, each its own statement (the command line's bulk commands, which go
    // on past a record that fails). The rows changed (0: no such record).
    static int deleteAccount(qint64 userid);
    static int deleteArticle(qint64 aid);
    static int deleteKeyword(qint64 wordid);
    static int deleteUrl(qint64 urlid);
    static int moveAccountToGroup(qint64 userid, const QString &groupId);
    static int moveArticleToGroup(qint64 aid, const QString &groupId);
    static int moveKeywordToGroup(qint64 wordid, const QString &groupId);

    // Every row of a list's query, handed over one at a time as it is read (an export of the
    // whole list in its order and filter). The row is only valid during the call.
    static void forEachRow(
        const ListQuery::Statement &list, const std::function<void(Harbek::Helper::DataRow &row)> &onRow);

    // The new groupid (0 or less: nothing inserted).
    static qint64 addGroup(const QString &name, GroupKind kind);
    // The rows changed (0: no such group).
    static int renameGroup(qint64 groupid, const QString &name);

    // Runs `work` (calls of the functions above) as one transaction: committed when it
    // returns, rolled back when it throws (the failure is thrown on).
    static void inTransaction(const std::function<void()> &work);
    // The new wordid (0 or less: nothing inserted).
    static qint64 addKeyword(const QString &word, const QString &url, const QString &groupId);
    // The rows changed (0: no such keyword).
    static int updateKeyword(qint64 wordid, const QString &word, const QString &url, const QString &groupId);
    // (anchor text, link, group id) of one keyword; std::nullopt when no keyword has that id.
    static std::optional<QStringList> getKeyword(qint64 wordid);
    static int deleteKeywords(const std::vector<qint64> &wordids);

    // One account by id, its userpass opened as getUsers does, and its proxy_pass the same
    // way (no value when its seal cannot be opened); nullopt when there is none.
    static std::optional<Harbek::Helper::DataRow> getUser(const QString &userid);
    // One article by id; nullopt when there is none.
    static std::optional<Harbek::Helper::DataRow> getArticle(const QString &aid);

    // Records a published post with the current local time. Throws Harbek::Helper::SqlError
    // when it cannot be stored: a post whose address is lost must never pass for recorded.
    static void saveUrl(const QString &title, const QString &url, const QString &webtype);

    // The stored form of a password: sealed with the per-user key.
    static QString sealPassword(const QString &plain);
    // The plain password of a stored userpass. A value without the seal marker predates
    // sealing and comes back unchanged; a sealed value that cannot be opened (another user's
    // key, damaged) comes back as std::nullopt.
    static std::optional<QString> openPassword(const QString &stored);

    // The bound value of an identifier held as text: empty text -> NULL (no filter, or no
    // group), a decimal integer -> qlonglong. Any other text is bound as that text, which no
    // integer column equals: a filter on it matches nothing rather than everything.
    static QVariant idValue(const QString &idText);
    // The bound value of a text filter: empty text -> NULL (no filter), else the text.
    static QVariant filterText(const QString &text);

    // The fixed format of urls.retime (local time).
    static QString timeText(const QDateTime &localTime);
};
