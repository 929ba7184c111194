#pragma once

#include "groups/GroupFilter.h"
#include "storage/SqlListModel.h"

#include <QHash>

// The articles page's list: aid, title, tags, group, read from `articles` a page at a time.
// Bodies are never read here: the editor and the records of a send job read the ones they
// need by id (SqlHelper::articlesById).
class ArticleListModel final : public SqlListModel
{
    Q_OBJECT
public:
    enum Column { Id, Title, Tags, Group, ColumnCount };

    static const ListLayout &listLayout();

    explicit ArticleListModel(QObject *parent = nullptr);

    // The page's article groups, for the group column (a group not among them shows
    // GroupFilter::NoGroupText()). The page hands them over when it loads the list, so a
    // renamed group shows its former name until the next load.
    void setGroups(const GroupFilter::GroupMap &groups);

protected:
    QVariant cellData(const QStringList &values, int column, int role) const override;

private:
    QHash<QString, QString> m_groupLabels;
};
