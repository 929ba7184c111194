#pragma once

// What the listings showed before times were learnt per day: QDateTime's own local time, row
// by row, with its offset written out (also +00:00, never Z). The tests hold the program's
// faster conversion to it.

#include <QDateTime>
#include <QString>

#include <cstdlib>

namespace TestSupport {

inline QString withOffset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// A stored local time ("yyyy-MM-dd HH:mm:ss"), or the text as it stands when it is none.
inline QString shownOfStoredLocal(const QString &stored)
{
    const QDateTime time = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? withOffset(time) : stored;
}

// An ISO 8601 time with its zone, in local time, or the text as it stands when it is none.
inline QString shownOfIso(const QString &iso)
{
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs).toLocalTime();
    return time.isValid() ? withOffset(time) : iso;
}

} // namespace TestSupport
