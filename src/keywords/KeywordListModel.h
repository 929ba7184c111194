#pragma once

#include "groups/GroupFilter.h"
#include "storage/SqlListModel.h"

#include <QHash>

// The keywords page's list: wordid, anchor text, link, group, read from `words` a page at a
// time. Qt::UserRole carries the group id in the group column (empty text for a group the
// page does not hold).
class KeywordListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Id, Word, Url, Group, ColumnCount };

    static const ListLayout &listLayout();

    explicit KeywordListModel(QObject *parent = nullptr);

    // The page's keyword groups, for the group column (handed over when the list loads).
    void setGroups(const GroupFilter::GroupMap &groups);

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;

private:
    QHash<QString, QString> m_groupLabels;
};
