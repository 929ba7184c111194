#include "jobs/PostsCsv.h"

#include "jobs/PostListModel.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"

#include <QDateTime>
#include <QSaveFile>

#include <cstdlib>

using Harbek::Helper::DataRow;

namespace PostsCsv {

QString time(const QString &stored)
{
    // The ledger writes ISO 8601, with an offset or in UTC (with milliseconds).
    QDateTime when = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(stored, Qt::ISODate);
    if (!when.isValid())
        return stored;
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool write(const QString &path, const ListCriteria &criteria, int *rows, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const auto put = [&file](const QString &text) { file.write(text.toUtf8()); };
    file.write(Harbek::Helper::Csv::Bom);
    put(line({ QStringLiteral("序号"), QStringLiteral("账号"), QStringLiteral("网站类型"), QStringLiteral("文章"),
        QStringLiteral("状态"), QStringLiteral("网址"), QStringLiteral("原因"), QStringLiteral("时间") }));
    const ListLayout &layout = PostListModel::listLayout();
    const ListQuery::Statement statement = ListQuery::select(layout, criteria, layout.cellColumns);
    int written = 0;
    try {
        SqlHelper::forEachRow(statement, [&](DataRow &row) {
            QStringList cells = row.values();
            cells[PostListModel::WebType]
                = GlobalConfig::WebTypes.nameOr(cells[PostListModel::WebType], cells[PostListModel::WebType]);
            cells[PostListModel::State] = PostListModel::stateText(cells[PostListModel::State]);
            cells[PostListModel::Time] = time(cells[PostListModel::Time]);
            put(line(cells));
            ++written;
        });
    } catch (const std::exception &e) {
        file.cancelWriting();
        *error = QString::fromUtf8(e.what());
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    if (rows)
        *rows = written;
    return true;
}

} // namespace PostsCsv
