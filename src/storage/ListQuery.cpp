#include "storage/ListQuery.h"

namespace ListQuery {

namespace {

QString whereClause(const ListSpec &spec, const ListCriteria &criteria, QVariantList &values)
{
    QStringList parts;
    for (const auto &[column, value] : criteria.equals) {
        parts << column + QStringLiteral(" = ?");
        values << value;
    }
    if (!criteria.contains.isEmpty() && !spec.searchColumns.isEmpty()) {
        QStringList any;
        for (const QString &column : spec.searchColumns) {
            any << column + QStringLiteral(" LIKE ? ESCAPE '\\'");
            values << containsPattern(criteria.contains);
        }
        parts << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString orderClause(const ListSpec &spec, const ListCriteria &criteria)
{
    const QString direction = criteria.order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString column = spec.sortColumns.value(criteria.sortColumn);
    // Ties (and the id column itself) fall back to the id, so the order is total and an
    // index on (column, id) serves it without a sort step.
    if (column.isEmpty() || column == spec.idColumn)
        return QStringLiteral(" ORDER BY ") + spec.idColumn + direction;
    return QStringLiteral(" ORDER BY ") + column + direction + QStringLiteral(", ") + spec.idColumn + direction;
}

} // namespace

Statement ids(const ListSpec &spec, const ListCriteria &criteria, int limit)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT ") + spec.idColumn + QStringLiteral(" FROM ") + spec.table
        + whereClause(spec, criteria, statement.values) + orderClause(spec, criteria);
    if (limit >= 0) {
        statement.sql += QStringLiteral(" LIMIT ?");
        statement.values << limit;
    }
    return statement;
}

Statement select(const ListSpec &spec, const ListCriteria &criteria, const QStringList &columns)
{
    Statement statement;
    statement.sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + spec.table
        + whereClause(spec, criteria, statement.values) + orderClause(spec, criteria);
    return statement;
}

Statement count(const ListSpec &spec, const ListCriteria &criteria)
{
    Statement statement;
    statement.sql
        = QStringLiteral("SELECT count(*) FROM ") + spec.table + whereClause(spec, criteria, statement.values);
    return statement;
}

QString rowsById(const ListSpec &spec, int slotCount)
{
    QStringList marks;
    marks.reserve(slotCount);
    for (int i = 1; i <= slotCount; ++i)
        marks << QStringLiteral("?%1").arg(i);
    return QStringLiteral("SELECT ") + spec.idColumn + QLatin1Char(',') + spec.cellColumns.join(QLatin1Char(','))
        + QStringLiteral(" FROM ") + spec.table + QStringLiteral(" WHERE ") + spec.idColumn + QStringLiteral(" IN (")
        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

} // namespace ListQuery
