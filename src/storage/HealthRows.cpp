#include "storage/HealthRows.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "storage/Database.h"

using Harbek::Helper::DataRow;
using Harbek::Helper::SQLiteHelper;
using Harbek::WebSubmit::AccountHealth;

namespace {

const QString SaveHealth
    = QStringLiteral("UPDATE users SET health = ?1, health_reason = ?2, health_checked = ?3 WHERE userid = ?4");
const QString ForgetHealth
    = QStringLiteral("UPDATE users SET health = NULL, health_reason = NULL, health_checked = NULL WHERE userid = ?1");
// ?1.. ids: the stored check of each.
QString readHealth(int count)
{
    QString marks;
    // Numbered placeholders, so a count of 3 gives "?1, ?2, ?3", matching the order in which the
    // values are bound.
    for (int i = 1; i <= count; ++i)
        marks += (i > 1 ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(i);
    return QStringLiteral("SELECT userid, health, health_reason, health_checked FROM users WHERE health IS NOT NULL "
                          "AND userid IN (")
        + marks + QStringLiteral(") ORDER BY userid");
}
// SQLite limits the bound parameters of one statement; 1200 ids are therefore read as 500, 500 and
// 200.
constexpr int ReadBatch = 500;

} // namespace

int HealthRows::forget(qint64 userid)
{
    return SQLiteHelper::ExecuteNonQuery(Database::current().connection(), ForgetHealth, { userid });
}

int HealthRows::save(const QList<Entry> &entries)
{
    if (entries.isEmpty())
        return 0;
    int changed = 0;
    SQLiteHelper::InTransaction(Database::current().connection(), [&] {
        for (const Entry &e : entries)
            changed += SQLiteHelper::ExecuteNonQuery(Database::current().connection(), SaveHealth,
                { AccountHealth::name(e.health.kind), e.health.reason, timeText(e.checked), e.userid });
    });
    return changed;
}

QHash<qint64, HealthRows::Entry> HealthRows::read(const std::vector<qint64> &userids)
{
    QHash<qint64, Entry> out;
    for (size_t start = 0; start < userids.size(); start += ReadBatch) {
        const size_t end = std::min(userids.size(), start + ReadBatch);
        QVariantList values;
        for (size_t i = start; i < end; ++i)
            values << userids[i];
        SQLiteHelper::ExecuteEach(
            Database::current().connection(), readHealth(int(values.size())), values, [&out](DataRow &row) {
                const std::optional<AccountHealth::Kind> kind = AccountHealth::fromName(row.value(1));
                if (!kind)
                    return;
                Entry e;
                e.userid = row.value(qsizetype(0)).toLongLong();
                e.health = AccountHealth::of(*kind, row.value(2));
                e.checked = timeFromText(row.value(3));
                out.insert(e.userid, e);
            });
    }
    return out;
}

QString HealthRows::timeText(const QDateTime &utc)
{
    return utc.toUTC().toString(Qt::ISODate);
}

QDateTime HealthRows::timeFromText(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    // Text without a zone suffix parses as local time; this relabels the same clock reading as UTC
    // without shifting it.
    t.setTimeSpec(Qt::UTC);
    return t;
}
