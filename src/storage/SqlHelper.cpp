#include "storage/SqlHelper.h"

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"
#include "storage/Database.h"
#include "storage/HealthRows.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using Harbek::Helper::DataRow;
using Harbek::Helper::DataTable;
using Harbek::Helper::MySecurity;
using Harbek::Helper::SQLiteHelper;

namespace {

DataTable firstTable(const QString &sql, const QVariantList &values)
{
    Harbek::Helper::DataSet set = SQLiteHelper::ExecuteDataSet(Database::current().connection(), sql, values);
    return set.Tables.isEmpty() ? DataTable() : std::move(set.Tables.first());
}

} // namespace

DataTable SqlHelper::getGroups(GroupKind kind)
{
    return firstTable(Catalogue::ListGroups, { static_cast<int>(kind) });
}

namespace {

// Replaces the userpass of a row with its plain text, in place. When the seal cannot be opened the
// value is cleared instead, so neither the sealed text nor an empty string can pass for the
// password.
void openUserPassword(Harbek::Helper::DataRow &row)
{
    static const QString column = QStringLiteral("userpass");
    if (const std::optional<QString> plain = SqlHelper::openPassword(row.value(column)))
        row.setValue(column, *plain);
    else
        row.clearValue(column);
}

} // namespace

DataTable SqlHelper::getUsers(const QString &groupid, const QString &webtype)
{
    DataTable table = firstTable(Catalogue::ListAccounts, { idValue(groupid), filterText(webtype) });
    // The loop takes each row by reference because opening the password rewrites the row inside
    // the table that is returned.
    for (Harbek::Helper::DataRow &row : table.Rows)
        openUserPassword(row);
    return table;
}

void SqlHelper::forEachUser(
    const QString &groupid, const QString &webtype, const std::function<void(Harbek::Helper::DataRow &row)> &onRow)
{
    Harbek::Helper::SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::ListAccounts,
        { idValue(groupid), filterText(webtype) }, [&onRow](Harbek::Helper::DataRow &row) {
            openUserPassword(row);
            onRow(row);
        });
}

DataTable SqlHelper::getArticles(const QString &groupid)
{
    return firstTable(Catalogue::ListArticles, { idValue(groupid) });
}

DataTable SqlHelper::getUrls(const QString &webtype)
{
    return firstTable(Catalogue::ListUrls, { filterText(webtype) });
}

DataTable SqlHelper::getWords(const QString &groupid)
{
    return firstTable(Catalogue::ListWords, { idValue(groupid) });
}

void SqlHelper::forEachArticle(const QString &groupid, const std::function<void(DataRow &row)> &onRow)
{
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::ListArticles, { idValue(groupid) }, onRow);
}

void SqlHelper::forEachUrl(const QString &webtype, const std::function<void(DataRow &row)> &onRow)
{
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::ListUrls, { filterText(webtype) }, onRow);
}

void SqlHelper::forEachWord(const QString &groupid, const std::function<void(DataRow &row)> &onRow)
{
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::ListWords, { idValue(groupid) }, onRow);
}

std::optional<Harbek::Helper::DataRow> SqlHelper::getUser(const QString &userid)
{
    DataTable table = firstTable(Catalogue::GetAccount, { idValue(userid) });
    if (table.Rows.isEmpty())
        return std::nullopt;
    DataRow &row = table.Rows.first();
    openUserPassword(row);
    const QString proxyPass = QStringLiteral("proxy_pass");
    if (const std::optional<QString> plain = SqlHelper::openPassword(row.value(proxyPass)))
        row.setValue(proxyPass, *plain);
    else
        row.clearValue(proxyPass);
    return row;
}

std::optional<Harbek::Helper::DataRow> SqlHelper::getArticle(const QString &aid)
{
    DataTable table = firstTable(Catalogue::GetArticle, { idValue(aid) });
    if (table.Rows.isEmpty())
        return std::nullopt;
    return table.Rows.first();
}

void SqlHelper::saveUrl(const QString &title, const QString &url, const QString &webtype)
{
    SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::InsertUrl,
        { title, url, webtype, timeText(QDateTime::currentDateTime()) });
}

QString SqlHelper::sealPassword(const QString &plain)
{
    return MySecurity::SEncryptString(plain);
}

std::optional<QString> SqlHelper::openPassword(const QString &stored)
{
    if (!stored.startsWith(MySecurity::Marker()))
        return stored;
    // Only SecurityError is turned into "no password"; any other exception travels on to the
    // caller.
    try {
        return MySecurity::SDecryptString(stored);
    } catch (const Harbek::Helper::SecurityError &) {
        return std::nullopt;
    }
}

QVariant SqlHelper::idValue(const QString &idText)
{
    if (idText.isEmpty())
        return QVariant();
    // "12" is bound as the number 12, while "12a" stays text. Digits too large for 64 bits also
    // leave ok false and are bound as text, so an overflow cannot turn into some other row's id.
    bool ok = false;
    const qlonglong id = idText.toLongLong(&ok, 10);
    return ok ? QVariant(id) : QVariant(idText);
}

QVariant SqlHelper::filterText(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString SqlHelper::timeText(const QDateTime &localTime)
{
    // Fixed widths from year down to second make text order equal to time order, which sorting by
    // retime relies on.
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Runs `sql` once per batch of Catalogue::IdBatch ids (after the `head` values), all in one
// transaction; the rows changed.
int inBatches(const QString &sql, const QVariantList &head, const std::vector<qint64> &ids)
{
    int changed = 0;
    if (ids.empty())
        return 0;
    SQLiteHelper::InTransaction(Database::current().connection(), [&] {
        QVariantList values;
        for (std::size_t at = 0; at < ids.size(); at += Catalogue::IdBatch) {
            values = head;
            for (std::size_t i = at; i < at + Catalogue::IdBatch; ++i)
                values << (i < ids.size() ? QVariant(ids[i]) : QVariant());
            changed += SQLiteHelper::ExecuteNonQuery(Database::current().connection(), sql, values);
        }
    });
    return changed;
}

// Reads `sql` once per batch of ids and hands each row to `onRow`.
void readBatches(
    const QString &sql, const std::vector<qint64> &ids, const std::function<void(Harbek::Helper::DataRow &row)> &onRow)
{
    QVariantList values;
    for (std::size_t at = 0; at < ids.size(); at += Catalogue::IdBatch) {
        values.clear();
        for (std::size_t i = at; i < at + Catalogue::IdBatch; ++i)
            values << (i < ids.size() ? QVariant(ids[i]) : QVariant());
        SQLiteHelper::ExecuteEach(Database::current().connection(), sql, values, onRow);
    }
}

// The rows of `byId` in the order of `ids` (each id once, ids with no row left out).
template<typename Record> QList<Record> inIdOrder(const std::vector<qint64> &ids, QHash<qint64, Record> &byId)
{
    // Ids 7, 3, 7, 9 with rows for 3 and 7 give the records 7, 3: the second 7 finds its row
    // already taken, and 9 has none. The hash is used up on the way, so the caller must not read
    // it afterwards.
    QList<Record> out;
    out.reserve(byId.size());
    for (qint64 id : ids) {
        auto found = byId.find(id);
        if (found == byId.end())
            continue;
        // The record is moved out before erase, which destroys the entry and ends the use of the
        // iterator.
        out.append(std::move(*found));
        byId.erase(found);
    }
    return out;
}

} // namespace

namespace {

// The bound values of an account's proxy: NULL for none, the password sealed.
QVariant proxyValue(const QString &proxy)
{
    return proxy.isEmpty() ? QVariant() : QVariant(proxy);
}

QVariant proxyPasswordValue(const QString &proxy, const QString &password)
{
    return proxy.isEmpty() || password.isEmpty() ? QVariant() : QVariant(SqlHelper::sealPassword(password));
}

} // namespace

qint64 SqlHelper::addAccount(const QString &name, const QString &password, const QString &groupId,
    const QString &webType, const QString &proxy, const QString &proxyPassword)
{
    return SQLiteHelper::ExecuteScalar(Database::current().connection(), Catalogue::InsertAccountWithProxy,
        { name, sealPassword(password), idValue(groupId), webType, proxyValue(proxy),
            proxyPasswordValue(proxy, proxyPassword) })
        .toLongLong();
}

int SqlHelper::setAccountProxy(qint64 userid, const QString &proxy, const QString &proxyPassword)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::SetAccountProxy,
        { proxyValue(proxy), proxyPasswordValue(proxy, proxyPassword), userid });
}

int SqlHelper::updateAccount(
    qint64 userid, const QString &name, const QString &password, const QString &groupId, const QString &webType)
{
    int changed = 0;
    const auto update = [&] {
        // Compared opened: a seal differs on every write, even of the same password. One that
        // cannot be opened counts as changed, as whatever is saved now replaces it.
        const std::optional<AccountRecord> before = getAccount(userid);
        changed = SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::UpdateAccount,
            { name, sealPassword(password), idValue(groupId), webType, userid });
        if (changed > 0 && before
            && (before->username != name || before->webtype != webType || before->password != password))
            HealthRows::forget(userid);
    };
    // The health goes with the credentials or not at all.
    if (SQLiteHelper::InTransactionNow(Database::current().connection()))
        update();
    else
        SQLiteHelper::InTransaction(Database::current().connection(), update);
    return changed;
}

int SqlHelper::deleteAccounts(const std::vector<qint64> &userids)
{
    return inBatches(Catalogue::DeleteAccounts, {}, userids);
}

int SqlHelper::moveAccountsToGroup(const std::vector<qint64> &userids, const QString &groupId)
{
    // The group id is the head value, bound before the ids of each batch. Empty text gives NULL
    // and so takes the accounts out of their group.
    return inBatches(Catalogue::MoveAccountsToGroup, { idValue(groupId) }, userids);
}

std::optional<AccountRecord> SqlHelper::getAccount(qint64 userid)
{
    std::optional<AccountRecord> account;
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::GetAccount, { userid }, [&](DataRow &row) {
        AccountRecord record;
        record.userid = row.value(qsizetype(0)).toLongLong();
        record.username = row.value(1);
        record.password = openPassword(row.value(2));
        record.webtype = row.value(3);
        record.groupid = row.value(4);
        record.proxy = row.value(5);
        record.proxyPassword = openPassword(row.value(6));
        account = std::move(record);
    });
    return account;
}

QList<AccountRecord> SqlHelper::accountsForSend(const std::vector<qint64> &userids)
{
    QHash<qint64, AccountRecord> byId;
    byId.reserve(qsizetype(userids.size()));
    readBatches(Catalogue::AccountsForSend, userids, [&](DataRow &row) {
        AccountRecord record;
        record.userid = row.value(qsizetype(0)).toLongLong();
        record.username = row.value(1);
        // This statement has no password column, so webtype is column 2 here and not 3 as in
        // getAccount. The record's password keeps its std::nullopt.
        record.webtype = row.value(2);
        byId.insert(record.userid, std::move(record));
    });
    return inIdOrder(userids, byId);
}

qint64 SqlHelper::addArticle(const QString &title, const QString &html, const QString &tags, const QString &groupId)
{
    return SQLiteHelper::ExecuteScalar(
        Database::current().connection(), Catalogue::InsertArticle, { title, html, tags, idValue(groupId) })
        .toLongLong();
}

int SqlHelper::updateArticle(qint64 aid, const QString &title, const QString &html, const QString &tags)
{
    return SQLiteHelper::ExecuteNonQuery(
        Database::current().connection(), Catalogue::UpdateArticle, { title, html, tags, aid });
}

QList<AccountRecord> SqlHelper::accountsForSend(const ListQuery::Statement &list)
{
    QList<AccountRecord> out;
    eachAccountForSend(list, [&out](AccountRecord &&record) { out.append(std::move(record)); });
    return out;
}

void SqlHelper::eachAccountForSend(
    const ListQuery::Statement &list, const std::function<void(AccountRecord &&account)> &onAccount)
{
    SQLiteHelper::ExecuteEach(Database::current().connection(), list.sql, list.values, [&onAccount](DataRow &row) {
        AccountRecord record;
        record.userid = row.value(qsizetype(0)).toLongLong();
        record.username = row.value(1);
        record.webtype = row.value(2);
        onAccount(std::move(record));
    });
}

int SqlHelper::deleteArticles(const std::vector<qint64> &aids)
{
    return inBatches(Catalogue::DeleteArticles, {}, aids);
}

int SqlHelper::moveArticlesToGroup(const std::vector<qint64> &aids, const QString &groupId)
{
    return inBatches(Catalogue::MoveArticlesToGroup, { idValue(groupId) }, aids);
}

QList<ArticleRecord> SqlHelper::articlesById(const std::vector<qint64> &aids)
{
    // Rows are gathered by aid first, since batches do not keep the caller's order. The bodies of
    // all chosen articles are in memory at once, so the size of the selection matters.
    QHash<qint64, ArticleRecord> byId;
    readBatches(Catalogue::ArticlesById, aids, [&](DataRow &row) {
        ArticleRecord record;
        record.aid = row.value(qsizetype(0)).toLongLong();
        record.title = row.value(1);
        record.content = row.value(2);
        record.tags = row.value(3);
        record.groupid = row.value(4);
        byId.insert(record.aid, std::move(record));
    });
    return inIdOrder(aids, byId);
}

int SqlHelper::deleteUrls(const std::vector<qint64> &urlids)
{
    return inBatches(Catalogue::DeleteUrls, {}, urlids);
}

int SqlHelper::deleteAccount(qint64 userid)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::DeleteAccount, { userid });
}

int SqlHelper::deleteArticle(qint64 aid)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::DeleteArticle, { aid });
}

int SqlHelper::deleteKeyword(qint64 wordid)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::DeleteKeyword, { wordid });
}

int SqlHelper::deleteUrl(qint64 urlid)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::DeleteUrl, { urlid });
}

int SqlHelper::moveAccountToGroup(qint64 userid, const QString &groupId)
{
    return SQLiteHelper::ExecuteNonQuery(
        Database::current().connection(), Catalogue::MoveAccountToGroup, { idValue(groupId), userid });
}

int SqlHelper::moveArticleToGroup(qint64 aid, const QString &groupId)
{
    return SQLiteHelper::ExecuteNonQuery(
        Database::current().connection(), Catalogue::MoveArticleToGroup, { idValue(groupId), aid });
}

int SqlHelper::moveKeywordToGroup(qint64 wordid, const QString &groupId)
{
    return SQLiteHelper::ExecuteNonQuery(
        Database::current().connection(), Catalogue::MoveKeywordToGroup, { idValue(groupId), wordid });
}

void SqlHelper::forEachRow(const ListQuery::Statement &list, const std::function<void(DataRow &row)> &onRow)
{
    SQLiteHelper::ExecuteEach(Database::current().connection(), list.sql, list.values, onRow);
}

QList<AccountRecord> SqlHelper::accountsToCheck(const QString &groupid, const QString &webtype)
{
    QList<AccountRecord> out;
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::AccountsToCheck,
        { idValue(groupid), filterText(webtype) }, [&out](DataRow &row) {
            AccountRecord record;
            record.userid = row.value(qsizetype(0)).toLongLong();
            record.username = row.value(1);
            record.webtype = row.value(2);
            out.append(std::move(record));
        });
    return out;
}

QStringList SqlHelper::accountNamesOfType(const QString &webtype)
{
    QStringList names;
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::ListAccountNamesOfType, { webtype },
        [&names](DataRow &row) { names.append(row.value(QStringLiteral("username"))); });
    return names;
}

QSet<QString> SqlHelper::storedAccountNames(const QStringList &names, const QString &webtype)
{
    // The names go in as one bound JSON array per statement, so the lookup costs what the
    // file holds, not what the table holds; the batches keep that text small.
    constexpr qsizetype NamesPerStatement = 20000;
    QSet<QString> stored;
    for (qsizetype from = 0; from < names.size(); from += NamesPerStatement) {
        QJsonArray batch;
        for (qsizetype i = from; i < std::min(names.size(), from + NamesPerStatement); ++i)
            batch.append(names.at(i));
        const QString json = QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        SQLiteHelper::ExecuteEachValues(Database::current().connection(), Catalogue::ListStoredAccountNames,
            { json, webtype }, [&stored](const QVariantList &row) { stored.insert(row.value(0).toString()); });
    }
    return stored;
}

QString SqlHelper::firstSealedPassword()
{
    return SQLiteHelper::ExecuteScalar(
        Database::current().connection(), Catalogue::FirstSealedPassword, { MySecurity::Marker() })
        .toString();
}

qint64 SqlHelper::addKeyword(const QString &word, const QString &url, const QString &groupId)
{
    return SQLiteHelper::ExecuteScalar(
        Database::current().connection(), Catalogue::InsertKeyword, { word, url, idValue(groupId) })
        .toLongLong();
}

int SqlHelper::updateKeyword(qint64 wordid, const QString &word, const QString &url, const QString &groupId)
{
    return SQLiteHelper::ExecuteNonQuery(
        Database::current().connection(), Catalogue::UpdateKeyword, { word, url, idValue(groupId), wordid });
}

std::optional<QStringList> SqlHelper::getKeyword(qint64 wordid)
{
    std::optional<QStringList> keyword;
    SQLiteHelper::ExecuteEach(Database::current().connection(), Catalogue::GetKeyword, { wordid },
        [&keyword](DataRow &row) { keyword = row.values(); });
    return keyword;
}

int SqlHelper::deleteKeywords(const std::vector<qint64> &wordids)
{
    return inBatches(Catalogue::DeleteKeywords, {}, wordids);
}

qint64 SqlHelper::addArticleFromFile(
    const QString &title, const QString &body, const QString &groupId, const QString &tags)
{
    if (tags.isEmpty())
        return SQLiteHelper::ExecuteScalar(
            Database::current().connection(), Catalogue::InsertArticleFromFile, { title, body, idValue(groupId) })
            .toLongLong();
    return SQLiteHelper::ExecuteScalar(Database::current().connection(), Catalogue::InsertArticleFromFileWithTags,
        { title, body, idValue(groupId), tags })
        .toLongLong();
}

qint64 SqlHelper::addGroup(const QString &name, GroupKind kind)
{
    return SQLiteHelper::ExecuteScalar(
        Database::current().connection(), Catalogue::InsertGroup, { name, static_cast<int>(kind) })
        .toLongLong();
}

int SqlHelper::renameGroup(qint64 groupid, const QString &name)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), Catalogue::RenameGroup, { name, groupid });
}

void SqlHelper::inTransaction(const std::function<void()> &work)
{
    SQLiteHelper::InTransaction(Database::current().connection(), work);
}
