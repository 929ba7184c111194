/*
 * Compiles groups of interchangeable words into a trie and finds the longest one starting at a
 * text position. The constructor folds case, drops repeats and hands words to addWord, which
 * extends the trie through addChild. A node is an index into m_terminalGroup and m_terminalMember,
 * which tell which word ends there. longestAt folds the text in the same way while it follows
 * child, then tests its candidates for word boundaries. Only construction changes the tables;
 * lookups just read them.
 */
#include "sdk/Helper/SynonymDictionary.h"

#include "sdk/Helper/SynonymTable.h"

#include <QSet>

#include <array>

namespace Harbek::Helper {

namespace {

// No edge can have this key, since edgeKey fills only the low 48 bits.
constexpr uint64_t EmptyKey = ~uint64_t(0);
constexpr size_t RootWidth = 0x10000;

// Latin letters compare without case; scripts without case come back unchanged. The
// table lookup is skipped for the CJK ranges, which make up most of a Chinese body.
inline char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + ('a' - 'A')) : c;
    if (c >= 0x2E80 && c < 0xA000)
        return c;
    return QChar::toCaseFolded(c);
}

// Node 3 with 'a' (0x61) gives 0x30061: the node starts above the 16 bits of the code unit, so
// different edges get different keys.
inline uint64_t edgeKey(int node, char16_t c)
{
    return (uint64_t(uint32_t(node)) << 16) | c;
}

// `mask` must be a power of two minus one, or some slots could not be reached.
inline size_t edgeSlot(uint64_t key, size_t mask)
{
    return size_t((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

// Joins two letters into one word: "don't", "well-known".
inline bool isJoiner(char16_t c)
{
    return c == '\'' || c == '-' || c == 0x2019;
}

// For "t" at position 4 of "don't", the apostrophe follows the letter 'n', so no word starts
// there. An apostrophe after a space does leave a boundary.
bool startBoundary(const QChar *text, qsizetype pos, bool wordBefore)
{
    if (pos == 0)
        return !wordBefore;
    const char16_t left = text[pos - 1].unicode();
    if (SynonymDictionary::isWordChar(left))
        return false;
    if (isJoiner(left)) {
        if (pos >= 2)
            return !SynonymDictionary::isWordChar(text[pos - 2].unicode());
        return !wordBefore;
    }
    return true;
}

// `pos` is the first unit after the match. "well" does not end a word in "well-known", because a
// letter follows the hyphen, but it does in "well- ".
bool endBoundary(const QChar *text, qsizetype pos, qsizetype end, bool wordAfter)
{
    if (pos == end)
        return !wordAfter;
    const char16_t right = text[pos].unicode();
    if (SynonymDictionary::isWordChar(right))
        return false;
    if (isJoiner(right)) {
        if (pos + 1 < end)
            return !SynonymDictionary::isWordChar(text[pos + 1].unicode());
        return !wordAfter;
    }
    return true;
}

} // namespace

bool SynonymDictionary::isWordChar(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // Han, kana, Hangul, CJK symbols and full-width forms: scripts written without spaces.
    if ((c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x1100 && c <= 0x11FF))
        return false;
    // Text is tested one code unit at a time, so half of a pair cannot be classified; characters
    // stored as pairs therefore need no boundary.
    if (QChar::isSurrogate(c))
        return false;
    return QChar::isLetterOrNumber(c);
}

SynonymDictionary::SynonymDictionary()
    : m_rootChildren(RootWidth, -1)
    , m_terminalGroup(1, -1)
    , m_terminalMember(1, -1)
{ }

SynonymDictionary::SynonymDictionary(const QList<QStringList> &groups)
    : SynonymDictionary()
{
    QSet<QString> seen; // folded words already in the table
    for (const QStringList &words : groups) {
        QStringList members;
        QList<QString> foldedMembers;
        for (const QString &word : words) {
            if (word.isEmpty())
                continue;
            QString folded = word;
            for (QChar &c : folded)
                c = QChar(fold(c.unicode()));
            if (foldedMembers.contains(folded))
                continue;
            foldedMembers.append(folded);
            members.append(word);
        }
        if (members.size() < 2)
            continue;
        const int group = int(m_groups.size());
        // The group keeps its full list even when an earlier group owns one of the words: after
        // {big, large}, the group {large, huge} stores both, yet "large" still matches as group 0,
        // member 1.
        m_groups.push_back(members);
        for (qsizetype m = 0; m < members.size(); ++m) {
            if (seen.contains(foldedMembers[m]))
                continue; // the first group keeps a word listed twice
            seen.insert(foldedMembers[m]);
            addWord(foldedMembers[m], group, int(m));
        }
    }
}

SynonymDictionary SynonymDictionary::fromText(const QString &tableText)
{
    return SynonymDictionary(SynonymTable::parse(tableText));
}

int SynonymDictionary::child(int node, char16_t c) const
{
    if (node == 0)
        return m_rootChildren[c];
    if (m_edgeKeys.empty())
        return -1;
    const uint64_t key = edgeKey(node, c);
    const size_t mask = m_edgeKeys.size() - 1;
    // Linear probing ends because addChild keeps at least half of the slots empty.
    for (size_t slot = edgeSlot(key, mask);; slot = (slot + 1) & mask) {
        const uint64_t k = m_edgeKeys[slot];
        if (k == key)
            return m_edgeTargets[slot];
        if (k == EmptyKey)
            return -1;
    }
}

void SynonymDictionary::growEdges()
{
    const size_t capacity = m_edgeKeys.empty() ? 1024 : m_edgeKeys.size() * 2;
    std::vector<uint64_t> keys(capacity, EmptyKey);
    std::vector<int32_t> targets(capacity, -1);
    const size_t mask = capacity - 1;
    // A slot depends on the mask, so each edge must be placed anew. Doubling from 1024 keeps the
    // capacity a power of two.
    for (size_t i = 0; i < m_edgeKeys.size(); ++i) {
        if (m_edgeKeys[i] == EmptyKey)
            continue;
        size_t slot = edgeSlot(m_edgeKeys[i], mask);
        while (keys[slot] != EmptyKey)
            slot = (slot + 1) & mask;
        keys[slot] = m_edgeKeys[i];
        targets[slot] = m_edgeTargets[i];
    }
    m_edgeKeys.swap(keys);
    m_edgeTargets.swap(targets);
}

int SynonymDictionary::addChild(int node, char16_t c)
{
    const int existing = child(node, c);
    if (existing >= 0)
        return existing;
    const int created = int(m_terminalGroup.size());
    m_terminalGroup.push_back(-1);
    m_terminalMember.push_back(-1);
    if (node == 0) {
        m_rootChildren[c] = created;
        return created;
    }
    // Growth moves edges, so it must come before the slot is chosen. With 1024 slots, the 513th
    // edge triggers it.
    if ((m_edgeCount + 1) * 2 > m_edgeKeys.size())
        growEdges();
    const uint64_t key = edgeKey(node, c);
    const size_t mask = m_edgeKeys.size() - 1;
    size_t slot = edgeSlot(key, mask);
    while (m_edgeKeys[slot] != EmptyKey)
        slot = (slot + 1) & mask;
    m_edgeKeys[slot] = key;
    m_edgeTargets[slot] = created;
    ++m_edgeCount;
    return created;
}

void SynonymDictionary::addWord(const QString &folded, int group, int member)
{
    int node = 0;
    for (QChar c : folded)
        node = addChild(node, c.unicode());
    if (m_terminalGroup[size_t(node)] < 0) {
        m_terminalGroup[size_t(node)] = group;
        m_terminalMember[size_t(node)] = member;
    }
}

SynonymDictionary::Match SynonymDictionary::longestAt(
    const QChar *text, qsizetype pos, qsizetype end, bool wordBefore, bool wordAfter) const
{
    // The words found along the path, shortest first; the longest that sits on word
    // boundaries wins. Few words of a table are prefixes of each other, so a small buffer
    // that keeps the longest candidates is enough.
    constexpr size_t Keep = 16;
    std::array<int, Keep> nodes {};
    std::array<qsizetype, Keep> lengths {};
    size_t found = 0;

    int node = 0;
    for (qsizetype i = pos; i < end; ++i) {
        node = child(node, fold(text[i].unicode()));
        if (node < 0)
            break;
        if (m_terminalGroup[size_t(node)] >= 0) {
            // Past 16 candidates the index wraps and overwrites the oldest, which are the
            // shortest.
            nodes[found % Keep] = node;
            lengths[found % Keep] = i + 1 - pos;
            ++found;
        }
    }
    if (found == 0)
        return {};
    // The start is the same for all candidates, so one test settles it. A word starting with a Han
    // character skips it.
    const bool needStart = isWordChar(text[pos].unicode());
    if (needStart && !startBoundary(text, pos, wordBefore))
        return {};
    const size_t kept = std::min(found, Keep);
    for (size_t k = 0; k < kept; ++k) {
        // Walks back from the newest, longest candidate. With "New" and "New York" in the table,
        // "New Yorker" rejects the longer word at 'e' and returns "New" with length 3.
        const size_t at = (found - 1 - k) % Keep;
        const qsizetype length = lengths[at];
        const qsizetype last = pos + length - 1;
        if (isWordChar(text[last].unicode()) && !endBoundary(text, pos + length, end, wordAfter))
            continue;
        return { length, m_terminalGroup[size_t(nodes[at])], m_terminalMember[size_t(nodes[at])] };
    }
    return {};
}

} // namespace Harbek::Helper
