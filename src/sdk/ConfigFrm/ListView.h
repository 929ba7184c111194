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
    // Over a model of the page's own (a list read from the database a page at a time); the
    // header sorts it by a click, starting from the first column ascending.
    explicit ListView(QAbstractItemModel *model, QWidget *parent = nullptr);

    // The list's rows when it keeps them itself (nullptr over a model of the page's own).
    ListRowModel *rows() const { return m_model; }
    void setColumnWidths(const QList<int> &widths);
    // `column` takes the width the other columns leave (at the least its own), and the last
    // column no longer does: the long texts (an address, a title) get the room, a short last
    // column keeps its width. -1: the last column stretches again.
    void setStretchColumn(int column);
    // `column` just wide enough for `sample` (a value of fixed form, such as a time) and for
    // its header, so that it is never cut.
    void fitColumnTo(int column, const QString &sample);
    // The widths of the columns the operator can drag (every one but the stretching one), in
    // order, to be kept between starts; restoreColumnWidths takes them back, and ignores a
    // list of another length (a list of columns that has changed since).
    QList<int> columnWidths() const;
    void restoreColumnWidths(const QList<int> &widths);
    // The selected rows in list order (topmost first).
    QList<int> selectedRows() const;
    // The selection as ranges of rows (first, last; inclusive), top to bottom, touching ranges
    // merged: a million selected rows are one range, not a million indexes.
    QList<QPair<int, int>> selectedRanges() const;
    qsizetype selectedRowCount() const;
    // The topmost selected row; -1 when none is.
    int firstSelectedRow() const;
    // Selects exactly the given rows (tests, keeping a selection after a command).
    void selectRows(const QList<int> &rows);

signals:
    // The Delete key on the list.
    void deleteRequested();
    // A double click (or Enter) on a row.
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setUp();

    ListRowModel *m_model = nullptr;
};

} // namespace Harbek::ConfigFrm
