#include "sdk/ConfigFrm/ListView.h"

#include "sdk/Helper/PlainText.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

namespace Harbek::ConfigFrm {

ListRowModel::ListRowModel(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_headers(std::move(headers))
{ }

int ListRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ListRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ListRow &row = m_rows.at(index.row());
    if (index.column() >= row.size())
        return {};
    const ListCell &cell = row.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return Helper::PlainText::shown(cell.text);
    case Qt::ToolTipRole:
        // Long titles and addresses are cut by the column; the tip shows them whole, as text.
        return cell.text.size() > 20 ? QVariant(Helper::PlainText::tip(cell.text)) : QVariant();
    case Qt::UserRole:
        return cell.tag;
    default:
        return {};
    }
}

QVariant ListRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_headers.value(section);
    return {};
}

void ListRowModel::setRows(QList<ListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ListRowModel::appendRow(ListRow row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(std::move(row));
    endInsertRows();
}

void ListRowModel::replaceRow(int index, ListRow row)
{
    m_rows[index] = std::move(row);
    emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void ListRowModel::removeRow(int index)
{
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
}

ListView::ListView(const QStringList &headers, QWidget *parent)
    : QTableView(parent)
    , m_model(new ListRowModel(headers, this))
{
    setModel(m_model);
    setUp();
}

ListView::ListView(QAbstractItemModel *model, QWidget *parent)
    : QTableView(parent)
{
    setModel(model);
    setUp();
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    setSortingEnabled(true);
}

void ListView::setUp()
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

void ListView::setColumnWidths(const QList<int> &widths)
{
    // Widths are given at the design font cell of 6 by 12 pixels; scale with the font.
    const double scale = fontMetrics().averageCharWidth() / 6.0;
    for (int i = 0; i < widths.size(); ++i)
        setColumnWidth(i, int(widths[i] * scale));
}

void ListView::setStretchColumn(int column)
{
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        header->setSectionResizeMode(i, i == column ? QHeaderView::Stretch : QHeaderView::Interactive);
    header->setStretchLastSection(column < 0);
}

void ListView::fitColumnTo(int column, const QString &sample)
{
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics heads = horizontalHeader()->fontMetrics();
    const QString title = model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    // The cell's margins and the grid line, and room for the sort mark beside the title.
    const int margin
        = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + cells.averageCharWidth() * 2;
    const int sortMark = heads.height();
    setColumnWidth(
        column, std::max(cells.horizontalAdvance(sample) + margin, heads.horizontalAdvance(title) + margin + sortMark));
}

QList<int> ListView::columnWidths() const
{
    QList<int> widths;
    const QHeaderView *header = horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        widths << (header->sectionResizeMode(i) == QHeaderView::Stretch ? -1 : header->sectionSize(i));
    return widths;
}

void ListView::restoreColumnWidths(const QList<int> &widths)
{
    QHeaderView *header = horizontalHeader();
    if (widths.size() != header->count())
        return;
    // The last column follows the others when it stretches: its own width is not the operator's.
    for (int i = 0; i < widths.size(); ++i) {
        const bool stretches = header->sectionResizeMode(i) == QHeaderView::Stretch
            || (i == header->count() - 1 && header->stretchLastSection());
        if (!stretches && widths.at(i) > 0)
            header->resizeSection(i, std::max(widths.at(i), header->minimumSectionSize()));
    }
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deleteRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QList<QPair<int, int>> ListView::selectedRanges() const
{
    QList<QPair<int, int>> ranges;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        ranges.append({ range.top(), range.bottom() });
    std::sort(ranges.begin(), ranges.end());
    QList<QPair<int, int>> merged;
    for (const auto &range : std::as_const(ranges)) {
        if (!merged.isEmpty() && range.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

qsizetype ListView::selectedRowCount() const
{
    qsizetype count = 0;
    for (const auto &[first, last] : selectedRanges())
        count += last - first + 1;
    return count;
}

int ListView::firstSelectedRow() const
{
    const QList<QPair<int, int>> ranges = selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().first;
}

QList<int> ListView::selectedRows() const
{
    QList<int> result;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        result.append(index.row());
    std::sort(result.begin(), result.end());
    return result;
}

void ListView::selectRows(const QList<int> &rows)
{
    QItemSelection selection;
    for (int row : rows)
        selection.select(model()->index(row, 0), model()->index(row, model()->columnCount() - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace Harbek::ConfigFrm
