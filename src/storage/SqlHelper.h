#pragma once

#include "sdk/Helper/DataTable.h"
#include "state/GlobalConfig.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The five list queries, the published-URL insert of the send engine and the sealing of
// account passwords. Everything runs on GlobalConfig::dbConn; the lists throw
// Harbek::Helper::SqlError when the database cannot be read.
class SqlHelper final
{
public:
    SqlHelper() = delete;

    // Groups of one kind, in groupid order.
    static Harbek::Helper::DataTable getGroups(GlobalConfig::gtype kind);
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

    // One account by id, its userpass opened as getUsers does; nullopt when there is none.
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
