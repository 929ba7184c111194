#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Cli {

// The listings' TSV: one header line, then one line per row, fields joined by tabs. Inside a
// value a backslash, a tab and a line break are written as `\\`, `\t` and `\n` (a carriage
// return as `\r`), so every row is one line whatever its values hold.
namespace Tsv {
QString escape(const QString &value);
QString line(const QStringList &fields);
} // namespace Tsv

// RFC 4180 CSV: fields joined by commas, lines ended by CRLF; a field that holds a comma, a
// quote or a line break is quoted, with its quotes doubled.
namespace Csv {
QString field(const QString &value);
QString line(const QStringList &fields);
// What a spreadsheet program needs before the first line to read the file as UTF-8.
inline constexpr char Bom[] = "\xEF\xBB\xBF";
} // namespace Csv

// A time as ISO 8601 with its offset from UTC ("2026-12-20T14:05:00+08:00").
QString isoTime(const QDateTime &time);
// The stored time text of a published post (local time, "yyyy-MM-dd HH:mm:ss") as ISO 8601
// with the local offset; a text that is not such a time comes back as it is.
QString isoTimeOfStored(const QString &stored);

} // namespace Cli
