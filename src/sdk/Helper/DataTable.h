#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Harbek::Helper {

// One row of a result table: values by column name, a database null read as empty text.
// A cell may also be marked as holding no value at all (distinct from empty text), which
// is how an account whose sealed password cannot be opened is handed on.
class DataRow final
{
public:
    DataRow() = default;
    DataRow(std::shared_ptr<const QStringList> columns, QStringList values);

    QString operator[](const QString &column) const { return value(column); }
    QString value(const QString &column) const;
    QString value(qsizetype index) const { return m_values.value(index); }
    void setValue(const QString &column, const QString &value);

    bool hasValue(const QString &column) const;
    void clearValue(const QString &column); // marks the cell as holding no value

    const QStringList &values() const { return m_values; }

private:
    qsizetype indexOf(const QString &column) const;

    std::shared_ptr<const QStringList> m_columns;
    QStringList m_values;
    quint64 m_noValueMask = 0;
};

// Ordered rows of one query, in the order the statement yielded them.
class DataTable final
{
public:
    DataTable() = default;
    explicit DataTable(QStringList columns);

    const QStringList &Columns() const { return *m_columns; }
    QList<DataRow> Rows;

    qsizetype size() const { return Rows.size(); }
    void addRow(QStringList values);

private:
    std::shared_ptr<const QStringList> m_columns = std::make_shared<QStringList>();
};

// What ExecuteDataSet yields: its result tables; callers read the first.
struct DataSet
{
    QList<DataTable> Tables;
};

} // namespace Harbek::Helper
