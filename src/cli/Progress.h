#pragma once

#include <QString>

#include <chrono>

namespace Cli {

// Progress on stderr: a bar that redraws itself when stderr is a terminal, otherwise (a log
// file, a timer's journal) a plain line at most every two seconds.
class Progress final
{
public:
    explicit Progress(QString what);
    ~Progress(); // clears the bar

    // `done` of `total`, with `detail` after the figures.
    void show(qint64 done, qint64 total, const QString &detail = QString());
    // Writes a line of its own above the bar (a post's outcome).
    void line(const QString &text);

private:
    void clearBar();

    QString m_what;
    bool m_terminal;
    bool m_barShown = false;
    QString m_lastBar;
    std::chrono::steady_clock::time_point m_lastLine;
};

} // namespace Cli
