#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// What a list over one table shows and how it may be narrowed and ordered. Column names come
// from the list's own constant layout, never from values; values are only ever bound.
struct ListLayout
{
    QString table;
    QString idColumn;
    // Read for each shown row, in this order (the id column need not be among them).
    QStringList cellColumns;
    // Per shown column, the column it sorts by (each has an index on (column, id)); an empty
    // entry sorts by the id.
    QStringList sortColumns;
    // The columns a search looks in ("contains" the text).
    QStringList searchColumns;
};

// The page's current filters, search text and order.
struct ListCriteria
{
    // column = value; only the filters that are set.
    QList<QPair<QString, QVariant>> equals;
    // Rows whose search columns contain this text; empty: no search.
    QString contains;
    int sortColumn = 0;
    Qt::SortOrder order = Qt::AscendingOrder;

    bool operator==(const ListCriteria &other) const = default;
};

// The statements of a list, assembled from the layout's fixed fragments.
namespace ListQuery {

struct Statement
{
    QString sql;
    QVariantList values;
};

// The row ids in list order; limit < 0: all of them.
Statement ids(const ListLayout &layout, const ListCriteria &criteria, int limit = -1);
Statement count(const ListLayout &layout, const ListCriteria &criteria);
// `columns` of every row in list order (a command over the whole list reads it in one pass).
Statement select(const ListLayout &layout, const ListCriteria &criteria, const QStringList &columns);
// The id and the cell columns of `slotCount` rows given by id (`id IN (?1 … ?slotCount)`; unused
// slots are bound NULL, which matches no row).
QString rowsById(const ListLayout &layout, int slotCount);

// `text` as a LIKE pattern that matches it literally anywhere (ESCAPE '\').
QString containsPattern(const QString &text);

// Whether a search runs over every row (no index serves "contains").
inline bool scans(const ListCriteria &criteria)
{
    return !criteria.contains.isEmpty();
}

} // namespace ListQuery
