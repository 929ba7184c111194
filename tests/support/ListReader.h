#pragma once

#include "storage/SqlListModel.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariant>

// Reads a page's list back through its model, as the view does: a list over the database is
// waited for first, so a test sees the rows of the load it started.
namespace ListReader {

inline void settle(QAbstractItemModel *model)
{
    if (auto *list = qobject_cast<SqlListModel *>(model))
        list->waitUntilLoaded();
}

inline QVariant cell(QAbstractItemModel *model, int row, int column, int role = Qt::DisplayRole)
{
    settle(model);
    return model->index(row, column).data(role);
}

inline QStringList column(QAbstractItemModel *model, int column, int role = Qt::DisplayRole)
{
    settle(model);
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data(role).toString();
    return out;
}

inline int rows(QAbstractItemModel *model)
{
    settle(model);
    return model->rowCount();
}

} // namespace ListReader
