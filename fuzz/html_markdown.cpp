// The HTML-to-Markdown converter (Write.as, DEV, Qiita, Mataroa, Micro.blog), on any body.
// The Markdown comes out as well-formed UTF-16, and no script, style, frame or other active
// element of the body, nor text that merely looks like one, reaches it as markup: a Markdown
// renderer passes raw HTML on, so a "<script" outside code would run on the service's page.
// No link or image target has a scheme that runs (javascript:, vbscript:) or embeds (data:,
// file:), however the body spells it.

#include "FuzzSupport.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"

#include <QList>

using Harbek::WebSubmit::HtmlToMarkdown;

namespace {

// How a Markdown renderer reads each character of the converter's output: as text, as code
// (a fenced block, an indented line, a code span: shown as it stands), or as text escaped
// by the backslash before it.
enum class Reading : char { Text, Code, Escaped };

// Quote markers ("> ") are stripped before a line is read; a fence inside a quote is a
// fence all the same. A code span is a backtick run closed by the next run of the same
// length within its paragraph; a run never closed is text, and so is a backtick escaped.
QList<Reading> readMarkdown(const QString &md)
{
    QList<Reading> reading(md.size(), Reading::Text);
    QList<qsizetype> paragraph; // positions of the paragraph being read, line breaks included

    auto readParagraph = [&]() {
        const qsizetype n = paragraph.size();
        auto tickRun = [&](qsizetype k) {
            qsizetype run = 0;
            while (k + run < n && md[paragraph[k + run]] == u'`')
                ++run;
            return run;
        };
        for (qsizetype k = 0; k < n; ++k) {
            const QChar c = md[paragraph[k]];
            if (c == u'\\' && k + 1 < n && md[paragraph[k + 1]] != u'\n') {
                reading[paragraph[++k]] = Reading::Escaped;
                continue;
            }
            if (c != u'`')
                continue;
            const qsizetype run = tickRun(k);
            qsizetype close = -1;
            for (qsizetype j = k + run; j < n;) {
                const qsizetype other = tickRun(j);
                if (other == run) {
                    close = j;
                    break;
                }
                j += other > 0 ? other : 1;
            }
            if (close < 0) {
                k += run - 1; // never closed: the backticks are text
                continue;
            }
            for (qsizetype j = k; j < close + run; ++j)
                reading[paragraph[j]] = Reading::Code;
            k = close + run - 1;
        }
        paragraph.clear();
    };

    bool fenced = false;
    for (qsizetype lineStart = 0; lineStart <= md.size();) {
        qsizetype lineEnd = md.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = md.size();
        qsizetype from = lineStart;
        while (from < lineEnd && md[from] == u'>') {
            ++from;
            if (from < lineEnd && md[from] == u' ')
                ++from;
        }
        const QStringView line = QStringView(md).mid(from, lineEnd - from);
        const QStringView trimmed = line.trimmed();
        const bool fence = trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
        if (fence || fenced || trimmed.isEmpty() || (paragraph.isEmpty() && line.startsWith(QLatin1String("    ")))) {
            readParagraph();
            if (fence)
                fenced = !fenced;
            for (qsizetype i = from; i < lineEnd; ++i)
                reading[i] = Reading::Code; // a fence line, the block inside it, an indented line
        } else {
            for (qsizetype i = from; i < lineEnd; ++i)
                paragraph.append(i);
            if (lineEnd < md.size())
                paragraph.append(lineEnd);
        }
        lineStart = lineEnd + 1;
    }
    readParagraph();
    return reading;
}

// The first "<script", "<style" or other active element's tag that a renderer reads as
// markup; -1 when there is none.
qsizetype rawScript(const QString &md, const QList<Reading> &reading)
{
    for (qsizetype i = md.indexOf(QLatin1Char('<')); i >= 0; i = md.indexOf(QLatin1Char('<'), i + 1)) {
        if (reading[i] != Reading::Text)
            continue;
        const QStringView rest = QStringView(md).mid(i + 1);
        for (const QLatin1String name : { QLatin1String("script"), QLatin1String("style"), QLatin1String("iframe"),
                 QLatin1String("object"), QLatin1String("embed"), QLatin1String("svg"), QLatin1String("math"),
                 QLatin1String("form"), QLatin1String("meta"), QLatin1String("link"), QLatin1String("base") }) {
            if (!rest.startsWith(name, Qt::CaseInsensitive))
                continue;
            // The whole tag name: <scripts> or <style2> is another element.
            const QChar after = rest.size() > name.size() ? rest[name.size()] : QChar(u' ');
            if (after.isSpace() || after == u'>' || after == u'/')
                return i;
        }
    }
    return -1;
}

// The first link or image target (a Markdown destination, or an href or src written back as
// HTML) whose scheme, read as a browser reads it, runs or embeds something; -1 when none.
qsizetype activeTarget(const QString &md, const QList<Reading> &reading)
{
    for (const QLatin1String opener : { QLatin1String("]("), QLatin1String("href=\""), QLatin1String("src=\"") }) {
        for (qsizetype at = md.indexOf(opener); at >= 0; at = md.indexOf(opener, at + 1)) {
            if (reading[at] != Reading::Text)
                continue; // code shown as it stands, or an escaped "]" that opens no link
            if (opener != QLatin1String("](")) {
                // An attribute only inside a tag: a "<" read as markup before it on the line,
                // no ">" since (text never holds a raw "<": it is written as &lt;).
                const qsizetype open = md.lastIndexOf(QLatin1Char('<'), at);
                const qsizetype lineStart = md.lastIndexOf(QLatin1Char('\n'), at);
                const qsizetype close = md.indexOf(QLatin1Char('>'), open);
                if (open < 0 || open < lineStart || reading[open] != Reading::Text || (close >= 0 && close < at))
                    continue;
            }
            // The scheme is what stands before a colon, white space and controls not counted;
            // no colon first, no scheme.
            QString scheme;
            bool colon = false;
            for (qsizetype i = at + opener.size(); i < md.size() && scheme.size() < 16; ++i) {
                const QChar c = md.at(i);
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    continue;
                colon = c == QLatin1Char(':');
                if (colon || c == QLatin1Char('/') || c == QLatin1Char(')') || c == QLatin1Char('"'))
                    break;
                scheme += c.toLower();
            }
            if (!colon)
                continue;
            for (const QLatin1String bad : { QLatin1String("javascript"), QLatin1String("vbscript"),
                     QLatin1String("data"), QLatin1String("file") }) {
                if (scheme == bad)
                    return at;
            }
        }
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 32 * 1024)
        return 0;
    const QString html = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const QString md = HtmlToMarkdown::convert(html);
    FUZZ_CHECK(md.isValidUtf16());
    const QList<Reading> reading = readMarkdown(md);
    const qsizetype at = rawScript(md, reading);
    FUZZ_CHECK_WHY(at < 0, FuzzSupport::excerpt(md, at));
    const qsizetype target = activeTarget(md, reading);
    FUZZ_CHECK_WHY(target < 0, FuzzSupport::excerpt(md, target));
    return 0;
}
