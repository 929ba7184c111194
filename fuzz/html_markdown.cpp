// The HTML-to-Markdown converter (Write.as, DEV, Qiita, Mataroa, Micro.blog), on any body.
// The Markdown comes out as well-formed UTF-16, and no script, style, frame or other active
// element of the body, nor text that merely looks like one, reaches it as markup: a Markdown
// renderer passes raw HTML on, so a "<script" outside code would run on the service's page.
// No link or image target has a scheme that runs (javascript:, vbscript:) or embeds (data:,
// file:), however the body spells it.

#include "FuzzSupport.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"

using Harbek::WebSubmit::HtmlToMarkdown;

namespace {

// The first "<script" or "<style" that stands outside code (a fenced block or a code span)
// and is not escaped; -1 when there is none.
qsizetype rawScript(const QString &md)
{
    bool fenced = false;
    qsizetype lineStart = 0;
    while (lineStart <= md.size()) {
        qsizetype lineEnd = md.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = md.size();
        QStringView line = QStringView(md).mid(lineStart, lineEnd - lineStart);
        // Inside a quote, the line's own text starts after its "> " markers; a code fence
        // there is a code fence all the same.
        while (line.startsWith(u'>')) {
            line = line.mid(1);
            if (line.startsWith(u' '))
                line = line.mid(1);
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
            fenced = !fenced;
        } else if (!fenced && !line.startsWith(QLatin1String("    "))) {
            qsizetype ticks = 0; // the length of the backtick run that opened a code span
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (line[i] == u'\\' && ticks == 0) {
                    ++i; // an escaped character, a backtick included, is text
                    continue;
                }
                if (line[i] == u'`') {
                    qsizetype run = 1;
                    while (i + run < line.size() && line[i + run] == u'`')
                        ++run;
                    if (ticks == 0)
                        ticks = run;
                    else if (run == ticks)
                        ticks = 0;
                    i += run - 1;
                    continue;
                }
                if (ticks == 0 && line[i] == u'<') {
                    const QStringView rest = line.mid(i + 1);
                    for (const QLatin1String name : { QLatin1String("script"), QLatin1String("style"),
                             QLatin1String("iframe"), QLatin1String("object"), QLatin1String("embed"),
                             QLatin1String("svg"), QLatin1String("math"), QLatin1String("form"), QLatin1String("meta"),
                             QLatin1String("link"), QLatin1String("base") }) {
                        if (!rest.startsWith(name, Qt::CaseInsensitive))
                            continue;
                        // The whole tag name: <scripts> or <style2> is another element.
                        const QChar after = rest.size() > name.size() ? rest[name.size()] : QChar(u' ');
                        if (after.isSpace() || after == u'>' || after == u'/')
                            return (line.data() - md.constData()) + i;
                    }
                }
            }
        }
        lineStart = lineEnd + 1;
    }
    return -1;
}

// Whether `at` stands inside a fenced code block, where Markdown shows every character as
// text (the same fences, quotes included, that rawScript follows).
bool inFence(const QString &md, qsizetype at)
{
    bool fenced = false;
    qsizetype lineStart = 0;
    while (lineStart <= at) {
        qsizetype lineEnd = md.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = md.size();
        if (at < lineEnd)
            return fenced;
        QStringView line = QStringView(md).mid(lineStart, lineEnd - lineStart);
        while (line.startsWith(u'>')) {
            line = line.mid(1);
            if (line.startsWith(u' '))
                line = line.mid(1);
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~")))
            fenced = !fenced;
        lineStart = lineEnd + 1;
    }
    return fenced;
}

// The first link or image target (a Markdown destination, or an href or src written back as
// HTML) whose scheme, read as a browser reads it, runs or embeds something; -1 when none.
qsizetype activeTarget(const QString &md)
{
    for (const QLatin1String opener : { QLatin1String("]("), QLatin1String("href=\""), QLatin1String("src=\"") }) {
        for (qsizetype at = md.indexOf(opener); at >= 0; at = md.indexOf(opener, at + 1)) {
            if (opener == QLatin1String("](") && at > 0 && md.at(at - 1) == QLatin1Char('\\'))
                continue; // escaped text, no link
            if (inFence(md, at))
                continue; // code, shown as it stands
            if (opener != QLatin1String("](")) {
                // An attribute only inside a tag: a raw "<" before it on the line, no ">" since
                // (text never holds a raw "<": it is written as &lt;).
                const qsizetype open = md.lastIndexOf(QLatin1Char('<'), at);
                const qsizetype lineStart = md.lastIndexOf(QLatin1Char('\n'), at);
                const qsizetype close = md.indexOf(QLatin1Char('>'), open);
                if (open < 0 || open < lineStart || (close >= 0 && close < at))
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
    const qsizetype at = rawScript(md);
    FUZZ_CHECK_WHY(at < 0, FuzzSupport::excerpt(md, at));
    const qsizetype target = activeTarget(md);
    FUZZ_CHECK_WHY(target < 0, FuzzSupport::excerpt(md, target));
    return 0;
}
