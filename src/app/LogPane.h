#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <memory>

// The operator's view of the log: time, label, line; the last 10,000 lines. It follows new
// lines while the operator is at the bottom and stays put while they scroll back.
//
// Lines put on any thread wait in an inbox; the pane takes them in at most every
// DrainIntervalMs with one append of them all, so a job that logs thousands of lines a
// second costs the window a few appends a second, not one per line. Under a flood the wait
// before the next append grows to BusyShare times what the last one took, so the window
// spends at most about a quarter of its time on the log; the inbox keeps only the last
// MaxLines lines, which is all the pane could show.
class LogPane final : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 10000;
    static constexpr int DrainIntervalMs = 50;
    static constexpr int BusyShare = 4;
    // A batch that pushes at least this many lines out of the pane fills it anew.
    static constexpr int RebuildAbove = 1000;

    explicit LogPane(QWidget *parent = nullptr);
    ~LogPane() override;

    // The shown form of a line: "HH:mm:ss  [label]  line", control characters shown as
    // "\x1b" (Harbek::Helper::PlainText).
    static QString format(const QDateTime &time, const QString &label, const QString &line);

public slots:
    // Appends one line at once (on the pane's thread). `seq` orders lines; one the pane has
    // already shown is skipped.
    void appendLine(const QDateTime &time, const QString &label, const QString &line, qint64 seq = 0);

private:
    struct Inbox;

    void drainSoon();
    void drain();
    void appendText(const QString &text);
    void rebuild(const QStringList &fresh, qsizetype dropped);
    void keepCursorAtLastLine(int sideways);

    std::shared_ptr<Inbox> m_inbox;
    QMetaObject::Connection m_connection;
    QTimer m_drainTimer;
    qint64 m_lastSeq = 0;
    qint64 m_lastDrainMs = 0;
    qint64 m_backlogSeq = 0; // the last line taken from the backlog: the inbox may hold it again
};
