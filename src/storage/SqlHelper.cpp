#include "storage/SqlHelper.h"

#include "sdk/Helper/MySecurity.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Catalogue.h"

#include <QDateTime>

using Harbek::Helper::DataTable;
using Harbek::Helper::MySecurity;
using Harbek::Helper::SQLiteHelper;

namespace {

DataTable firstTable(const QString &sql, const QVariantList &values)
{
    Harbek::Helper::DataSet set = SQLiteHelper::ExecuteDataSet(GlobalConfig::dbConn, sql, values);
    return set.Tables.isEmpty() ? DataTable() : std::move(set.Tables.first());
}

} // namespace

DataTable SqlHelper::getGroups(GlobalConfig::gtype kind)
{
    return firstTable(Catalogue::ListGroups, { static_cast<int>(kind) });
}

namespace {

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
    for (Harbek::Helper::DataRow &row : table.Rows)
        openUserPassword(row);
    return table;
}

void SqlHelper::forEachUser(
    const QString &groupid, const QString &webtype, const std::function<void(Harbek::Helper::DataRow &row)> &onRow)
{
    Harbek::Helper::SQLiteHelper::ExecuteEach(GlobalConfig::dbConn, Catalogue::ListAccounts,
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

std::optional<Harbek::Helper::DataRow> SqlHelper::getUser(const QString &userid)
{
    DataTable table = firstTable(Catalogue::GetAccount, { idValue(userid) });
    if (table.Rows.isEmpty())
        return std::nullopt;
    openUserPassword(table.Rows.first());
    return table.Rows.first();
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
    SQLiteHelper::ExecuteNonQuery(
        GlobalConfig::dbConn, Catalogue::InsertUrl, { title, url, webtype, timeText(QDateTime::currentDateTime()) });
}

QString SqlHelper::sealPassword(const QString &plain)
{
    return MySecurity::SEncryptString(plain);
}

std::optional<QString> SqlHelper::openPassword(const QString &stored)
{
    if (!stored.startsWith(MySecurity::Marker()))
        return stored;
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
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
