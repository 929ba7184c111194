/*
 * Supplies the keyword rows with their table layout and turns the stored strings of a row into
 * what each cell shows. Group names are not part of the row: the page hands them over, and the
 * group column looks them up by id.
 */
#include "keywords/KeywordListModel.h"

const ListLayout &KeywordListModel::listLayout()
{
    // Four columns in the order of Column, because cellData indexes the row by that enum.
    static const ListLayout layout {
        QStringLiteral("words"),
        QStringLiteral("wordid"),
        { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") },
        { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") },
        { QStringLiteral("word"), QStringLiteral("url") },
    };
    return layout;
}

KeywordListModel::KeywordListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("编号"), QStringLiteral("关键词"), QStringLiteral("链接地址"), QStringLiteral("分组") },
        parent)
{ }

void KeywordListModel::setGroups(const GroupFilter::GroupMap &groups)
{
    // Cleared first, so a group that is gone loses its label and its keywords show NoGroupText().
    m_groupLabels.clear();
    for (const auto &[id, label] : groups)
        m_groupLabels.insert(id, label);
}

QVariant KeywordListModel::cellData(const QStringList &values, int column, int role) const
{
    // A row with fewer than four values has no data to show: it displays GoneText() and answers
    // other roles with nothing.
    if (values.size() < ColumnCount)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    if (column == Group) {
        const auto found = m_groupLabels.constFind(values[Group]);
        const bool known = found != m_groupLabels.constEnd();
        if (role == Qt::DisplayRole)
            return known ? *found : GroupFilter::NoGroupText();
        if (role == Qt::UserRole)
            return known ? values[Group] : QString();
        return {};
    }
    const QString &text = values[column];
    if (role == Qt::DisplayRole)
        return text;
    // A text of 20 characters gets no tip, one of 21 does.
    if (role == Qt::ToolTipRole && text.size() > 20)
        return text;
    return {};
}
