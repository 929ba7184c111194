#pragma once

#include <QDateTime>
#include <QPlainTextEdit>

// The operator's view of the log: time, label, line; the last 10,000 lines. It follows new
// lines while the operator is at the bottom and stays put while they scroll back.
class LogPane final : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 10000;

    explicit LogPane(QWidget *parent = nullptr);

public slots:
    // `seq` orders lines; one the pane has already shown (from the backlog) is skipped.
    void appendLine(const QDateTime &time, const QString &label, const QString &line, qint64 seq = 0);

private:
    qint64 m_lastSeq = 0;
};
