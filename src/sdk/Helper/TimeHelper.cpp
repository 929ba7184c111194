/*
 * Formats times as ISO 8601 with an offset and converts stored times to local time, with a fast
 * path for listings. LocalTimes parses the fixed form by hand, finds one offset for the whole
 * calendar day, and writes the text with integer arithmetic. The two per-day caches, one keyed by
 * local day and one by UTC day, must stay apart, because the same day number covers different
 * instants in each. Whatever the fast path declines goes through QDateTime.
 */
#include "sdk/Helper/TimeHelper.h"

#include <QTimeZone>

namespace Harbek::Helper {

namespace {

constexpr qint64 DaySeconds = 86400;
// Within tz data's explicit transitions and a 32-bit time_t on every side.
constexpr int FirstFastYear = 1971;
constexpr int LastFastYear = 2037;

// Days since 1970-01-01 of a proleptic Gregorian date (and back).
qint64 daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with era 4, yoe 369 and doy 306, so doe is 135080 and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 falls
    // in era -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0. Day 0 gives doy 306 and mp 10, hence January, and the
    // last line adds the year back for January and February.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

int daysInMonth(int y, int m)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // `m` must be 1 to 12, as it indexes the table.
    return m == 2 && leap ? 29 : days[m - 1];
}

// The number of `count` digits at `at`, or -1.
int digits(const QString &text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The caller must have checked that `text` reaches `at + count`.
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd?HH:mm:ss" at the start of `text` as seconds since 1970 of that wall time read
// as UTC; false when it is not that form, not a real date or outside the fast years.
bool wallSeconds(const QString &text, char16_t separator, qint64 &seconds)
{
    // Text after the 19th character is allowed here; callers check the length and the tail
    // themselves.
    if (text.size() < 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != separator || text.at(13) != u':'
        || text.at(16) != u':')
        return false;
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // The -1 from digits() fails these ranges too. The month is tested before daysInMonth uses it
    // as an index, so the order matters.
    if (y < FirstFastYear || y > LastFastYear || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h < 0 || h > 23
        || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    seconds = daysFromCivil(y, mo, d) * DaySeconds + h * 3600 + mi * 60 + s;
    return true;
}

void put(char16_t *&at, int value, int width)
{
    // Fills from the last digit backward, padding with zeros: 7 in width 2 gives "07". `at` is a
    // reference, so the caller's position moves on.
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    at += width;
}

// The wall time (seconds since 1970 read as UTC) with `offset` as IsoWithOffset writes it.
QString isoText(qint64 wall, int offset)
{
    // Rounds down for times before 1970: -1 gives day -1 and rest 86399, which is 23:59:59.
    const qint64 day = wall >= 0 ? wall / DaySeconds : (wall - DaySeconds + 1) / DaySeconds;
    const int rest = int(wall - day * DaySeconds);
    int y = 0, m = 0, d = 0;
    civilFromDays(day, y, m, d);
    // The text starts uninitialized, so the writes below must fill exactly 25 characters: 10 for
    // the date, 'T', 8 for the time and 6 for the offset.
    QString text(25, Qt::Uninitialized);
    char16_t *at = reinterpret_cast<char16_t *>(text.data());
    put(at, y, 4);
    *at++ = u'-';
    put(at, m, 2);
    *at++ = u'-';
    put(at, d, 2);
    *at++ = u'T';
    put(at, rest / 3600, 2);
    *at++ = u':';
    put(at, rest / 60 % 60, 2);
    *at++ = u':';
    put(at, rest % 60, 2);
    *at++ = offset < 0 ? u'-' : u'+';
    // The sign is already written, so the size alone is split: -12600 seconds is 210 minutes,
    // giving "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    put(at, minutes / 60, 2);
    *at++ = u':';
    put(at, minutes % 60, 2);
    return text;
}

// Whether the system zone knows of no transition from two days before `first` to two days
// after `last` (UTC seconds) and gives `offset` there, as the C library's local time did.
bool steadyAround(qint64 first, qint64 last, int offset)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid())
        return false;
    const QDateTime from = QDateTime::fromSecsSinceEpoch(first - 2 * DaySeconds, QTimeZone::utc());
    if (zone.offsetFromUtc(from) != offset)
        return false;
    // The search starts at the early edge of the margin, so the first transition found decides; an
    // invalid one means there are no more.
    const QTimeZone::OffsetData next = zone.nextTransition(from);
    return !next.atUtc.isValid() || next.atUtc.toSecsSinceEpoch() > last + 2 * DaySeconds;
}

} // namespace

QString TimeHelper::UnixTime()
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString TimeHelper::IsoWithOffset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int LocalTimes::localDayOffset(qint64 day)
{
    const auto known = m_localDays.constFind(day);
    if (known != m_localDays.constEnd())
        return *known;
    int y = 0, m = 0, d = 0;
    civilFromDays(day, y, m, d);
    const QDate date(y, m, d);
    const QDateTime start(date, QTime(0, 0, 0), Qt::LocalTime);
    const QDateTime end(date, QTime(23, 59, 59), Qt::LocalTime);
    int offset = Varies;
    // Midnight or the last second may fall in a gap. The date and time are compared with what was
    // asked for, so a time that Qt moved out of the gap is not taken for the real one.
    if (start.isValid() && end.isValid() && start.date() == date && start.time() == QTime(0, 0, 0) && end.date() == date
        && end.time() == QTime(23, 59, 59) && start.offsetFromUtc() == end.offsetFromUtc()) {
        const int found = start.offsetFromUtc();
        // Local day bounds become UTC by subtracting the offset: at +08:00 the day starts at 16:00
        // UTC of the day before.
        if (steadyAround(day * DaySeconds - found, day * DaySeconds + DaySeconds - 1 - found, found))
            offset = found;
    }
    // Varies is stored too, so an irregular day is examined only once.
    m_localDays.insert(day, offset);
    return offset;
}

int LocalTimes::utcDayOffset(qint64 day)
{
    const auto known = m_utcDays.constFind(day);
    if (known != m_utcDays.constEnd())
        return *known;
    const qint64 first = day * DaySeconds;
    const qint64 last = first + DaySeconds - 1;
    const int start = QDateTime::fromSecsSinceEpoch(first, Qt::LocalTime).offsetFromUtc();
    const int end = QDateTime::fromSecsSinceEpoch(last, Qt::LocalTime).offsetFromUtc();
    // Equal offsets at both ends could hide a change and its reversal between them, so the zone's
    // transitions are asked as well.
    const int offset = start == end && steadyAround(first, last, start) ? start : Varies;
    m_utcDays.insert(day, offset);
    return offset;
}

QString LocalTimes::ofStoredLocal(const QString &stored)
{
    qint64 wall = 0;
    if (stored.size() == 19 && wallSeconds(stored, u' ', wall)) {
        // Plain division gives the right day, since wallSeconds accepts no year before 1971 and
        // `wall` is therefore positive.
        const int offset = localDayOffset(wall / DaySeconds);
        if (offset != Varies)
            return isoText(wall, offset);
    }
    const QDateTime time = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? TimeHelper::IsoWithOffset(time) : stored;
}

QString LocalTimes::ofIsoInLocal(const QString &iso)
{
    qint64 wall = 0;
    int given = Varies;
    if (wallSeconds(iso, u'T', wall)) {
        if (iso.size() == 20 && iso.at(19) == u'Z') {
            given = 0;
        } else if (iso.size() == 25 && (iso.at(19) == u'+' || iso.at(19) == u'-') && iso.at(22) == u':') {
            // The sign applies to hours and minutes together: "-02:30" is -9000 seconds. Fractions
            // of a second, or hours above 14, leave `given` at Varies and take the slow way.
            const int h = digits(iso, 20, 2), m = digits(iso, 23, 2);
            if (h >= 0 && h <= 14 && m >= 0 && m <= 59)
                given = (iso.at(19) == u'-' ? -1 : 1) * (h * 3600 + m * 60);
        }
    }
    if (given != Varies) {
        const qint64 utc = wall - given;
        // The cache is keyed by the UTC day, which can differ from the written one: 23:30 at
        // -02:00 is 01:30 UTC on the next day.
        const int offset = utcDayOffset(utc / DaySeconds);
        const qint64 local = utc + offset;
        // Counting 365 days a year runs ahead by the leap days: the quotient reaches 67 about 17
        // days before 2037 starts, so the fast path ends in mid-December 2036. When `offset` is
        // Varies these values mean nothing, and the condition below discards them.
        const qint64 year = local / DaySeconds / 365; // about: keep clear of the fast years' ends
        if (offset != Varies && utc > 0 && year >= FirstFastYear - 1970 && year < LastFastYear - 1970)
            return isoText(local, offset);
    }
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return time.isValid() ? TimeHelper::IsoWithOffset(time.toLocalTime()) : iso;
}

} // namespace Harbek::Helper
