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
// Callers never pass a password, token or key in a line or a label.
class ReLog final : public QObject
{
    Q_OBJECT
public:
    static void Put(const QString &line, const QString &label);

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
