#pragma once

#include "sdk/Helper/Csv.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace Cli {

// The listings' TSV: one header line, then one line per row, fields joined by tabs. Inside a
// value a backslash, a tab and a line break are written as `\\`, `\t` and `\n` (a carriage
// return as `\r`), so every row is one line whatever its values hold; any other character
// that would drive the terminal (ESC, DEL, the C1 controls, the bidirectional overrides) is
// written as `\x1b`, `\x{202e}` (Harbek::Helper::PlainText), so a service's words print as
// text.
namespace Tsv {
QString escape(const QString &value);
QString line(const QStringList &fields);
// The same line added to the end of `text`.
void append(QString &text, const QStringList &fields);
} // namespace Tsv

// Lines of a long listing or export handed on as UTF-8 in pieces of about 64 KiB, so the
// output neither waits for the last row nor holds the whole table; what is left goes on
// finish() (or when it is destroyed, after a failure, so the rows read so far are shown).
class LineStream final
{
public:
    using Sink = std::function<void(const QByteArray &bytes)>;
    // To standard output.
    LineStream();
    explicit LineStream(Sink sink);
    ~LineStream();
    LineStream(const LineStream &) = delete;
    LineStream &operator=(const LineStream &) = delete;

    // The text the next lines are added to (Tsv::append, or += of a Csv::line).
    QString &text() { return m_text; }
    // Hands the text on once it is long enough; call after each line.
    void lineDone()
    {
        if (m_text.size() >= 32 * 1024)
            flush();
    }
    void finish() { flush(); }

private:
    void flush();
    Sink m_sink;
    QString m_text;
};

// The exports' CSV, the same rule as the send job page's export (Harbek::Helper::Csv).
namespace Csv = Harbek::Helper::Csv;

// A time as ISO 8601 with its offset from UTC ("2026-12-20T14:05:00+08:00").
QString isoTime(const QDateTime &time);
// The stored time text of a published post (local time, "yyyy-MM-dd HH:mm:ss") as ISO 8601
// with the local offset; a text that is not such a time comes back as it is.
QString isoTimeOfStored(const QString &stored);

} // namespace Cli
