#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>
#include <QVariant>

namespace Harbek::ConfigFrm {

// One cell of a list row: the text shown and, where a page needs one, a value carried
// behind it (a password, a site-type key, a group id, an HTML body). An invalid tag means
// the cell carries nothing, which is distinct from carrying empty text.
struct ListCell
{
    QString text;
    QVariant tag;
};
using ListRow = QList<ListCell>;

// The rows of a page's list: its working copy of the records.
class ListRowModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ListRowModel(QStringList headers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ListRow &row(int index) const { return m_rows.at(index); }
    const QList<ListRow> &rows() const { return m_rows; }
    // Replaces every row at once (a reload): one reset, fast for large lists.
    void setRows(QList<ListRow> rows);
    void appendRow(ListRow row);
    void replaceRow(int index, ListRow row);
    void removeRow(int index);
    void clear() { setRows({}); }

private:
    QStringList m_headers;
    QList<ListRow> m_rows;
};

// A list in details view: full-row selection, several rows at once, grid lines.
class ListView final : public QTableView
{
    Q_OBJECT
public:
    explicit ListView(const QStringList &headers, QWidget *parent = nullptr);

    ListRowModel *rows() const { return m_model; }
    void setColumnWidths(const QList<int> &widths);
    // The selected rows in list order (topmost first).
    QList<int> selectedRows() const;
    // Selects exactly the given rows (tests, keeping a selection after a command).
    void selectRows(const QList<int> &rows);

signals:
    // A double click (or Enter) on a row.
    void rowActivated(int row);

private:
    ListRowModel *m_model;
};

} // namespace Harbek::ConfigFrm
