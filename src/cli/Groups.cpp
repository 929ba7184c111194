#include "cli/Groups.h"

#include "cli/ExitCode.h"
#include "sdk/Helper/ConvertHelper.h"
#include "storage/SqlHelper.h"

#include <QStringList>

namespace Cli::Groups {

GlobalConfig::gtype kindOf(const QString &word)
{
    if (word == QLatin1String("accounts"))
        return GlobalConfig::gtype::Users;
    if (word == QLatin1String("articles"))
        return GlobalConfig::gtype::Articles;
    if (word == QLatin1String("keywords"))
        return GlobalConfig::gtype::words;
    throw usageError(QStringLiteral("分组的种类应为 accounts、articles 或 keywords，而不是“%1”").arg(word));
}

QString wordOf(GlobalConfig::gtype kind)
{
    switch (kind) {
    case GlobalConfig::gtype::Users:
        return QStringLiteral("accounts");
    case GlobalConfig::gtype::Articles:
        return QStringLiteral("articles");
    case GlobalConfig::gtype::words:
        break;
    }
    return QStringLiteral("keywords");
}

QString resolve(GlobalConfig::gtype kind, const QString &ref, bool create)
{
    const Harbek::Helper::DataTable groups = SqlHelper::getGroups(kind);
    if (ref.startsWith(QLatin1String("id:"))) {
        const QString id = ref.mid(3);
        for (const Harbek::Helper::DataRow &row : groups.Rows) {
            if (row.value(QStringLiteral("groupid")) == id)
                return id;
        }
        throw inputError(QStringLiteral("没有编号为 %1 的%2分组").arg(id, wordOf(kind)));
    }
    if (ref.isEmpty())
        throw usageError(QStringLiteral("分组名不能为空"));
    QStringList matches;
    for (const Harbek::Helper::DataRow &row : groups.Rows) {
        if (row.value(QStringLiteral("gname")) == ref)
            matches.append(row.value(QStringLiteral("groupid")));
    }
    if (matches.size() > 1)
        throw inputError(QStringLiteral("有 %1 个%2分组名为“%3”，请用 id:N 指明其中一个：%4")
                             .arg(matches.size())
                             .arg(wordOf(kind), ref, matches.join(QStringLiteral("、"))));
    if (matches.size() == 1)
        return matches.first();
    if (!create)
        throw inputError(QStringLiteral("没有名为“%1”的%2分组").arg(ref, wordOf(kind)));
    const int id = Harbek::Helper::ConvertHelper::ToInt(SqlHelper::addGroup(ref, kind));
    if (id <= 0)
        throw inputError(QStringLiteral("无法创建分组“%1”").arg(ref));
    return QString::number(id);
}

QHash<QString, QString> names(GlobalConfig::gtype kind)
{
    QHash<QString, QString> map;
    for (const Harbek::Helper::DataRow &row : SqlHelper::getGroups(kind).Rows)
        map.insert(row.value(QStringLiteral("groupid")), row.value(QStringLiteral("gname")));
    return map;
}

} // namespace Cli::Groups
