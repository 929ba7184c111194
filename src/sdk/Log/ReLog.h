#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace Harbek::Log {

// The log. Put is thread-safe and never throws. Each line gets a time stamp and goes to
// three sinks: every connected view (through the `lineAdded` signal, queued to the view's
// thread), standard error while GlobalConfig::LogConsole is on, and the daily file
// `logs/postloom-YYYY-MM-DD.log` in the SDK's data folder.
//
// The day file is written through a buffer: what was put reaches the file within
// FlushInterval, at once for a line whose label was marked with FlushAt (the failures), on
// Flush and CloseFile, and at the exit of the process (the lines put after that are written
// through). A day file that cannot be opened (the folder or file cannot be written) is said
// once, in a line labelled 日志 on standard error (console on or off) and to the views, and
// tried again a minute later, on another day or after CloseFile; the other sinks go on.
//
// The characters that drive a terminal (Helper::PlainText) are shown as "\x1b" in every
// sink. Callers never pass a password, token or key in a line or a label.
class ReLog final : public QObject
{
    Q_OBJECT
public:
    static constexpr int FlushIntervalMs = 1000;

    static void Put(const QString &line, const QString &label);

    // Lines with this label reach the day file as they are put (and take what was buffered
    // before them along).
    static void FlushAt(const QString &label);
    // Writes what is buffered to the day file now.
    static void Flush();

    // The object whose signal views connect to.
    static ReLog *instance();

    // Closes the open day file so the next line opens it anew (folder change, tests).
    static void CloseFile();

    // The most recent lines (at most BacklogSize), so a view opened after start-up can show
    // what was logged before it existed. `seq` numbers lines in the order they were put.
    struct Entry
    {
        qint64 seq;
        QDateTime time;
        QString label;
        QString line;
    };
    static constexpr int BacklogSize = 10000;
    static QList<Entry> Backlog();

signals:
    void lineAdded(const QDateTime &time, const QString &label, const QString &line, qint64 seq);

private:
    ReLog() = default;
};

} // namespace Harbek::Log
