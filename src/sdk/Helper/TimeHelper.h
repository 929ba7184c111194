#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace Harbek::Helper {

struct TimeHelper final
{
    // Seconds since 1970-01-01 UTC, as decimal text.
    static QString UnixTime();
    // A time as ISO 8601 with its offset from UTC ("2026-12-20T14:05:00+08:00").
    static QString IsoWithOffset(const QDateTime &time);
};

// Stored times of many rows shown in local time as ISO 8601 with the local offset, as
// TimeHelper::IsoWithOffset of QDateTime's own local time would show them, without asking
// the C library's local time for every row (it looks at the zone file again each time).
// Asked once per calendar day: a day whose offset is the same at its start and its end, that
// the system zone agrees with and that has no zone transition within two days of it takes
// that offset for all its rows; any other day (a DST change, a time in a gap or an overlap),
// a year outside 1971..2037 and any text not in the fixed form go the slow way, so the
// result is the same in every case. One instance per listing; not shared between threads.
class LocalTimes final
{
public:
    // A local wall time as stored ("yyyy-MM-dd HH:mm:ss"); a text that is not such a time
    // comes back as it is.
    QString ofStoredLocal(const QString &stored);
    // ISO 8601 with an offset or Z ("2026-12-20T06:05:00Z"), shown in local time; a text
    // that is not such a time comes back as it is.
    QString ofIsoInLocal(const QString &iso);

private:
    // The offset of every time of one day, or Varies.
    static constexpr int Varies = 1 << 30;
    int localDayOffset(qint64 day);
    int utcDayOffset(qint64 day);

    QHash<qint64, int> m_localDays;
    QHash<qint64, int> m_utcDays;
};

} // namespace Harbek::Helper
