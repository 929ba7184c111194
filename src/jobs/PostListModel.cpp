/*
 * Presents the posts of one send job as a table, turning stored keys into words for the operator.
 * showJob() puts the job and an optional state into the list criteria, and cellData() then
 * translates a row's raw values according to the role asked for. The layout and the text helpers
 * are static and also serve the CSV export, so a change to them shows in both places.
 */
#include "jobs/PostListModel.h"

#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QDateTime>

const ListLayout &PostListModel::listLayout()
{
    // The cell columns stand in the order of the Column enum, because cellData() and the CSV
    // export index a row's values with it. A column added or moved must change here, in the enum
    // and in the constructor's titles together.
    static const ListLayout layout {
        QStringLiteral("posts"),
        QStringLiteral("postid"),
        { QStringLiteral("ord"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("title"),
            QStringLiteral("state"), QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("changed") },
        // The order column is the plan's order; ties fall back to the id, which follows it.
        { QStringLiteral("ord"), QStringLiteral("username"), QStringLiteral("webtype"), QStringLiteral("title"),
            QStringLiteral("state"), QStringLiteral("url"), QStringLiteral("reason"), QStringLiteral("changed") },
        { QStringLiteral("title"), QStringLiteral("username") },
    };
    return layout;
}

QString PostListModel::stateText(const QString &state)
{
    if (state == Ledger::State::Planned)
        return QStringLiteral("待发送");
    if (state == Ledger::State::Sending)
        return QStringLiteral("发送中");
    if (state == Ledger::State::Sent)
        return QStringLiteral("已发布");
    if (state == Ledger::State::Failed)
        return QStringLiteral("失败");
    if (state == Ledger::State::Unknown)
        return QStringLiteral("结果不明");
    if (state == Ledger::State::Skipped)
        return QStringLiteral("已跳过");
    return state;
}

QString PostListModel::timeText(const QString &stored)
{
    // The ledger writes ISO 8601, with an offset or in UTC (with milliseconds).
    QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    // Text that neither format can read is shown as stored. On a machine at UTC+8, a stored time
    // of 03:04:05.678Z shows as 11:04:05.
    if (!time.isValid())
        time = QDateTime::fromString(stored, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : stored;
}

PostListModel::PostListModel(QObject *parent)
    : SqlListModel(listLayout(),
        { QStringLiteral("序号"), QStringLiteral("账号"), QStringLiteral("网站类型"), QStringLiteral("文章"),
            QStringLiteral("状态"), QStringLiteral("网址"), QStringLiteral("原因"), QStringLiteral("时间") },
        parent)
{ }

void PostListModel::showJob(qint64 jobId, const QString &state)
{
    m_jobId = jobId;
    // Starting from the current criteria keeps the sort order. The job is the first equality and
    // the state, if given, the second; stateShapesRows() recognises a state filter by that count.
    ListCriteria next = criteria();
    next.contains.clear();
    next.equals = { { QStringLiteral("jobid"), jobId } };
    if (!state.isEmpty())
        next.equals.append({ QStringLiteral("state"), state });
    setCriteria(next);
}

bool PostListModel::stateShapesRows() const
{
    const ListCriteria &c = criteria();
    if (c.equals.size() > 1)
        return true;
    switch (c.sortColumn) {
    case State:
    case Url:
    case Reason:
    case Time:
        return true;
    default:
        return false;
    }
}

QVariant PostListModel::cellData(const QStringList &values, int column, int role) const
{
    // A row with missing or too few values shows the placeholder in its cells and answers the
    // other roles with nothing, so the indexing below stays in range.
    if (values.size() < ColumnCount || column < 0 || column >= ColumnCount)
        return role == Qt::DisplayRole ? QVariant(GoneText()) : QVariant();
    const QString &text = values[column];
    switch (column) {
    case WebType:
        if (role == Qt::DisplayRole)
            return GlobalConfig::WebTypes.nameOr(text, text);
        return role == Qt::UserRole ? QVariant(text) : QVariant();
    case State:
        if (role == Qt::DisplayRole)
            return stateText(text);
        return role == Qt::UserRole ? QVariant(text) : QVariant();
    case Time:
        return role == Qt::DisplayRole ? QVariant(timeText(text)) : QVariant();
    case Reason:
        // The column cuts a long reason; its tip shows it whole.
        if (role == Qt::ToolTipRole)
            return text.isEmpty() ? QVariant() : QVariant(text);
        break;
    case Url:
        if (role == Qt::UserRole)
            return text;
        if (role == Qt::ToolTipRole)
            return text.isEmpty() ? QVariant() : QVariant(text);
        break;
    case Title:
        // A title of 20 characters gets no tip, one of 21 does.
        if (role == Qt::ToolTipRole && text.size() > 20)
            return text;
        break;
    default:
        break;
    }
    return role == Qt::DisplayRole ? QVariant(text) : QVariant();
}
