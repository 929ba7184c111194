#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Harbek::Helper {

// The synonym table compiled for lookup: a trie over UTF-16 code units. Finding the words
// that begin at a position costs one step per character of the longest candidate, however
// many groups the table holds. Latin letters match without regard to case.
//
// A word listed in several groups belongs to the first; a group keeps each word once.
class SynonymDictionary final
{
public:
    SynonymDictionary();
    explicit SynonymDictionary(const QList<QStringList> &groups);
    // Parses a table text (SynonymTable::parse) and compiles it.
    static SynonymDictionary fromText(const QString &tableText);

    bool isEmpty() const { return m_groups.empty(); }
    qsizetype groupCount() const { return qsizetype(m_groups.size()); }
    const QStringList &group(int index) const { return m_groups[size_t(index)]; }

    struct Match
    {
        qsizetype length = 0; // 0: no word of the table begins here
        int group = -1;
        int member = -1; // the index of the matched word within its group
    };

    // The longest word of the table that begins at `pos` in `text` and ends at or before
    // `end`. A word that begins (ends) with a Latin letter or digit matches only where the
    // text has a word boundary there; `wordBefore` / `wordAfter` say whether the text just
    // outside [0, end) continues a word.
    Match longestAt(const QChar *text, qsizetype pos, qsizetype end, bool wordBefore, bool wordAfter) const;

    // Characters that make up Latin-script words (letters and digits of scripts written with
    // spaces, and '_'). Han, kana, Hangul and full-width forms are not: text in those scripts
    // has no spaces, so their words need no boundary.
    static bool isWordChar(char16_t c);

private:
    int child(int node, char16_t c) const;
    int addChild(int node, char16_t c);
    void addWord(const QString &word, int group, int member);
    void growEdges();

    std::vector<QStringList> m_groups;
    // The root's children by code unit; deeper edges in an open-addressing hash table keyed
    // by (node, code unit).
    std::vector<int32_t> m_rootChildren;
    std::vector<uint64_t> m_edgeKeys;
    std::vector<int32_t> m_edgeTargets;
    size_t m_edgeCount = 0;
    std::vector<int32_t> m_terminalGroup; // per node, -1 when no word ends there
    std::vector<int32_t> m_terminalMember;
};

} // namespace Harbek::Helper
