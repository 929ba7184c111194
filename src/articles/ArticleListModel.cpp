/*
 * Supplies the table layout, headers and cell texts of the articles list on top of SqlListModel,
 * turning group ids into names through a lookup that setGroups() replaces as a whole.
 */
#include "articles/ArticleListModel.h"

const ListLayout &ArticleListModel::listLayout()
{
    // cellData() indexes a row's values by the Column enum (Id 0 to Group 3), so this column
    // order, the headers and the enum must stay in step.
    static const ListLayout layout {
        QStringLiteral("articles"),
        QStringLiteral("aid"),
        { QStringLiteral("aid"), QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("groupid") },
        { QStringLiteral("aid"), QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("groupid") },
        { QStringLiteral("title"), QStringLiteral("tags") },
    };
    return layout;
}

ArticleListModel::ArticleListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("编号"), QStringLiteral("标题"), QStringLiteral("标签"), QStringLiteral("分组") }, parent)
{ }

void ArticleListModel::setGroups(const GroupFilter::GroupMap &groups)
{
    m_groupLabels.clear();
    for (const auto &[id, label] : groups)
        m_groupLabels.insert(id, label);
}

QVariant ArticleListModel::cellData(const QStringList &values, int column, int role) const
{
    // A row with fewer than four values has no record to show; testing first keeps values[Group]
    // below within range.
    if (values.size() < ColumnCount)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    QString text;
    if (column == Group) {
        text = m_groupLabels.value(values[Group], GroupFilter::NoGroupText());
    } else {
        text = values.value(column);
    }
    if (role == Qt::DisplayRole)
        return text;
    // Long titles are cut by the column; the tip shows them whole.
    if (role == Qt::ToolTipRole && text.size() > 20)
        return text;
    // Other roles get nothing, and neither does a tip for a text of 20 characters or fewer.
    return {};
}
