#include "cli/Table.h"

#include "sdk/Helper/Console.h"
#include "sdk/Helper/PlainText.h"
#include "sdk/Helper/TimeHelper.h"

#include <algorithm>

namespace Cli {

namespace {

bool plainInTsv(char16_t c)
{
    return c >= 0x20 && c != u'\\' && !Harbek::Helper::PlainText::isHidden(c);
}

} // namespace

QString Tsv::escape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            if (Harbek::Helper::PlainText::isHidden(c.unicode()))
                out += Harbek::Helper::PlainText::visible(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

QString Tsv::line(const QStringList &fields)
{
    QString text;
    append(text, fields);
    return text;
}

void Tsv::append(QString &text, const QStringList &fields)
{
    bool first = true;
    for (const QString &field : fields) {
        if (!first)
            text += QLatin1Char('\t');
        first = false;
        // Most values need no escape: copied as they are, without a copy of their own.
        if (std::all_of(field.cbegin(), field.cend(), [](QChar c) { return plainInTsv(c.unicode()); }))
            text += field;
        else
            text += escape(field);
    }
    text += QLatin1Char('\n');
}

LineStream::LineStream()
    : LineStream([](const QByteArray &bytes) { Harbek::Helper::Console::outBytes(bytes); })
{ }

LineStream::LineStream(Sink sink)
    : m_sink(std::move(sink))
{
    m_text.reserve(40 * 1024);
}

LineStream::~LineStream()
{
    if (m_text.isEmpty())
        return;
    try {
        flush();
    } catch (...) {
        // A sink that fails while a failure is already on its way: that one is told.
    }
}

void LineStream::flush()
{
    if (m_text.isEmpty())
        return;
    const QByteArray bytes = m_text.toUtf8();
    m_text.truncate(0); // keeps its room for the next piece
    m_sink(bytes);
}

QString isoTime(const QDateTime &time)
{
    return Harbek::Helper::TimeHelper::IsoWithOffset(time);
}

QString isoTimeOfStored(const QString &stored)
{
    // One per thread: the days it has learnt stay learnt for the process's later rows.
    thread_local Harbek::Helper::LocalTimes times;
    return times.ofStoredLocal(stored);
}

} // namespace Cli
