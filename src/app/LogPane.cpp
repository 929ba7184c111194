#include "app/LogPane.h"

#include "sdk/Helper/PlainText.h"
#include "sdk/Log/ReLog.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

// Filled on the thread that logs, emptied on the pane's thread. The pane is reached only
// under the mutex and cleared by its destructor, so a line put while the pane goes away
// finds no pane rather than a dead one.
struct LogPane::Inbox
{
    std::mutex mutex;
    LogPane *pane = nullptr;
    std::deque<std::pair<qint64, QString>> lines; // seq, shown form
    bool drainAsked = false;

    void put(qint64 seq, QString text)
    {
        std::lock_guard lock(mutex);
        if (!pane)
            return;
        lines.emplace_back(seq, std::move(text));
        if (lines.size() > size_t(MaxLines))
            lines.pop_front(); // would scroll out of the pane at once
        if (!drainAsked) {
            drainAsked = true;
            QMetaObject::invokeMethod(pane, &LogPane::drainSoon, Qt::QueuedConnection);
        }
    }
};

LogPane::LogPane(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_inbox(std::make_shared<Inbox>())
{
    setReadOnly(true);
    setMaximumBlockCount(MaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    m_drainTimer.setSingleShot(true);
    connect(&m_drainTimer, &QTimer::timeout, this, &LogPane::drain);
    m_inbox->pane = this;
    // Runs on the thread that logs: the line is formatted there and left in the inbox.
    m_connection = connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded,
        [inbox = m_inbox](const QDateTime &time, const QString &label, const QString &line, qint64 seq) {
            inbox->put(seq, format(time, label, line));
        });
    // Connected first, then the backlog: a line put in between arrives twice and is skipped once.
    QStringList backlog;
    for (const auto &entry : Harbek::Log::ReLog::Backlog()) {
        backlog.append(format(entry.time, entry.label, entry.line));
        m_lastSeq = entry.seq;
    }
    m_backlogSeq = m_lastSeq;
    if (!backlog.isEmpty())
        appendText(backlog.join(QLatin1Char('\n')));
}

LogPane::~LogPane()
{
    disconnect(m_connection);
    std::lock_guard lock(m_inbox->mutex);
    m_inbox->pane = nullptr;
}

QString LogPane::format(const QDateTime &time, const QString &label, const QString &line)
{
    // The pane's text is plain; what would reorder a line (a bidirectional override) or hide
    // in it is shown, whoever appended the line.
    using Harbek::Helper::PlainText::shown;
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  [") + shown(label) + QStringLiteral("]  ")
        + shown(line);
}

void LogPane::appendLine(const QDateTime &time, const QString &label, const QString &line, qint64 seq)
{
    if (seq != 0) {
        if (seq <= m_lastSeq)
            return;
        m_lastSeq = seq;
    }
    appendText(format(time, label, line));
}

void LogPane::drainSoon()
{
    if (!m_drainTimer.isActive())
        m_drainTimer.start(std::max<qint64>(DrainIntervalMs, BusyShare * m_lastDrainMs));
}

void LogPane::drain()
{
    std::deque<std::pair<qint64, QString>> lines;
    {
        std::lock_guard lock(m_inbox->mutex);
        lines.swap(m_inbox->lines);
        m_inbox->drainAsked = false;
    }
    QStringList fresh;
    fresh.reserve(qsizetype(lines.size()));
    for (auto &[seq, shown] : lines) {
        // Lines from several threads may come out of order: only the backlog's are skipped.
        if (seq != 0 && seq <= m_backlogSeq)
            continue;
        m_lastSeq = std::max(m_lastSeq, seq);
        fresh.append(std::move(shown));
    }
    if (fresh.isEmpty())
        return;
    QElapsedTimer took;
    took.start();
    const qsizetype dropped = blockCount() + fresh.size() - MaxLines;
    if (dropped >= RebuildAbove)
        rebuild(fresh, dropped);
    else
        appendText(fresh.join(QLatin1Char('\n')));
    m_lastDrainMs = took.elapsed();
}

// The document takes far longer to drop lines from its start than to take new ones: when a
// batch pushes many lines out, the pane is filled anew with the lines it keeps.
void LogPane::rebuild(const QStringList &fresh, qsizetype dropped)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const int keep = bar->value();
    QStringList shown;
    shown.reserve(MaxLines);
    const qsizetype keptOld = std::max<qsizetype>(0, MaxLines - fresh.size());
    QTextBlock block = document()->lastBlock();
    for (qsizetype i = 0; i < keptOld && block.isValid(); ++i, block = block.previous())
        shown.append(block.text());
    std::reverse(shown.begin(), shown.end());
    shown.append(fresh.mid(std::max<qsizetype>(0, fresh.size() - MaxLines)));
    const int keepSideways = horizontalScrollBar()->value();
    setPlainText(shown.join(QLatin1Char('\n')));
    keepCursorAtLastLine(keepSideways);
    bar->setValue(atBottom ? bar->maximum() : int(std::max<qsizetype>(0, keep - dropped)));
}

// One append for any number of lines: each line break starts a block of its own.
void LogPane::appendText(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const int keep = bar->value();
    const int keepSideways = horizontalScrollBar()->value();
    appendPlainText(text);
    keepCursorAtLastLine(keepSideways);
    bar->setValue(atBottom ? bar->maximum() : keep);
}

// The text cursor ends up after the new lines; left there, the first layout would scroll the
// pane to the end of the longest line and cut the time off every line. It stays at the start
// of the last line, and the pane stays where it was sideways.
void LogPane::keepCursorAtLastLine(int sideways)
{
    if (!textCursor().hasSelection()) { // what the operator selected to copy stays selected
        QTextCursor start = textCursor();
        start.movePosition(QTextCursor::End);
        start.movePosition(QTextCursor::StartOfBlock);
        setTextCursor(start);
    }
    horizontalScrollBar()->setValue(sideways);
}
