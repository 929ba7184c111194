#pragma once

#include "sdk/Helper/ContentLayout.h"
#include "sdk/Helper/FileWatch.h"
#include "sdk/Helper/SynonymDictionary.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace Harbek::Helper {

// Rewrites the HTML body of a post. Every change is an edit at offsets of the body as the
// operator wrote it (found through gumbo's source positions), so markup stays byte for
// byte: no tag, attribute, comment, script, style, code or existing link is ever touched.
//
// One helper serves one send job: it holds the job's random source, seeded so that a run
// can be repeated, and the synonym table, loaded once (and again when its file changes, see
// setSynonymFile). It also keeps what it learnt about the body it returned last, so that the
// steps of one post (replace, shuffle, inserts) parse the body once; a body that is not the
// one it returned last is parsed afresh, unless it is one of the last bodies it parsed afresh
// (the articles a job posts again and again), whose layouts it keeps. Not thread-safe: one
// job, one thread.
class ContentHelper final
{
public:
    explicit ContentHelper(std::uint64_t seed);
    ~ContentHelper();
    ContentHelper(const ContentHelper &) = delete;
    ContentHelper &operator=(const ContentHelper &) = delete;

    // The synonym table. Without one, ReplaceWord asks the source (once) on first use;
    // without either it changes nothing.
    void setSynonyms(std::shared_ptr<const SynonymDictionary> table);
    void setSynonymSource(std::function<std::shared_ptr<const SynonymDictionary>()> source);
    // The file the source reads: when it changes (looked at at most once a second), the
    // source is asked again, so an edit of the table reaches the posts that follow.
    void setSynonymFile(const QString &path);

    // Replaces words of the synonym table in the body's text, leftmost-longest match first;
    // a word that begins or ends with a Latin letter matches only on word boundaries. Each
    // match becomes another member of its group, drawn at random, in the case the text had.
    // Raises Cancelled when the job's stop (Cancellation) comes while it works.
    QString ReplaceWord(const QString &body);

    // Shuffles the top-level blocks (p, div, h1–h6, lists, blockquote, table, pre, figure, hr;
    // in a body without them, the runs of text between blank lines or <br><br>). Each block
    // moves whole; what stands between blocks stays in place. The order always changes when
    // there are two blocks or more; a body with fewer is returned unchanged, and so is one
    // whose blocks would parse differently once moved (an unclosed <div> that is not last).
    QString RandomParagraph(const QString &body);

    // Inserts the fragment once, at a place drawn at random among the safe ones: between two
    // top-level blocks, or after the end of a sentence in paragraph text (。！？ anywhere;
    // .!? before a space or the end of a text run, with a space put before the fragment).
    // Never inside a tag, a comment, a link, a heading, a list or table, code, pre, script or
    // style. A fragment holding block elements goes only between blocks; one that leaves
    // markup open, and any fragment when the body has no safe place, goes at the end.
    // Fragments inserted through this helper are opaque to its later calls: nothing is
    // inserted into or next to them other than at the places the body had before.
    QString Insert(const QString &body, const QString &fragment);

    // A number drawn uniformly from [0, count), count > 0, from the job's random source.
    qsizetype draw(qsizetype count);

private:
    ContentLayout &layoutFor(const QString &body);
    ContentLayout::FragmentKind kindOf(const QString &fragment);
    const SynonymDictionary *synonyms();

    std::mt19937_64 m_random;
    std::shared_ptr<const SynonymDictionary> m_synonyms;
    std::function<std::shared_ptr<const SynonymDictionary>()> m_synonymSource;
    std::optional<FileWatch> m_synonymFile;
    bool m_synonymsAsked = false;
    std::unique_ptr<ContentLayout> m_layout; // of the body returned last
    // The layouts of the bodies parsed afresh (the articles as picked), oldest first out.
    static constexpr qsizetype MaxKeptLayouts = 32;
    static constexpr qsizetype MaxKeptBodyLength = 256 * 1024;
    QHash<QString, ContentLayout> m_pickedLayouts;
    std::deque<QString> m_pickedOrder;
    QHash<QString, ContentLayout::FragmentKind> m_fragmentKinds; // the same links recur all job long
};

} // namespace Harbek::Helper
