#pragma once

#include "storage/ListQuery.h"

#include <QString>
#include <QStringList>

// The posts of a job as a CSV file (RFC 4180, UTF-8 with a byte-order mark so that a
// spreadsheet reads the Chinese text): the list's columns, under the list's Chinese headings,
// in its order and filter. The command line's exports keep their English headings for scripts.
namespace PostsCsv {

// One field: quoted when it holds a comma, a quote or a line break. A field that a
// spreadsheet would take for a formula (= + - @, a tab or a carriage return first) is
// written with a leading apostrophe: titles and the services' reasons are not ours to run.
QString field(const QString &text);
QString line(const QStringList &fields);

// A ledger time for a spreadsheet: local time to the second with its offset from UTC
// ("2026-12-20 22:05:00+08:00"), so that a file opened in another time zone, or read across a
// change of the clocks, still says when. Text that is not a time passes as it is.
QString time(const QString &stored);

// Writes every post of `criteria` (read in one pass) to `path`, through a temporary file
// renamed at the end. False with `error` set when it cannot be read or written.
bool write(const QString &path, const ListCriteria &criteria, int *rows, QString *error);

} // namespace PostsCsv
