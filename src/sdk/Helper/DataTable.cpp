/*
 * Looks up row cells by column name, over one column list that a table shares with the rows it
 * adds. Each row owns its values and a mask in which a set bit means "no value": clearValue sets
 * the bit, setValue clears it. Reading an unknown column gives empty text, while writing to one
 * throws.
 */
#include "sdk/Helper/DataTable.h"

#include <stdexcept>

namespace Harbek::Helper {

namespace {
// The no-value marks live in one 64-bit mask; result tables have a handful of columns.
constexpr qsizetype MaxMarkableColumns = 64;
} // namespace

DataRow::DataRow(std::shared_ptr<const QStringList> columns, QStringList values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
    // Pads short rows so that an index found by name is also valid in m_values; surplus values are
    // kept.
    if (m_columns && m_values.size() < m_columns->size())
        m_values.resize(m_columns->size());
}

qsizetype DataRow::indexOf(const QString &column) const
{
    if (!m_columns)
        return -1;
    // The exact spelling goes first, so columns "id" and "ID" in one table both stay reachable.
    const qsizetype exact = m_columns->indexOf(column);
    if (exact >= 0)
        return exact;
    // SQLite treats column names case-insensitively; so do we.
    for (qsizetype i = 0; i < m_columns->size(); ++i) {
        if (m_columns->at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString DataRow::value(const QString &column) const
{
    const qsizetype i = indexOf(column);
    return i < 0 ? QString() : m_values.value(i);
}

void DataRow::setValue(const QString &column, const QString &value)
{
    const qsizetype i = indexOf(column);
    if (i < 0)
        throw std::out_of_range("DataRow::setValue: no column " + column.toStdString());
    m_values[i] = value;
    // Shifting a 64-bit value by 64 or more is undefined, hence the guard; column 3 clears the bit
    // worth 8.
    if (i < MaxMarkableColumns)
        m_noValueMask &= ~(quint64(1) << i);
}

bool DataRow::hasValue(const QString &column) const
{
    const qsizetype i = indexOf(column);
    if (i < 0)
        return false;
    return i >= MaxMarkableColumns || (m_noValueMask & (quint64(1) << i)) == 0;
}

void DataRow::clearValue(const QString &column)
{
    const qsizetype i = indexOf(column);
    if (i < 0)
        throw std::out_of_range("DataRow::clearValue: no column " + column.toStdString());
    // Checked before the cell is emptied, so a refused call leaves the row unchanged.
    if (i >= MaxMarkableColumns)
        throw std::length_error("DataRow::clearValue: only the first 64 columns can be marked");
    m_values[i].clear();
    m_noValueMask |= quint64(1) << i;
}

DataTable::DataTable(QStringList columns)
    : m_columns(std::make_shared<const QStringList>(std::move(columns)))
{ }

void DataTable::addRow(QStringList values)
{
    Rows.append(DataRow(m_columns, std::move(values)));
}

} // namespace Harbek::Helper
