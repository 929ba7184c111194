#include "sdk/Helper/ContentHelper.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ContentLayout.h"
#include "sdk/WebSubmit/convert/HtmlRules.h"

#include <QStringView>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace Harbek::Helper {

namespace {

using Segment = ContentLayout::Segment;
using Unit = ContentLayout::Unit;

// The replacement in the case of the text it replaces: "Happy" -> "Glad", "HAPPY" -> "GLAD".
QString matchCase(QStringView matched, const QString &listed, const QString &replacement)
{
    if (matched == listed || replacement.isEmpty())
        return replacement;
    int upper = 0;
    int lower = 0;
    for (QChar c : matched) {
        upper += c.isUpper() ? 1 : 0;
        lower += c.isLower() ? 1 : 0;
    }
    if (upper >= 2 && lower == 0)
        return replacement.toUpper();
    if (matched.front().isUpper() && !listed.front().isUpper()) {
        QString result = replacement;
        result[0] = result[0].toUpper();
        return result;
    }
    return replacement;
}

struct Edit
{
    qsizetype begin;
    qsizetype end;
    QString text;
};

// Applies sorted, disjoint replacements to the layout's body and moves its positions along:
// a position at or after the end of an edit moves by that edit's change in length.
QString applyEdits(ContentLayout &layout, const std::vector<Edit> &edits)
{
    const QString &body = layout.body;
    qsizetype growth = 0;
    for (const Edit &edit : edits)
        growth += edit.text.size() - (edit.end - edit.begin);
    QString out;
    out.reserve(body.size() + std::max<qsizetype>(growth, 0));
    std::vector<qsizetype> ends;
    std::vector<qsizetype> shifts;
    ends.reserve(edits.size());
    shifts.reserve(edits.size());
    qsizetype cursor = 0;
    qsizetype shift = 0;
    for (const Edit &edit : edits) {
        out += QStringView(body).mid(cursor, edit.begin - cursor);
        out += edit.text;
        cursor = edit.end;
        shift += edit.text.size() - (edit.end - edit.begin);
        ends.push_back(edit.end);
        shifts.push_back(shift);
    }
    out += QStringView(body).mid(cursor);
    // The positions come in document order: the edits they have passed are counted as they go.
    struct Mover
    {
        const std::vector<qsizetype> &ends;
        const std::vector<qsizetype> &shifts;
        size_t passed = 0;
        qsizetype last = 0;
        qsizetype operator()(qsizetype position)
        {
            if (position < last) // out of order after all: count again
                passed = size_t(std::upper_bound(ends.begin(), ends.end(), position) - ends.begin());
            while (passed < ends.size() && ends[passed] <= position)
                ++passed;
            last = position;
            return passed == 0 ? position : position + shifts[passed - 1];
        }
    };
    Mover segmentMover { ends, shifts };
    for (Segment &segment : layout.segments) {
        segment.begin = segmentMover(segment.begin);
        segment.end = segmentMover(segment.end);
    }
    Mover unitMover { ends, shifts };
    for (Unit &unit : layout.units) {
        unit.begin = unitMover(unit.begin);
        unit.end = unitMover(unit.end);
    }
    layout.body = out;
    return out;
}

// ---- shuffling -------------------------------------------------------------------------

// The body with its units in `order`; prefix, separators and suffix keep their places.
// `newBegins` receives where each unit (by its old index) now starts.
QString arrange(const ContentLayout &layout, const std::vector<size_t> &order, std::vector<qsizetype> &newBegins)
{
    const QString &body = layout.body;
    const std::vector<Unit> &units = layout.units;
    const size_t n = units.size();
    QString out;
    out.reserve(body.size());
    out += QStringView(body).left(units.front().begin);
    newBegins.assign(n, 0);
    for (size_t slot = 0; slot < n; ++slot) {
        const Unit &unit = units[order[slot]];
        newBegins[order[slot]] = out.size();
        out += QStringView(body).mid(unit.begin, unit.end - unit.begin);
        if (slot + 1 < n)
            out += QStringView(body).mid(units[slot].end, units[slot + 1].begin - units[slot].end);
    }
    out += QStringView(body).mid(units.back().end);
    return out;
}

// Moves the layout along with its units: segments travel with the unit (or the separator)
// that holds them.
void moveLayout(ContentLayout &layout, const std::vector<size_t> &order, const std::vector<qsizetype> &newBegins,
    const QString &text)
{
    const std::vector<Unit> &units = layout.units;
    const size_t n = units.size();
    struct Piece
    {
        qsizetype oldBegin;
        qsizetype delta;
    };
    // Old order: prefix, unit 0, separator 0, unit 1, ..., unit n-1, suffix.
    std::vector<qsizetype> separatorNewBegin(n, 0);
    for (size_t slot = 0; slot + 1 < n; ++slot)
        separatorNewBegin[slot] = newBegins[order[slot]] + (units[order[slot]].end - units[order[slot]].begin);
    std::vector<Piece> pieces;
    pieces.reserve(2 * n + 1);
    pieces.push_back({ 0, 0 });
    for (size_t k = 0; k < n; ++k) {
        pieces.push_back({ units[k].begin, newBegins[k] - units[k].begin });
        if (k + 1 < n)
            pieces.push_back({ units[k].end, separatorNewBegin[k] - units[k].end });
    }
    pieces.push_back({ units.back().end, 0 });
    // Segments and pieces are both in document order: one walk finds each segment's piece
    // (the last that starts at or before it), and the segments of each piece stay together.
    std::vector<size_t> firstOfPiece(pieces.size() + 1, 0);
    size_t piece = 0;
    for (size_t i = 0; i < layout.segments.size(); ++i) {
        Segment &segment = layout.segments[i];
        while (piece + 1 < pieces.size() && pieces[piece + 1].oldBegin <= segment.begin)
            firstOfPiece[++piece] = i;
        segment.begin += pieces[piece].delta;
        segment.end += pieces[piece].delta;
    }
    while (piece + 1 <= pieces.size())
        firstOfPiece[++piece] = layout.segments.size();
    // The new order of the pieces: prefix, unit order[0], separator 0, unit order[1], ...,
    // unit order[n-1], suffix; old piece 1 + 2k is unit k, 2 + 2k separator k.
    std::vector<Segment> segments;
    segments.reserve(layout.segments.size());
    auto take = [&](size_t p) {
        segments.insert(segments.end(), layout.segments.begin() + qsizetype(firstOfPiece[p]),
            layout.segments.begin() + qsizetype(firstOfPiece[p + 1]));
    };
    take(0);
    for (size_t slot = 0; slot < n; ++slot) {
        take(1 + 2 * order[slot]);
        take(slot + 1 < n ? 2 + 2 * slot : 2 * n);
    }
    layout.segments = std::move(segments);
    std::vector<Unit> moved;
    moved.reserve(n);
    for (size_t slot = 0; slot < n; ++slot) {
        const Unit &unit = units[order[slot]];
        const qsizetype begin = newBegins[order[slot]];
        moved.push_back({ begin, begin + (unit.end - unit.begin), unit.shape });
    }
    layout.units = std::move(moved);
    layout.body = text;
}

// The fresh parse of a shuffled body shows the same units, in the new order, each of the
// same length and tree shape as before: moving them changed nothing else.
bool sameUnits(const ContentLayout &fresh, const ContentLayout &old, const std::vector<size_t> &order,
    const std::vector<qsizetype> &newBegins)
{
    if (fresh.units.size() != old.units.size())
        return false;
    for (size_t slot = 0; slot < order.size(); ++slot) {
        const Unit &was = old.units[order[slot]];
        const Unit &now = fresh.units[slot];
        if (now.shape != was.shape || now.begin != newBegins[order[slot]] || now.end - now.begin != was.end - was.begin)
            return false;
    }
    return true;
}

// ---- insertion ---------------------------------------------------------------------------

inline bool isSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isCjkTerminator(char16_t c)
{
    return c == 0x3002 || c == 0xFF01 || c == 0xFF1F; // 。！？
}

inline bool isTerminator(char16_t c)
{
    return c == '.' || c == '!' || c == '?' || isCjkTerminator(c);
}

// Closing quotes and brackets that belong to the sentence before them.
inline bool isCloser(char16_t c)
{
    switch (c) {
    case '"':
    case '\'':
    case ')':
    case ']':
    case 0x201D:
    case 0x2019:
    case 0xFF09:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x300B:
    case 0x3009:
        return true;
    default:
        return false;
    }
}

struct Place
{
    qsizetype position;
    bool spaced; // after a Latin sentence: the fragment is preceded by a space
};

std::vector<Place> safePlaces(const ContentLayout &layout, bool inText)
{
    std::vector<Place> places;
    const QChar *d = layout.body.constData();
    if (inText) {
        for (const Segment &segment : layout.segments) {
            if (!segment.insertable)
                continue;
            qsizetype i = segment.begin;
            while (i < segment.end) {
                if (!isTerminator(d[i].unicode())) {
                    ++i;
                    continue;
                }
                bool cjk = false;
                qsizetype j = i;
                while (j < segment.end && isTerminator(d[j].unicode())) {
                    cjk = cjk || isCjkTerminator(d[j].unicode());
                    ++j;
                }
                while (j < segment.end && isCloser(d[j].unicode()))
                    ++j;
                if (cjk)
                    places.push_back({ j, false });
                else if (j == segment.end ? segment.spaceAfter : isSpace(d[j].unicode()))
                    places.push_back({ j, true });
                i = j;
            }
        }
    }
    const size_t sentences = places.size();
    // Not after a block of text that ends in a literal '<' or '&': a fragment that begins
    // with a letter would turn the two into a tag or an entity reference.
    for (size_t k = 0; k + 1 < layout.units.size(); ++k) {
        const qsizetype end = layout.units[k].end;
        if (end > 0 && d[end - 1] != u'<' && d[end - 1] != u'&')
            places.push_back({ end, false });
    }
    std::inplace_merge(places.begin(), places.begin() + qsizetype(sentences), places.end(),
        [](const Place &a, const Place &b) { return a.position < b.position; });
    // Where a paragraph ends with a sentence, its end is one place, the sentence's (spaced).
    std::vector<Place> unique;
    unique.reserve(places.size());
    for (const Place &place : places) {
        if (!unique.empty() && unique.back().position == place.position)
            unique.back().spaced = unique.back().spaced || place.spaced;
        else
            unique.push_back(place);
    }
    return unique;
}

// Moves the layout past `length` characters inserted at `position`; the inserted text is no
// segment of its own, and a segment it lands in is cut in two around it.
void shiftForInsert(ContentLayout &layout, qsizetype position, qsizetype length)
{
    std::vector<Segment> segments;
    segments.reserve(layout.segments.size() + 1);
    for (const Segment &segment : layout.segments) {
        if (segment.begin < position && position < segment.end) {
            Segment left = segment;
            left.end = position;
            left.wordAfter = false;
            left.spaceAfter = true;
            Segment right = segment;
            right.begin = position + length;
            right.end = segment.end + length;
            right.wordBefore = false;
            segments.push_back(left);
            segments.push_back(right);
        } else if (segment.begin >= position) {
            Segment moved = segment;
            moved.begin += length;
            moved.end += length;
            segments.push_back(moved);
        } else {
            segments.push_back(segment);
        }
    }
    layout.segments = std::move(segments);
    for (Unit &unit : layout.units) {
        if (unit.begin >= position)
            unit.begin += length;
        if (unit.end > position)
            unit.end += length;
    }
}

} // namespace

ContentHelper::ContentHelper(std::uint64_t seed)
    : m_random(seed)
{ }

ContentHelper::~ContentHelper() = default;

void ContentHelper::setSynonyms(std::shared_ptr<const SynonymDictionary> table)
{
    m_synonyms = std::move(table);
}

void ContentHelper::setSynonymSource(std::function<std::shared_ptr<const SynonymDictionary>()> source)
{
    m_synonymSource = std::move(source);
}

void ContentHelper::setSynonymFile(const QString &path)
{
    m_synonymFile.emplace(path);
}

const SynonymDictionary *ContentHelper::synonyms()
{
    if (m_synonymFile) {
        // Asked once, then again only when the file has changed, even when it failed.
        if (m_synonymSource && (!m_synonymsAsked || m_synonymFile->changed())) {
            m_synonymsAsked = true;
            m_synonymFile->record(); // before the read: an edit made meanwhile shows next time
            m_synonyms = m_synonymSource();
        }
    } else if (!m_synonyms && m_synonymSource) {
        auto source = std::move(m_synonymSource);
        m_synonymSource = nullptr; // asked once per job, even when it fails
        m_synonyms = source();
    }
    return m_synonyms.get();
}

qsizetype ContentHelper::draw(qsizetype count)
{
    if (count <= 0)
        throw std::invalid_argument("ContentHelper::draw: nothing to draw from");
    return std::uniform_int_distribution<qsizetype>(0, count - 1)(m_random);
}

ContentLayout &ContentHelper::layoutFor(const QString &body)
{
    if (m_layout
        && ((m_layout->body.constData() == body.constData() && m_layout->body.size() == body.size())
            || m_layout->body == body))
        return *m_layout;
    // Each post of a job starts from an article as picked, and a job posts the same few
    // articles many times: their layouts are kept, so that a post's rewriting parses nothing.
    if (const auto known = m_pickedLayouts.constFind(body); known != m_pickedLayouts.constEnd()) {
        m_layout = std::make_unique<ContentLayout>(*known);
        return *m_layout;
    }
    m_layout = std::make_unique<ContentLayout>(ContentLayout::analyse(body));
    if (body.size() <= MaxKeptBodyLength) {
        if (m_pickedOrder.size() >= MaxKeptLayouts) {
            m_pickedLayouts.remove(m_pickedOrder.front());
            m_pickedOrder.pop_front();
        }
        m_pickedLayouts.insert(body, *m_layout);
        m_pickedOrder.push_back(body);
    }
    return *m_layout;
}

ContentLayout::FragmentKind ContentHelper::kindOf(const QString &fragment)
{
    if (const auto known = m_fragmentKinds.constFind(fragment); known != m_fragmentKinds.constEnd())
        return *known;
    if (m_fragmentKinds.size() >= 1024)
        m_fragmentKinds.clear();
    const ContentLayout::FragmentKind kind = ContentLayout::classifyFragment(fragment);
    m_fragmentKinds.insert(fragment, kind);
    return kind;
}

QString ContentHelper::ReplaceWord(const QString &body)
{
    const SynonymDictionary *table = synonyms();
    if (!table || table->isEmpty() || body.isEmpty())
        return body;
    ContentLayout &layout = layoutFor(body);
    const QChar *d = layout.body.constData();
    std::vector<Edit> edits;
    bool escaped = false;
    for (const Segment &segment : layout.segments) {
        if (!segment.replaceable)
            continue;
        // A long body takes a while: a stop of the job is seen between its segments.
        if (Cancellation::stopRequested())
            throw Cancelled();
        const QChar *text = d + segment.begin;
        const qsizetype length = segment.end - segment.begin;
        qsizetype i = 0;
        while (i < length) {
            const SynonymDictionary::Match match
                = table->longestAt(text, i, length, segment.wordBefore, segment.wordAfter);
            if (match.length == 0) {
                ++i;
                continue;
            }
            const QStringList &group = table->group(match.group);
            qsizetype pick = draw(group.size() - 1);
            if (pick >= match.member)
                ++pick;
            const QString replacement
                = matchCase(QStringView(text + i, match.length), group[match.member], group[pick]);
            QString html = WebSubmit::HtmlRules::escapeText(replacement);
            // After a literal '<' or '&' of the text, a replacement that begins with a letter,
            // digit or one of / ! ? # would open a tag or an entity reference; its first
            // character goes in as a character reference, which reads the same.
            const qsizetype at = segment.begin + i;
            if (at > 0 && (d[at - 1] == u'<' || d[at - 1] == u'&') && !html.isEmpty()) {
                const char16_t first = html.front().unicode();
                if ((first < 0x80 && QChar(first).isLetterOrNumber()) || first == '/' || first == '!' || first == '?'
                    || first == '#') {
                    html.replace(0, 1, QStringLiteral("&#%1;").arg(int(first)));
                }
            }
            escaped = escaped || html.size() != replacement.size();
            edits.push_back({ segment.begin + i, segment.begin + i + match.length, std::move(html) });
            i += match.length;
        }
    }
    if (edits.empty())
        return body;
    QString result = applyEdits(layout, edits);
    // An escaped replacement put an entity reference into a segment; parse afresh next time.
    if (escaped)
        m_layout.reset();
    return result;
}

QString ContentHelper::RandomParagraph(const QString &body)
{
    ContentLayout &layout = layoutFor(body);
    const size_t n = layout.units.size();
    if (n < 2)
        return body;
    std::vector<size_t> identity(n);
    std::iota(identity.begin(), identity.end(), size_t(0));
    std::vector<size_t> order = identity;
    std::vector<qsizetype> newBegins;
    // Units that are not all closed may parse differently once moved: each order is checked
    // by a fresh parse, and a few are tried before the body is left as it is. So may a unit
    // whose text ends in a literal '<' or '&': put before a unit that starts with a letter,
    // the two would open a tag or an entity reference.
    const QChar *d = layout.body.constData();
    const bool movable = layout.unitsMovable
        && std::none_of(layout.units.begin(), layout.units.end(),
            [d](const Unit &u) { return u.end > u.begin && (d[u.end - 1] == u'<' || d[u.end - 1] == u'&'); });
    const int attempts = movable ? 1 : 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        do {
            std::shuffle(order.begin(), order.end(), m_random);
        } while (order == identity);
        QString text = arrange(layout, order, newBegins);
        if (movable) {
            moveLayout(layout, order, newBegins, text);
            return text;
        }
        ContentLayout fresh = ContentLayout::analyse(text);
        if (sameUnits(fresh, layout, order, newBegins)) {
            *m_layout = std::move(fresh);
            return text;
        }
    }
    return body;
}

QString ContentHelper::Insert(const QString &body, const QString &fragment)
{
    if (fragment.isEmpty())
        return body;
    ContentLayout &layout = layoutFor(body);
    const ContentLayout::FragmentKind kind = kindOf(fragment);
    std::vector<Place> places;
    if (kind != ContentLayout::FragmentKind::Unbalanced)
        places = safePlaces(layout, kind == ContentLayout::FragmentKind::Phrasing);
    const Place place
        = places.empty() ? Place { layout.body.size(), false } : places[size_t(draw(qsizetype(places.size())))];
    const QString inserted = place.spaced ? QLatin1Char(' ') + fragment : fragment;
    QString result;
    result.reserve(layout.body.size() + inserted.size());
    result += QStringView(layout.body).left(place.position);
    result += inserted;
    result += QStringView(layout.body).mid(place.position);
    if (kind == ContentLayout::FragmentKind::Unbalanced) {
        m_layout.reset(); // the open markup changes how everything after it parses
        return result;
    }
    shiftForInsert(layout, place.position, inserted.size());
    layout.body = result;
    return result;
}

} // namespace Harbek::Helper
