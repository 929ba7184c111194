/*
 * Builds the SQL text of a list and, beside it, the values to bind. ids, select and count share
 * whereClause, so for the same criteria they cover the same rows; ids and select also share
 * orderClause, so their rows come in the same order. Placeholders are a plain ? filled by
 * position, so each value must be appended in the order its mark appears in the text.
 */
#include "storage/ListQuery.h"

namespace ListQuery {

namespace {

QString whereClause(const ListLayout &layout, const ListCriteria &criteria, QVariantList &values)
{
    // Filters equals {groupid: 3} and contains "ab" over title and tags give " WHERE groupid = ?
    // AND (title LIKE ? ESCAPE '\' OR tags LIKE ? ESCAPE '\')" with the values 3, %ab%, %ab%.
    QStringList parts;
    for (const auto &[column, value] : criteria.equals) {
        parts << column + QStringLiteral(" = ?");
        values << value;
    }
    if (!criteria.contains.isEmpty() && !layout.searchColumns.isEmpty()) {
        QStringList any;
        for (const QString &column : layout.searchColumns) {
            any << column + QStringLiteral(" LIKE ? ESCAPE '\\'");
            values << containsPattern(criteria.contains);
        }
        // AND binds tighter than OR, so without the brackets a match in the last column would
        // bypass the filters.
        parts << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString orderClause(const ListLayout &layout, const ListCriteria &criteria)
{
    const QString direction = criteria.order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    // value() gives an empty string for an index outside the list, so an unknown sort column falls
    // back to the id.
    const QString column = layout.sortColumns.value(criteria.sortColumn);
    // Ties (and the id column itself) fall back to the id, so the order is total and an
    // index on (column, id) serves it without a sort step.
    if (column.isEmpty() || column == layout.idColumn)
        return QStringLiteral(" ORDER BY ") + layout.idColumn + direction;
    // Both columns take the same direction, which lets a descending list walk the index on
    // (column, id) backwards.
    return QStringLiteral(" ORDER BY ") + column + direction + QStringLiteral(", ") + layout.idColumn + direction;
}

} // namespace

Statement ids(const ListLayout &layout, const ListCriteria &criteria, int limit)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT ") + layout.idColumn + QStringLiteral(" FROM ") + layout.table
        + whereClause(layout, criteria, statement.values) + orderClause(layout, criteria);
    // LIMIT stands last in the text, so its value is appended after those of the WHERE clause. A
    // limit of 0 yields no ids.
    if (limit >= 0) {
        statement.sql += QStringLiteral(" LIMIT ?");
        statement.values << limit;
    }
    return statement;
}

Statement select(const ListLayout &layout, const ListCriteria &criteria, const QStringList &columns)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + layout.table
        + whereClause(layout, criteria, statement.values) + orderClause(layout, criteria);
    return statement;
}

Statement count(const ListLayout &layout, const ListCriteria &criteria)
{
    Statement statement;
    statement.sql
        = QStringLiteral("SELECT count(*) FROM ") + layout.table + whereClause(layout, criteria, statement.values);
    return statement;
}

QString rowsById(const ListLayout &layout, int slotCount)
{
    // Three slots give "?1,?2,?3". The id is column 0 of the result and cell column i is column i
    // + 1. There is no ORDER BY, so the caller must place the rows by id.
    QStringList marks;
    marks.reserve(slotCount);
    for (int i = 1; i <= slotCount; ++i)
        marks << QStringLiteral("?%1").arg(i);
    return QStringLiteral("SELECT ") + layout.idColumn + QLatin1Char(',') + layout.cellColumns.join(QLatin1Char(','))
        + QStringLiteral(" FROM ") + layout.table + QStringLiteral(" WHERE ") + layout.idColumn
        + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : text) {
        // The escape character itself needs escaping too: 5%_a\b becomes %5\%\_a\\b%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

} // namespace ListQuery
