#pragma once

#include "sdk/Helper/Csv.h"
#include "storage/ListQuery.h"

#include <QString>
#include <QStringList>

// The posts of a job as a CSV file (RFC 4180, UTF-8 with a byte-order mark so that a
// spreadsheet reads the Chinese text): the list's columns, under the list's Chinese headings,
// in its order and filter. The command line's exports keep their English headings for scripts.
namespace PostsCsv {

// The fields and lines follow the one CSV rule of the program (Harbek::Helper::Csv), the
// command line's `export` too: a field a spreadsheet would take for a formula gets a leading
// apostrophe and a terminal's control characters are written visibly, since titles and the
// services' reasons are not ours to run.
using Harbek::Helper::Csv::field;
using Harbek::Helper::Csv::line;

// A ledger time for a spreadsheet: local time to the second with its offset from UTC
// ("2026-12-20 22:05:00+08:00"), so that a file opened in another time zone, or read across a
// change of the clocks, still says when. Text that is not a time passes as it is.
QString time(const QString &stored);

// Writes every post of `criteria` (read in one pass) to `path`, through a temporary file
// renamed at the end. False with `error` set when it cannot be read or written.
bool write(const QString &path, const ListCriteria &criteria, int *rows, QString *error);

} // namespace PostsCsv
