/*
 * Supplies the texts behind the list of published URLs, taking each row as a list of strings and
 * answering per column and role. The site type column is translated through
 * GlobalConfig::WebTypes, while the other columns show the stored text as it is.
 */
#include "keywords/UrlListModel.h"

#include "keywords/UserControl_Urls.h"
#include "state/GlobalConfig.h"
#include "storage/ListLayouts.h"

const ListLayout &UrlListModel::listLayout()
{
    return ListLayouts::urls();
}

UrlListModel::UrlListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("编号"), QStringLiteral("文章标题"), QStringLiteral("发布网址"), QStringLiteral("网站类型"),
            QStringLiteral("发布时间"), QStringLiteral("账号"), QStringLiteral("发送任务") },
        parent)
{ }

QVariant UrlListModel::cellData(const QStringList &values, int column, int role) const
{
    // Guards the indexing below: a row with fewer than seven values, even six, shows GoneText() in
    // whichever column is asked for, and other roles get nothing.
    if (values.size() < ColumnCount || column < 0 || column >= ColumnCount)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    const QString &text = values[column];
    if (column == WebType) {
        const bool known = GlobalConfig::WebTypes.contains(text);
        if (role == Qt::DisplayRole)
            return known ? GlobalConfig::WebTypes.name(text) : UserControl_Urls::UnknownTypeText();
        if (role == Qt::UserRole)
            return known ? QVariant(text) : QVariant();
        return {};
    }
    // The tip starts at 21 UTF-16 units; a text of exactly 20 has none.
    if (role == Qt::DisplayRole)
        return text;
    // Long titles and addresses are cut by the column; the tip shows them whole.
    if (role == Qt::ToolTipRole && text.size() > 20)
        return text;
    return {};
}
