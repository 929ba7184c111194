#pragma once

#include "storage/ListQuery.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A list over one table that holds the row ids in list order and reads the cells of the rows
// the view asks for, a page at a time, so opening, filtering and refreshing cost what is
// painted, not what is stored (a million ids are 8 MB; the cells of a few pages are kept).
//
// A load without a search counts the rows and reads the first page of ids on the calling
// thread (both served by indexes), then, once the event loop runs again (after the first
// paint), reads the rest of the ids on a thread of its own; rows past the first page show
// blank until they arrive. A search ("contains", which must scan) runs
// wholly on that thread: the old rows stay shown, isBusy() is true, and the next load cancels it.
// Commands that need ids of rows not read yet (ids()) wait for the load to finish.
//
// Everything but the worker runs on the thread that owns the model (the window's thread).
class SqlListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    SqlListModel(ListLayout layout, QStringList headers, QObject *parent = nullptr);

    // What a row shows whose record was deleted after the list was read (until the next load).
    static const QString &GoneText();
    ~SqlListModel() override;

    // Reloads under new criteria. Throws Harbek::Helper::SqlError when the count or the first
    // page cannot be read (the list is then empty); a failure of the worker is signalled.
    void setCriteria(const ListCriteria &criteria);
    const ListCriteria &criteria() const { return m_criteria; }
    // Reloads under the criteria as they stand (the same failures as setCriteria).
    void reload();
    // No rows, and no load in progress (a list that could not be read).
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Header clicks: reloads in that order (a scan runs off this thread like a search).
    void sort(int column, Qt::SortOrder order) override;

    // The id of a row; -1 while its id has not been read yet.
    qint64 idAt(int row) const;
    // The id of a row, waiting for the load when it has not been read yet; -1 for no row.
    qint64 idOf(int row);
    // The ids of the rows in `ranges` (first, last; inclusive), in the order given; waits
    // for the load when some are not read yet.
    std::vector<qint64> ids(const QList<QPair<int, int>> &ranges);
    // Whether `ranges` select every row of the criteria and nothing else (no appended record,
    // no load in progress): a command may then read the list's own query in one pass.
    bool coversAll(const QList<QPair<int, int>> &ranges) const;
    // The row's cell columns as stored (layout order); empty when the row is gone from the table.
    QStringList values(int row) const;
    // Shows the row with this id at the end, whatever the criteria (a record just added).
    void appendId(qint64 id);
    // The row's cells are read again (a record just edited).
    void rowChanged(int row);
    // Live updates, without a reset (the view keeps its scroll and selection). The rows of
    // these records are read again when next painted; returns how many rows showed one.
    int recordsChanged(const QSet<qint64> &ids);
    // The criteria's ids as read again: rows that left are removed, new ones inserted and
    // moved ones laid out anew. Only over a list wholly read (not busy, nothing appended);
    // otherwise the list is reloaded. Throws as reload() does.
    void applyIds(std::vector<qint64> ids);
    // Reads the criteria's ids again on this thread and applies them (applyIds).
    void refreshIds();

    bool isBusy() const { return m_busy; }
    // Waits for a load in progress and applies its result.
    void waitUntilLoaded();

signals:
    void busyChanged(bool busy);
    // A load that ran on the worker failed; the old rows stay.
    void loadFailed(const QString &message);

protected:
    // The cell of a row for a role; `values` are the layout's cell columns (empty for a row that
    // is gone from the table). A text for DisplayRole or ToolTipRole is given as it stands:
    // data() shows its control characters and makes a tip of it that is never read as HTML
    // (Harbek::Helper::PlainText).
    virtual QVariant cellData(const QStringList &values, int column, int role) const = 0;
    const ListLayout &layout() const { return m_layout; }

private:
    struct Result
    {
        quint64 generation = 0;
        std::vector<qint64> ids;
        QString error;
    };

    void startWorker(bool replaceAll);
    void stopWorker();
    void applyPending();
    void setBusy(bool busy);
    const QStringList *cachedRow(int row) const;
    void invalidateCache() const;

    static constexpr int PageRows = 64;
    static constexpr int FirstRows = 256;
    static constexpr int CachedPages = 64;

    ListLayout m_layout;
    QStringList m_headers;
    ListCriteria m_criteria;
    bool m_active = false; // nothing is read before the first load

    std::vector<qint64> m_ids; // the ids read so far, in list order
    qsizetype m_count = 0; // the rows of the criteria
    std::vector<qint64> m_extra; // appended records, after the rows of the criteria
    bool m_busy = false;
    bool m_replaceAll = false; // the worker's result replaces the rows (a search, a scan)
    bool m_restPending = false; // the rest of the ids is read once the event loop runs again

    quint64 m_generation = 0;
    std::jthread m_worker;
    std::mutex m_pendingMutex;
    std::unique_ptr<Result> m_pending;

    struct Page
    {
        QList<QStringList> rows;
        quint64 used = 0;
    };
    mutable QHash<qsizetype, Page> m_pages;
    mutable quint64 m_use = 0;
};
