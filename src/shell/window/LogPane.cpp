/*
 * Shows log lines in a read-only view that follows the newest line unless the reader has scrolled
 * up.
 */
#include "shell/window/LogPane.h"

#include "sdk/Log/ReLog.h"

#include <QFontDatabase>
#include <QScrollBar>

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
}

void LogPane::appendLine(const QDateTime &time, const QString &label, const QString &line)
{
    QScrollBar *bar = verticalScrollBar();
    // Measured before appending, which can raise the maximum. With a maximum of 100, a position of
    // 98 still counts as the bottom, while 97 keeps its place.
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const int keep = bar->value();
    appendPlainText(time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  [") + label + QStringLiteral("]  ")
                    + line);
    bar->setValue(atBottom ? bar->maximum() : keep);
}
