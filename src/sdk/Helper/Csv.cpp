#include "sdk/Helper/Csv.h"

#include "sdk/Helper/PlainText.h"

namespace Harbek::Helper {

namespace {

bool startsFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    default:
        return false;
    }
}

// Whether the character at `i` is written in its visible form. A CRLF inside a quoted field
// is a line break of the value (an article written on Windows) and stays; a carriage return
// on its own would put the terminal's cursor back over the line.
bool shownVisibly(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\r')
        return i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n');
    return PlainText::isHidden(c);
}

} // namespace

QString Csv::field(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !shownVisibly(text, first))
        ++first;
    QString value = text;
    if (first < text.size()) {
        value = text.left(first);
        for (qsizetype i = first; i < text.size(); ++i)
            value += shownVisibly(text, i) ? PlainText::visible(text.at(i).unicode()) : QString(text.at(i));
    }
    if (startsFormula(value))
        value.prepend(QLatin1Char('\''));
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!quoted)
        return value;
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString Csv::line(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out.append(field(f));
    return out.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

} // namespace Harbek::Helper
