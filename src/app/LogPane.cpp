#include "app/LogPane.h"

#include "sdk/Log/ReLog.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

LogPane::LogPane(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setMaximumBlockCount(MaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    // Lines come from the send thread too; queued, they are appended on the UI thread.
    connect(Harbek::Log::ReLog::instance(), &Harbek::Log::ReLog::lineAdded, this, &LogPane::appendLine,
        Qt::QueuedConnection);
    // Connected first, then the backlog: a line put in between arrives twice and is skipped once.
    for (const auto &entry : Harbek::Log::ReLog::Backlog())
        appendLine(entry.time, entry.label, entry.line, entry.seq);
}

void LogPane::appendLine(const QDateTime &time, const QString &label, const QString &line, qint64 seq)
{
    if (seq != 0) {
        if (seq <= m_lastSeq)
            return;
        m_lastSeq = seq;
    }
    QScrollBar *bar = verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const int keep = bar->value();
    // The text cursor ends up after the new line; left there, the first layout would scroll
    // the pane to the end of the longest line and cut the time off every line. It stays at the
    // start of the last line, and the pane stays where it was sideways.
    const int keepSideways = horizontalScrollBar()->value();
    appendPlainText(
        time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  [") + label + QStringLiteral("]  ") + line);
    if (!textCursor().hasSelection()) { // what the operator selected to copy stays selected
        QTextCursor start = textCursor();
        start.movePosition(QTextCursor::End);
        start.movePosition(QTextCursor::StartOfBlock);
        setTextCursor(start);
    }
    horizontalScrollBar()->setValue(keepSideways);
    bar->setValue(atBottom ? bar->maximum() : keep);
}
