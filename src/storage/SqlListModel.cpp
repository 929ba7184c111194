#include "storage/SqlListModel.h"

#include "sdk/Helper/PlainText.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Database.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

using Harbek::Helper::SQLiteHelper;

SqlListModel::SqlListModel(ListLayout layout, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_layout(std::move(layout))
    , m_headers(std::move(headers))
{ }

const QString &SqlListModel::GoneText()
{
    static const QString text = QStringLiteral("（已删除）");
    return text;
}

// The worker uses `this` and m_pendingMutex. Members die in reverse order of declaration, so the
// mutex would go before ~jthread joined; stopping here ends the worker while both still exist.
SqlListModel::~SqlListModel()
{
    stopWorker();
}

void SqlListModel::setCriteria(const ListCriteria &criteria)
{
    m_criteria = criteria;
    reload();
}

void SqlListModel::reload()
{
    stopWorker();
    m_active = true;
    ++m_generation;
    if (ListQuery::scans(m_criteria)) {
        // The old rows stay until the scan's result replaces them.
        startWorker(true);
        return;
    }
    beginResetModel();
    invalidateCache();
    m_extra.clear();
    m_ids.clear();
    m_count = 0;
    try {
        const ListQuery::Statement count = ListQuery::count(m_layout, m_criteria);
        m_count = SQLiteHelper::ExecuteScalar(Database::current().connection(), count.sql, count.values).toLongLong();
        const ListQuery::Statement first = ListQuery::ids(m_layout, m_criteria, FirstRows);
        m_ids = SQLiteHelper::ExecuteInt64Column(Database::current().connection(), first.sql, first.values);
        m_count = std::max<qsizetype>(m_count, qsizetype(m_ids.size()));
    } catch (...) {
        m_ids.clear();
        m_count = 0;
        endResetModel();
        setBusy(false);
        throw;
    }
    endResetModel();
    if (qsizetype(m_ids.size()) < m_count) {
        // The rest of the ids is read once the first page is painted, so that reading them
        // never competes with the paint the operator waits for.
        setBusy(true);
        m_restPending = true;
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (m_restPending && generation == m_generation) {
                m_restPending = false;
                startWorker(false);
            }
        });
    } else {
        setBusy(false);
    }
}

void SqlListModel::clear()
{
    stopWorker();
    ++m_generation;
    beginResetModel();
    invalidateCache();
    m_ids.clear();
    m_extra.clear();
    m_count = 0;
    endResetModel();
    setBusy(false);
}

void SqlListModel::startWorker(bool replaceAll)
{
    m_replaceAll = replaceAll;
    setBusy(true);
    const quint64 generation = m_generation;
    const ListQuery::Statement statement = ListQuery::ids(m_layout, m_criteria);
    const QString connection = Database::current().connection();
    m_worker = std::jthread([this, generation, statement, connection](std::stop_token stop) {
        auto result = std::make_unique<Result>();
        result->generation = generation;
        try {
            result->ids = SQLiteHelper::ExecuteInt64Column(
                connection, statement.sql, statement.values, [&stop] { return stop.stop_requested(); });
        } catch (const Harbek::Helper::Interrupted &) {
            return; // a newer load replaced this one
        } catch (const std::exception &e) {
            result->error = QString::fromUtf8(e.what());
        }
        // The thread's connection closes with the thread.
        SQLiteHelper::CloseThreadConnections();
        {
            const std::lock_guard lock(m_pendingMutex);
            m_pending = std::move(result);
        }
        QMetaObject::invokeMethod(
            this, [this] { applyPending(); }, Qt::QueuedConnection);
    });
}

// On return no worker runs and no result waits. The join blocks the caller until the worker has
// ended.
void SqlListModel::stopWorker()
{
    m_restPending = false;
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    // Cleared after the join: the worker may have parked a result just before it saw the stop.
    const std::lock_guard lock(m_pendingMutex);
    m_pending.reset();
}

// Does the timer's work when it has not fired yet, then joins and applies the result directly,
// without the event loop. The call the worker queued later finds nothing to do.
void SqlListModel::waitUntilLoaded()
{
    if (m_restPending) {
        m_restPending = false;
        startWorker(false);
    }
    if (m_worker.joinable())
        m_worker.join();
    applyPending();
}

void SqlListModel::applyPending()
{
    std::unique_ptr<Result> result;
    {
        const std::lock_guard lock(m_pendingMutex);
        result = std::move(m_pending);
    }
    if (!result || result->generation != m_generation)
        return;
    if (m_worker.joinable())
        m_worker.join(); // it has posted its result and is ending
    if (!result->error.isEmpty()) {
        setBusy(false);
        emit loadFailed(result->error);
        return;
    }
    // The rest of the ids matches what was counted unless the table changed in between (or
    // this is a search): then the rows are replaced as a whole.
    const bool sameRows = !m_replaceAll && qsizetype(result->ids.size()) == m_count
        && std::equal(m_ids.begin(), m_ids.end(), result->ids.begin());
    // The sizes were compared first, so std::equal cannot run past the result: m_ids is at most
    // m_count long. With 256 ids known of 1000, rows 256 to 999 are announced as changed, and the
    // view keeps scroll and selection.
    if (sameRows) {
        const qsizetype known = qsizetype(m_ids.size());
        m_ids = std::move(result->ids);
        if (known < m_count)
            emit dataChanged(index(int(known), 0), index(int(m_count - 1), columnCount() - 1));
    } else {
        beginResetModel();
        invalidateCache();
        m_extra.clear();
        m_ids = std::move(result->ids);
        m_count = qsizetype(m_ids.size());
        endResetModel();
    }
    setBusy(false);
}

void SqlListModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

int SqlListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_count + qsizetype(m_extra.size()));
}

int SqlListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant SqlListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return m_headers.value(section);
    return {};
}

// The view calls this on a header click, so a failed load becomes loadFailed() instead of an
// exception passing through Qt.
void SqlListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    if (m_criteria.sortColumn == column && m_criteria.order == order && m_active)
        return;
    m_criteria.sortColumn = column;
    m_criteria.order = order;
    if (!m_active)
        return; // the first load applies it
    try {
        reload();
    } catch (const std::exception &e) {
        emit loadFailed(QString::fromUtf8(e.what()));
    }
}

// Rows below m_count are the criteria's, the ones after it the appended records. With m_count
// 1000, 256 ids read and one appended, row 100 gives its id, row 500 gives -1, row 1000 gives
// m_extra[0] and row 1001 gives -1.
qint64 SqlListModel::idAt(int row) const
{
    if (row < 0)
        return -1;
    if (row < m_count)
        return row < qsizetype(m_ids.size()) ? m_ids[std::size_t(row)] : -1;
    const qsizetype extra = row - m_count;
    return extra < qsizetype(m_extra.size()) ? m_extra[std::size_t(extra)] : -1;
}

qint64 SqlListModel::idOf(int row)
{
    if (row < 0 || row >= rowCount())
        return -1;
    const std::vector<qint64> found = ids({ { row, row } });
    return found.empty() ? -1 : found.front();
}

std::vector<qint64> SqlListModel::ids(const QList<QPair<int, int>> &ranges)
{
    std::vector<qint64> out;
    qsizetype total = 0;
    int highest = -1;
    for (const auto &[first, last] : ranges) {
        total += last - first + 1;
        highest = std::max(highest, last);
    }
    if (highest >= qsizetype(m_ids.size()) && highest < m_count)
        waitUntilLoaded();
    out.reserve(std::size_t(total));
    for (const auto &[first, last] : ranges) {
        for (int row = first; row <= last; ++row) {
            const qint64 id = idAt(row);
            if (id > 0)
                out.push_back(id);
        }
    }
    return out;
}

// Ranges that add up to the whole list do not count: with 100 rows, 0-99 gives true, 0-49 and
// 50-99 give false.
bool SqlListModel::coversAll(const QList<QPair<int, int>> &ranges) const
{
    return !m_busy && m_extra.empty() && m_count > 0 && ranges.size() == 1 && ranges.first().first == 0
        && ranges.first().second == m_count - 1;
}

void SqlListModel::appendId(qint64 id)
{
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_extra.push_back(id);
    m_pages.remove(at / PageRows); // a page read before holds one row less
    endInsertRows();
}

void SqlListModel::rowChanged(int row)
{
    m_pages.remove(row / PageRows);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Walks every row once and joins neighbouring hits into one signal. Hits at rows 3, 4, 5 and 9
// emit dataChanged for 3-5 and for 9, and return 4. Each page is dropped before its signal goes
// out, so the view's next read is fresh.
int SqlListModel::recordsChanged(const QSet<qint64> &ids)
{
    if (ids.isEmpty())
        return 0;
    int found = 0;
    int runStart = -1;
    const int rows = rowCount();
    const auto flush = [&](int end) {
        if (runStart >= 0)
            emit dataChanged(index(runStart, 0), index(end - 1, columnCount() - 1));
        runStart = -1;
    };
    for (int row = 0; row < rows; ++row) {
        const qint64 id = idAt(row);
        if (id > 0 && ids.contains(id)) {
            ++found;
            m_pages.remove(row / PageRows);
            if (runStart < 0)
                runStart = row;
        } else {
            flush(row);
        }
    }
    flush(rows);
    return found;
}

void SqlListModel::refreshIds()
{
    const ListQuery::Statement statement = ListQuery::ids(m_layout, m_criteria);
    applyIds(SQLiteHelper::ExecuteInt64Column(Database::current().connection(), statement.sql, statement.values));
}

// Turns the old list into the new one by removals, one reorder and insertions, so persistent
// indexes survive for rows that stay. Old 1,2,3,4 and new 4,1,5,3: 2 is removed, 1,3,4 becomes
// 4,1,3, then 5 goes in at row 2. `ids` must hold no id twice.
void SqlListModel::applyIds(std::vector<qint64> ids)
{
    // The steps need m_ids to be the whole list; with unread or appended rows the row numbers sent
    // to the view would be wrong.
    if (!m_active || m_busy || !m_extra.empty() || qsizetype(m_ids.size()) != m_count) {
        reload();
        return;
    }
    if (ids == m_ids)
        return;
    const QSet<qint64> wanted(ids.begin(), ids.end());
    // 1. Rows that left, bottom up, a run at a time.
    for (int row = int(m_ids.size()) - 1; row >= 0;) {
        if (wanted.contains(m_ids[std::size_t(row)])) {
            --row;
            continue;
        }
        // Going bottom up leaves the row numbers above the removed run valid.
        int first = row;
        while (first > 0 && !wanted.contains(m_ids[std::size_t(first - 1)]))
            --first;
        beginRemoveRows({}, first, row);
        m_ids.erase(m_ids.begin() + first, m_ids.begin() + row + 1);
        m_count = qsizetype(m_ids.size());
        invalidateCache();
        endRemoveRows();
        row = first - 1;
    }
    // 2. The rows that stay, in their new order (a sort by a column that changed).
    const QSet<qint64> kept(m_ids.begin(), m_ids.end());
    std::vector<qint64> keptInOrder;
    keptInOrder.reserve(m_ids.size());
    for (qint64 id : ids) {
        if (kept.contains(id))
            keptInOrder.push_back(id);
    }
    if (keptInOrder != m_ids) {
        emit layoutAboutToBeChanged();
        const QModelIndexList from = persistentIndexList();
        QHash<qint64, int> rowOf;
        for (int row = 0; row < int(keptInOrder.size()); ++row)
            rowOf.insert(keptInOrder[std::size_t(row)], row);
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &old : from) {
            // idAt() still answers from the old order here, so m_ids is replaced after this loop.
            const int row = rowOf.value(idAt(old.row()), -1);
            to << (row < 0 ? QModelIndex() : index(row, old.column()));
        }
        m_ids = std::move(keptInOrder);
        invalidateCache();
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }
    // 3. New rows, top down, a run at a time; the list then matches `ids` row for row.
    for (int at = 0; at < int(ids.size());) {
        if (kept.contains(ids[std::size_t(at)])) {
            ++at;
            continue;
        }
        int last = at;
        while (last + 1 < int(ids.size()) && !kept.contains(ids[std::size_t(last + 1)]))
            ++last;
        beginInsertRows({}, at, last);
        // Rows above `at` already match `ids`, so the run has the same position in both lists.
        m_ids.insert(m_ids.begin() + at, ids.begin() + at, ids.begin() + last + 1);
        m_count = qsizetype(m_ids.size());
        invalidateCache();
        endInsertRows();
        at = last + 1;
    }
}

void SqlListModel::invalidateCache() const
{
    m_pages.clear();
}

const QStringList *SqlListModel::cachedRow(int row) const
{
    const qsizetype pageNumber = row / PageRows;
    auto found = m_pages.find(pageNumber);
    if (found == m_pages.end()) {
        const int first = int(pageNumber * PageRows);
        const int last = std::min(rowCount(), first + PageRows) - 1;
        QVariantList values;
        values.reserve(PageRows);
        std::vector<qint64> wanted;
        for (int r = first; r <= last; ++r) {
            const qint64 id = idAt(r);
            wanted.push_back(id);
            values << (id > 0 ? QVariant(id) : QVariant());
        }
        if (std::none_of(wanted.begin(), wanted.end(), [](qint64 id) { return id > 0; }))
            return nullptr; // ids not read yet: blank until they arrive
        while (values.size() < PageRows)
            values << QVariant();
        QHash<qint64, QStringList> byId;
        try {
            SQLiteHelper::ExecuteEach(Database::current().connection(), ListQuery::rowsById(m_layout, PageRows), values,
                [&byId](Harbek::Helper::DataRow &row) {
                    QStringList cells = row.values();
                    const qint64 id = cells.takeFirst().toLongLong();
                    byId.insert(id, std::move(cells));
                });
        } catch (const std::exception &) {
            return nullptr; // shown blank; the next paint asks again
        }
        if (m_pages.size() >= CachedPages) {
            auto oldest = std::min_element(
                m_pages.begin(), m_pages.end(), [](const Page &a, const Page &b) { return a.used < b.used; });
            m_pages.erase(oldest);
        }
        Page page;
        page.rows.reserve(qsizetype(wanted.size()));
        for (qint64 id : wanted)
            page.rows.append(byId.value(id));
        found = m_pages.insert(pageNumber, std::move(page));
    }
    found->used = ++m_use;
    const qsizetype at = row - pageNumber * PageRows;
    return at < found->rows.size() ? &found->rows[at] : nullptr;
}

QStringList SqlListModel::values(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QStringList *cells = cachedRow(row);
    return cells ? *cells : QStringList();
}

QVariant SqlListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::UserRole && role != Qt::DecorationRole)
        return {};
    const QStringList *cells = cachedRow(index.row());
    if (!cells)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    QVariant value = cellData(*cells, index.column(), role);
    // A cell may hold a service's words (a reason, an address) or a file's: no character of
    // it drives the view, and no tip reads it as HTML.
    if (value.typeId() == QMetaType::QString && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        const QString text = value.toString();
        return role == Qt::ToolTipRole ? Harbek::Helper::PlainText::tip(text) : Harbek::Helper::PlainText::shown(text);
    }
    return value;
}
