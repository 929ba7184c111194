#pragma once

#include <QString>
#include <QStringList>

namespace Harbek::Helper {

// The CSV the program writes (the command line's `export` of every table, the send job
// page's export): RFC 4180, fields joined by commas, lines ended by CRLF, UTF-8 after a
// byte-order mark. Its cells hold text from outside (titles, services' reasons, addresses),
// which a spreadsheet must read as text and a terminal must print as text.
namespace Csv {

// One field:
// - a character that drives a terminal (Helper::PlainText::isHidden) is written in its
//   visible form ("\x1b"), except a carriage return that ends a line with its line feed;
// - a value that a spreadsheet would take for a formula, one that begins with =, +, -, @,
//   a tab or a carriage return (OWASP's list for CSV injection), gets a leading apostrophe;
// - a field that holds a comma, a quote or a line break is quoted, its quotes doubled.
QString field(const QString &value);
QString line(const QStringList &fields);

// What a spreadsheet program needs before the first line to read the file as UTF-8.
inline constexpr char Bom[] = "\xEF\xBB\xBF";

} // namespace Csv

} // namespace Harbek::Helper
