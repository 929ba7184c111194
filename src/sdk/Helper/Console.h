#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Harbek::Helper {

// The platform seam of a program run from a terminal, a script or a timer: the standard
// streams and the signals that ask it to stop.
namespace Console {

// Writes UTF-8 text to standard output / standard error as it stands, and flushes.
void out(const QString &text);
void outBytes(const QByteArray &bytes);
void err(const QString &text);

// Whether standard error is a terminal (a progress bar may redraw itself there).
bool errIsTerminal();

// One line of standard input as UTF-8, without its line break (LF or CRLF); std::nullopt at
// the end of input before any character.
std::optional<QString> readLine();
// All of standard input as bytes.
QByteArray readAll();

// From now on SIGINT and SIGTERM do not end the process: they are counted, and
// stopRequested() turns true. Safe to call more than once.
void catchStopSignals();
bool stopRequested();

} // namespace Console

} // namespace Harbek::Helper
