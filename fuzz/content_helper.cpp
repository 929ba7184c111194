// The rewriting steps of a post, on any body, in the order and with the reuse a send job
// gives them: one helper, a run of ReplaceWord, RandomParagraph and Insert calls, each on
// the body the call before returned.
//
// What every step must keep, checked against gumbo's own reading of the step's input:
//   ReplaceWord      every tag and comment of the input, in order and unchanged; never
//                    longer than the longest replacements allow;
//   RandomParagraph  the same characters and the same tags, only moved: the same length;
//   Insert           the input with the fragment spliced in exactly once (after one space
//                    at a sentence end), never inside a tag, a comment or the raw text of
//                    script, style, textarea or title.
//
// Input: the body, then optionally 0x01 and the fragment; the last 8 bytes steer the run
// (random seed, number and kind of steps).

#include "FuzzSupport.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"

#include <gumbo.h>

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Harbek::Helper::ContentHelper;
using Harbek::Helper::SynonymDictionary;

namespace {

// Latin, CJK and mixed groups; replacements holding '&' and '<' must come out escaped.
const QList<QStringList> &synonymGroups()
{
    static const QList<QStringList> groups = {
        { QStringLiteral("good"), QStringLiteral("fine"), QStringLiteral("nice") },
        { QStringLiteral("快乐"), QStringLiteral("高兴"), QStringLiteral("开心") },
        { QStringLiteral("研发"), QStringLiteral("R&D") },
        { QStringLiteral("less"), QStringLiteral("a<b") },
        { QStringLiteral("Happy"), QStringLiteral("joyful"), QStringLiteral("glad") },
        { QStringLiteral("文章"), QStringLiteral("post") },
    };
    return groups;
}

QString escaped(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// How many times longer than the word it replaces a replacement may be: escaped, and with
// its first character as a character reference (&#NN;) where a literal '<' or '&' stands
// before it.
double growthLimit()
{
    double limit = 1.0;
    for (const QStringList &group : synonymGroups()) {
        for (const QString &word : group) {
            for (const QString &other : group)
                limit = std::max(limit, double(escaped(other).size() + 5) / double(word.size()));
        }
    }
    return limit;
}

// ---- gumbo's reading of a body ----------------------------------------------------------

struct Span
{
    qsizetype begin;
    qsizetype end;
};

// The body in UTF-8 (a lone surrogate as U+FFFD, as the helper writes it) and the UTF-16
// offset of every byte.
struct Source
{
    std::string bytes;
    std::vector<qsizetype> utf16At;

    explicit Source(const QString &text)
    {
        bytes.reserve(size_t(text.size()) * 3);
        const auto put = [&](char b, qsizetype start) {
            bytes.push_back(b);
            utf16At.push_back(start);
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t cp = text[i].unicode();
            const qsizetype start = i;
            if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                cp = QChar::surrogateToUcs4(char16_t(cp), text[++i].unicode());
            else if (QChar::isSurrogate(cp))
                cp = 0xFFFD;
            if (cp < 0x80) {
                put(char(cp), start);
            } else if (cp < 0x800) {
                put(char(0xC0 | (cp >> 6)), start);
                put(char(0x80 | (cp & 0x3F)), start);
            } else if (cp < 0x10000) {
                put(char(0xE0 | (cp >> 12)), start);
                put(char(0x80 | ((cp >> 6) & 0x3F)), start);
                put(char(0x80 | (cp & 0x3F)), start);
            } else {
                put(char(0xF0 | (cp >> 18)), start);
                put(char(0x80 | ((cp >> 12) & 0x3F)), start);
                put(char(0x80 | ((cp >> 6) & 0x3F)), start);
                put(char(0x80 | (cp & 0x3F)), start);
            }
        }
        utf16At.push_back(text.size());
    }
    qsizetype at(const char *p) const { return utf16At[size_t(p - bytes.data())]; }
};

struct Reading
{
    std::vector<Span> tags; // start and end tags, comments: what must never be cut
    std::vector<Span> rawText; // the content of script, style, textarea, title
    QStringList tagTexts; // the tags and comments as written, in source order
    bool wellFormed = false; // the parser reported no error: it repaired nothing
};

bool holdsRawText(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_TITLE;
}

void collect(const GumboNode *node, const Source &source, const QString &text, Reading &out)
{
    const auto add = [&](const GumboStringPiece &piece) {
        if (piece.length == 0 || !piece.data)
            return Span { -1, -1 };
        const Span span { source.at(piece.data), source.at(piece.data + piece.length) };
        out.tags.push_back(span);
        out.tagTexts << text.mid(span.begin, span.end - span.begin);
        return span;
    };
    if (node->type == GUMBO_NODE_COMMENT) {
        add(node->v.text.original_text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement &element = node->v.element;
    const Span open = add(element.original_tag);
    for (unsigned i = 0; i < element.children.length; ++i)
        collect(static_cast<const GumboNode *>(element.children.data[i]), source, text, out);
    const Span close = add(element.original_end_tag);
    if (holdsRawText(element.tag) && open.end >= 0 && close.begin >= open.end)
        out.rawText.push_back({ open.end, close.begin });
}

Reading read(const QString &text)
{
    const Source source(text);
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 1;
    GumboOutput *output = gumbo_parse_with_options(&options, source.bytes.data(), source.bytes.size());
    Reading reading;
    if (output) {
        reading.wellFormed = output->errors.length == 0;
        collect(output->root, source, text, reading);
        gumbo_destroy_output(&options, output);
    }
    // Tags come out in tree order, and a formatting element the parser reopened shares its
    // tag with the original: the checks want each tag once, as written.
    std::vector<size_t> order(reading.tags.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(
        order.begin(), order.end(), [&](size_t a, size_t b) { return reading.tags[a].begin < reading.tags[b].begin; });
    Reading sorted;
    sorted.rawText = reading.rawText;
    sorted.wellFormed = reading.wellFormed;
    for (size_t i : order) {
        if (!sorted.tags.empty() && sorted.tags.back().begin == reading.tags[i].begin)
            continue;
        sorted.tags.push_back(reading.tags[i]);
        sorted.tagTexts << reading.tagTexts[qsizetype(i)];
    }
    return sorted;
}

bool cuts(const std::vector<Span> &spans, qsizetype position)
{
    return std::any_of(
        spans.begin(), spans.end(), [position](const Span &s) { return s.begin < position && position < s.end; });
}

QString sortedCharacters(QString text)
{
    std::sort(text.begin(), text.end());
    return text;
}

QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

// ---- the steps ---------------------------------------------------------------------------

void checkReplace(const QString &body, const QString &result)
{
    FUZZ_CHECK_WHY(double(result.size()) <= double(body.size()) * growthLimit(), FuzzSupport::excerpt(result));
    const QStringList before = read(body).tagTexts;
    const QStringList after = read(result).tagTexts;
    FUZZ_CHECK_WHY(before == after,
        QStringLiteral("tags %1 -> %2; body %3 -> %4")
            .arg(before.size())
            .arg(after.size())
            .arg(FuzzSupport::excerpt(body), FuzzSupport::excerpt(result)));
}

void checkShuffle(const QString &body, const QString &result)
{
    FUZZ_CHECK(result.size() == body.size());
    FUZZ_CHECK_WHY(sortedCharacters(result) == sortedCharacters(body), FuzzSupport::excerpt(result));
    const Reading before = read(body);
    if (before.wellFormed) {
        FUZZ_CHECK_WHY(sortedList(read(result).tagTexts) == sortedList(before.tagTexts), FuzzSupport::excerpt(result));
        return;
    }
    // Where the parser repaired the body, moved paragraphs can change what the repair makes
    // of a tag (a stray </i> it dropped may close an <i> that now comes before it), so the
    // tags it read are only required to stay whole: each is still written in the result as
    // often as the body's reading holds it.
    QHash<QString, qsizetype> wanted;
    for (const QString &tag : before.tagTexts)
        ++wanted[tag];
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        FUZZ_CHECK_WHY(
            result.count(it.key()) >= it.value(), it.key() + QStringLiteral(" in ") + FuzzSupport::excerpt(result));
}

void checkInsert(const QString &body, const QString &fragment, const QString &result)
{
    const bool spaced = result.size() == body.size() + fragment.size() + 1;
    FUZZ_CHECK_WHY(spaced || result.size() == body.size() + fragment.size(), FuzzSupport::excerpt(result));
    const QString inserted = spaced ? QLatin1Char(' ') + fragment : fragment;
    qsizetype prefix = 0;
    while (prefix < body.size() && result[prefix] == body[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < body.size() && result[result.size() - 1 - suffix] == body[body.size() - 1 - suffix])
        ++suffix;
    const Reading reading = read(body);
    bool spliced = false;
    bool safe = false;
    for (qsizetype p = std::max<qsizetype>(0, body.size() - suffix); p <= std::min(prefix, body.size()); ++p) {
        if (QStringView(result).mid(p, inserted.size()) != inserted)
            continue;
        spliced = true;
        if (!cuts(reading.tags, p) && !cuts(reading.rawText, p)) {
            safe = true;
            break;
        }
    }
    FUZZ_CHECK_WHY(spliced, FuzzSupport::excerpt(result, prefix));
    FUZZ_CHECK_WHY(safe, FuzzSupport::excerpt(result, prefix));
    // In a body the parser had nothing to repair in, the body's tags keep their meaning
    // beside the fragment's own. (Where it did repair, an insert may change what the repair
    // makes of later tags; the tags themselves, checked above, stay whole.)
    if (reading.wellFormed && prefix < body.size()) {
        QStringList expected = read(body).tagTexts + read(fragment).tagTexts;
        FUZZ_CHECK_WHY(sortedList(read(result).tagTexts) == sortedList(expected),
            QStringLiteral("at %1 of %2: [%3] became [%4]")
                .arg(prefix)
                .arg(body.size())
                .arg(expected.join(QLatin1Char(' ')), read(result).tagTexts.join(QLatin1Char(' '))));
    }
}

// A link as the send engine builds it, a link with markup in its text, a block fragment,
// and one that leaves markup open.
const QStringList &fixedFragments()
{
    static const QStringList fragments = {
        QStringLiteral("<a href=\"https://example.org/k?a=1&amp;b=2\">关键词</a>"),
        QStringLiteral("<a href=\"https://blog.example/p/1\" target=\"_blank\">An <b>earlier</b> post</a>"),
        QStringLiteral("<p>相关阅读：<a href=\"https://example.org/r\">更多</a></p>"),
        QStringLiteral("<b>open"),
    };
    return fragments;
}

// A body as one printable line: control characters as \xNN.
QByteArray printable(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (uint8_t(c) < 0x20 || c == 0x7f)
            out += "\\x" + QByteArray::number(uint8_t(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8 || size > 64 * 1024)
        return 0;
    const uint8_t *steer = data + size - 8;
    const QByteArray input = FuzzSupport::bytes(data, size - 8);
    const qsizetype mark = input.indexOf('\x01');
    QString body = QString::fromUtf8(mark < 0 ? input : input.left(mark));
    const QString ownFragment = mark < 0 ? QString() : QString::fromUtf8(input.mid(mark + 1));

    const uint32_t seed = uint32_t(steer[0]) | uint32_t(steer[1]) << 8 | uint32_t(steer[2]) << 16;
    ContentHelper helper(seed);
    static const auto table = std::make_shared<const SynonymDictionary>(synonymGroups());
    helper.setSynonyms(table);

    // POSTLOOM_FUZZ_TRACE=1 prints every step when replaying an input.
    static const bool trace = std::getenv("POSTLOOM_FUZZ_TRACE") != nullptr;
    const int steps = 1 + steer[3] % 8;
    const uint32_t kinds = uint32_t(steer[4]) | uint32_t(steer[5]) << 8 | uint32_t(steer[6]) << 16;
    for (int step = 0; step < steps; ++step) {
        const uint32_t kind = (kinds >> (3 * step)) & 7;
        QString result;
        if (trace)
            std::fprintf(stderr, "step %d kind %u on: %s\n", step, kind, printable(body).constData());
        QString fragment;
        if (kind == 0) {
            result = helper.ReplaceWord(body);
        } else if (kind == 1) {
            result = helper.RandomParagraph(body);
        } else {
            const qsizetype which = (kind + steer[7]) % (fixedFragments().size() + 1);
            fragment = which < fixedFragments().size() ? fixedFragments()[which] : ownFragment;
            result = helper.Insert(body, fragment);
        }
        if (trace)
            std::fprintf(stderr, "  out: %s\n", printable(result).constData());
        if (kind == 0)
            checkReplace(body, result);
        else if (kind == 1)
            checkShuffle(body, result);
        else if (fragment.isEmpty())
            FUZZ_CHECK(result == body);
        else
            checkInsert(body, fragment, result);
        body = result;
    }
    return 0;
}
