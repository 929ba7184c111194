// Content rewriting: what may change in a body and what must stay byte for byte, the
// synonym table file and its built-in default.

#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sdk/Helper/SynonymTable.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <gumbo.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>

using Harbek::Helper::ContentHelper;
using Harbek::Helper::SynonymDictionary;
using Harbek::Helper::SynonymTable;

namespace {

// Builds a dictionary from lines in the format of the table file, one group of words per line. It
// is shared and const, as setSynonyms() and the synonym source both expect.
std::shared_ptr<const SynonymDictionary> table(const QStringList &lines)
{
    return std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(lines.join(QLatin1Char('\n'))));
}

// Two-word groups, so that every replacement is known in advance.
std::shared_ptr<const SynonymDictionary> pairTable()
{
    // The words are picked to collide with something: one Chinese entry is the beginning of
    // another, "table" is also a tag name, and "R&D" needs escaping when it is written into HTML.
    return table({ QStringLiteral("happy,glad"), QStringLiteral("美丽,漂亮"), QStringLiteral("中国,华夏"),
        QStringLiteral("中国人,华人"), QStringLiteral("table,desk"), QStringLiteral("research,R&D"),
        QStringLiteral("car,automobile") });
}

// The body with every marker removed, and the places the markers stand for: '|' a place
// where the fragment goes as it is, '^' one where a space goes before it.
struct Marked
{
    QString body;
    // Each entry is a position in the unmarked body and whether a space goes before the fragment.
    // As a set it can be compared directly with the places collected over many seeds.
    std::set<std::pair<qsizetype, bool>> places;
};

// A marker's place is the length of the body built so far, so markers do not shift each other.
// With "One.^ Two" the body is "One. Two" and the place is 4 with a space. Both marker characters
// are removed wherever they occur, so a test body cannot contain them as content.
Marked unmark(const QString &marked)
{
    Marked out;
    for (QChar c : marked) {
        if (c == u'|')
            out.places.insert({ out.body.size(), false });
        else if (c == u'^')
            out.places.insert({ out.body.size(), true });
        else
            out.body += c;
    }
    return out;
}

// Where Insert put the fragment: its position in the original and whether a space came
// with it; {-1, false} when the result is not the original with the fragment added once.
std::pair<qsizetype, bool> placeOf(const QString &original, const QString &result, const QString &fragment)
{
    const qsizetype at = result.indexOf(fragment);
    // A missing fragment and one that occurs twice are both failures. The second search starts one
    // character further on, so it finds an overlapping copy as well.
    if (at < 0 || result.indexOf(fragment, at + 1) >= 0)
        return { -1, false };
    // Cutting the fragment out must give the original back. This is tried first, so a space counts
    // as added only when the original does not already account for it.
    if (result.left(at) + result.mid(at + fragment.size()) == original)
        return { at, false };
    // For "One. Two" with X added as "One. X Two", the fragment is at 5. Removing it alone leaves
    // two spaces, so the space before it is removed as well and the place is 4.
    if (at > 0 && result[at - 1] == u' ' && result.left(at - 1) + result.mid(at + fragment.size()) == original)
        return { at - 1, true };
    return { -1, false };
}

// True when `text` is prefix, the units in some order with the separators between them in
// their places, and suffix.
bool isArrangement(const QString &text, const QString &prefix, const QStringList &units, const QStringList &separators,
    const QString &suffix)
{
    if (!text.startsWith(prefix) || !text.endsWith(suffix))
        return false;
    const QString middle = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
    // Marks the units already placed on the current path, so that each is used once.
    std::vector<bool> used(size_t(units.size()), false);
    // Tries to fill the given slot from position `at` onwards and calls itself for the next one. A
    // fitting unit may still be the wrong choice when one unit begins like another, so the search
    // can step back. It is a std::function because a lambda cannot otherwise name itself.
    std::function<bool(qsizetype, qsizetype)> match = [&](qsizetype at, qsizetype slot) {
        // All units are placed. It is a match only if no text is left over.
        if (slot == units.size())
            return at == middle.size();
        for (qsizetype u = 0; u < units.size(); ++u) {
            if (used[size_t(u)] || !QStringView(middle).mid(at).startsWith(units[u]))
                continue;
            qsizetype next = at + units[u].size();
            // Separators belong to the slot, not to the unit: the one after the first place must
            // be the first separator whichever unit landed there. The last slot has none.
            if (slot + 1 < units.size()) {
                if (!QStringView(middle).mid(next).startsWith(separators[slot]))
                    continue;
                next += separators[slot].size();
            }
            used[size_t(u)] = true;
            if (match(next, slot + 1))
                return true;
            // This choice led nowhere, so the unit is free again for a later slot.
            used[size_t(u)] = false;
        }
        return false;
    };
    return match(0, 0);
}

// ---- a parse of the result, to check what must survive rewriting ----

struct Survey
{
    // Tags are kept exactly as written in the source. Multisets keep the count, so losing one of
    // two equal tags is noticed.
    std::multiset<std::string> startTags;
    std::multiset<std::string> endTags;
    std::multiset<std::string> comments;
    std::multiset<std::string> protectedText; // text inside a, code, pre, script, style
    int nestedLinks = 0;
    int linksInForbiddenPlaces = 0; // inside a heading, code, pre, list or table
};

// Parses the HTML with Gumbo and collects what the rewriting tests compare. It walks the tree with
// its own stack and visits siblings in reverse, which does not matter since sets and counters
// ignore the order.
Survey survey(const QString &html)
{
    Survey s;
    // Has to stay alive through the whole walk: the original tag and comment pieces in the parse
    // tree point into this buffer.
    const QByteArray bytes = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Parses the text as content of a body element, as a piece of an article and not as a whole
    // document.
    options.fragment_context = GUMBO_TAG_BODY;
    GumboOutput *output = gumbo_parse_with_options(&options, bytes.constData(), size_t(bytes.size()));
    struct Frame
    {
        const GumboNode *node;
        // The three flags describe the ancestors of the node. Each child gets its own copy, so
        // nothing has to be reset when the walk leaves a branch.
        bool inLink;
        bool inProtected;
        bool inForbidden;
    };
    std::vector<Frame> stack { { output->root, false, false, false } };
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        const GumboNode *n = f.node;
        if (n->type == GUMBO_NODE_ELEMENT) {
            const GumboElement &e = n->v.element;
            // Elements without a tag in the source are left out. So are those the parser added:
            // when it reopens a formatting element in a later block, the copy carries the same
            // source tag, which would be counted twice.
            if (e.original_tag.length && !(n->parse_flags & GUMBO_INSERTION_BY_PARSER))
                s.startTags.insert(std::string(e.original_tag.data, e.original_tag.length));
            // Empty for an element that was closed implicitly, such as an unclosed paragraph.
            if (e.original_end_tag.length)
                s.endTags.insert(std::string(e.original_end_tag.data, e.original_end_tag.length));
            const bool isLink = e.tag == GUMBO_TAG_A;
            // Looks at the flags of the ancestors, before this element's own are added, so a link
            // does not count as nested in itself.
            if (isLink && f.inLink)
                ++s.nestedLinks;
            if (isLink && f.inForbidden)
                ++s.linksInForbiddenPlaces;
            const bool prot = f.inProtected || isLink || e.tag == GUMBO_TAG_CODE || e.tag == GUMBO_TAG_PRE
                || e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE;
            // Differs from the protected set: words in headings, list items and cells may be
            // replaced, but no link may be put there.
            const bool forbidden = f.inForbidden || e.tag == GUMBO_TAG_CODE || e.tag == GUMBO_TAG_PRE
                || (e.tag >= GUMBO_TAG_H1 && e.tag <= GUMBO_TAG_H6) || e.tag == GUMBO_TAG_LI || e.tag == GUMBO_TAG_TD;
            for (unsigned i = 0; i < e.children.length; ++i)
                stack.push_back(
                    { static_cast<const GumboNode *>(e.children.data[i]), f.inLink || isLink, prot, forbidden });
        } else if (n->type == GUMBO_NODE_COMMENT) {
            s.comments.insert(std::string(n->v.text.original_text.data, n->v.text.original_text.length));
        } else if ((n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) && f.inProtected) {
            // Taken with entities decoded, and whitespace included, so a change in the blank space
            // of a pre element shows up too.
            s.protectedText.insert(n->v.text.text);
        }
    }
    // Everything kept in the survey was copied into strings, so the tree can go. Gumbo wants the
    // same options here as for the parse.
    gumbo_destroy_output(&options, output);
    return s;
}

// True when `big` holds each element at least as often as `small`: two equal tags before need two
// after. std::includes needs sorted ranges, which a multiset provides.
template<typename T> bool contains(const std::multiset<T> &big, const std::multiset<T> &small)
{
    return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

} // namespace

// The number given to ContentHelper seeds its random choices. Fixed seeds make failures
// repeatable, and loops over seeds cover different outcomes.
class ContentHelperTest final : public QObject
{
    Q_OBJECT
private slots:
    void replaceWord_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chinese text") << "<p>今天天气美丽，心情也美丽。</p>"
                                      << "<p>今天天气漂亮，心情也漂亮。</p>";
        // At the first character both 中国 and 中国人 fit. The longer one wins and gives 华人, then the
        // scan goes on behind it and finds the plain 中国 at the end.
        QTest::newRow("leftmost longest") << "中国人民爱中国"
                                          << "华人民爱华夏";
        // A hyphen or underscore joined to the word counts as part of it, so "happy-go" and
        // "_happy" stay, while the full stop ends a word and the last "happy" is replaced.
        QTest::newRow("latin word boundaries") << "happy happiness unhappy happy-go _happy happy."
                                               << "glad happiness unhappy happy-go _happy glad.";
        // The replacement copies the pattern of the word found: first letter capital, all capitals
        // or all lower case.
        QTest::newRow("case kept") << "Happy HAPPY happy"
                                   << "Glad GLAD glad";
        QTest::newRow("attributes untouched") << "<img alt=\"happy\" title=\"美丽\"><p class=\"happy\">happy</p>"
                                              << "<img alt=\"happy\" title=\"美丽\"><p class=\"happy\">glad</p>";
        QTest::newRow("tag names untouched") << "<table><tr><td>table</td></tr></table>"
                                             << "<table><tr><td>desk</td></tr></table>";
        QTest::newRow("link text untouched") << "<a href=\"/happy\">happy 美丽</a> happy"
                                             << "<a href=\"/happy\">happy 美丽</a> glad";
        QTest::newRow("code pre script style comment")
            << "<code>happy</code><pre>美丽</pre><script>var happy=1;</script><style>.happy{}</style>"
               "<!-- happy --><kbd>car</kbd><textarea>happy</textarea><svg><text>happy</text></svg>"
            << "<code>happy</code><pre>美丽</pre><script>var happy=1;</script><style>.happy{}</style>"
               "<!-- happy --><kbd>car</kbd><textarea>happy</textarea><svg><text>happy</text></svg>";
        QTest::newRow("nested markup") << "<div><p>美丽<b>happy</b><span><i>car</i></span></p></div>"
                                       << "<div><p>漂亮<b>glad</b><span><i>automobile</i></span></p></div>";
        QTest::newRow("heading text") << "<h2 id=\"car\">happy</h2>"
                                      << "<h2 id=\"car\">glad</h2>";
        // An ampersand entity ends a word, so both sides of it are replaced. An accented letter
        // entity belongs to the word, which makes "éhappy" a different one. The unknown entity is
        // left as it is.
        QTest::newRow("entities") << "happy&amp;happy &happy; &eacute;happy happy&nbsp;"
                                  << "glad&amp;glad &happy; &eacute;happy glad&nbsp;";
        // The table holds the plain form, and its ampersand must be escaped on the way into the
        // body. The escaped form already there stays, although it belongs to the same group.
        QTest::newRow("replacement escaped") << "research and R&amp;D"
                                             << "R&amp;D and R&amp;D";
        // Chinese characters next to a Latin word do not count as part of it, so no blank is
        // needed around "happy" or "car".
        QTest::newRow("mixed scripts") << "很happy的美丽car"
                                       << "很glad的漂亮automobile";
        // The missing end tags must not be added: only the words change, not the markup around
        // them.
        QTest::newRow("unclosed markup") << "<p>happy <b>happy"
                                         << "<p>glad <b>glad";
        QTest::newRow("stray end tag") << "happy</span>happy"
                                       << "glad</span>glad";
        QTest::newRow("no table word") << "<p>nothing to see</p>"
                                       << "<p>nothing to see</p>";
    }
    void replaceWord()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        ContentHelper content(1);
        content.setSynonyms(pairTable());
        QCOMPARE(content.ReplaceWord(body), expected);
    }

    void replaceWordDrawsAnotherMember()
    {
        ContentHelper content(7);
        content.setSynonyms(table({ QStringLiteral("alpha,beta,gamma") }));
        // Enough draws for both other members to turn up. The word itself must not be drawn, so
        // "beta" may not appear in the result.
        const QString body = QStringLiteral("beta ").repeated(300);
        const QStringList words = content.ReplaceWord(body).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(words.size(), 300);
        QCOMPARE(QSet<QString>(words.begin(), words.end()),
            QSet<QString>({ QStringLiteral("alpha"), QStringLiteral("gamma") }));

        // The same seed, table and body must give the same sequence of words, not just the same
        // set.
        ContentHelper again(7);
        again.setSynonyms(table({ QStringLiteral("alpha,beta,gamma") }));
        QCOMPARE(again.ReplaceWord(body).split(QLatin1Char(' '), Qt::SkipEmptyParts), words);
    }

    void wordInTwoGroupsBelongsToTheFirst()
    {
        ContentHelper content(3);
        content.setSynonyms(table({ QStringLiteral("bright,shiny"), QStringLiteral("clever,bright") }));
        // "bright" is claimed by the first line and so becomes "shiny". "clever" can still draw
        // "bright" from its own group. If the second line had won, the first word would have
        // become "clever".
        QCOMPARE(content.ReplaceWord(QStringLiteral("bright clever")), QStringLiteral("shiny bright"));
    }

    void replaceWordWithoutTableKeepsBody()
    {
        ContentHelper content(1);
        const QString body = QStringLiteral("<p>happy</p>");
        QCOMPARE(content.ReplaceWord(body), body);
        // Counts the calls of the source. It must be asked on first need and its table then kept,
        // so two replacements cost one call.
        int asked = 0;
        content.setSynonymSource([&asked] {
            ++asked;
            return table({ QStringLiteral("happy,glad") });
        });
        QCOMPARE(content.ReplaceWord(body), QStringLiteral("<p>glad</p>"));
        QCOMPARE(content.ReplaceWord(body), QStringLiteral("<p>glad</p>"));
        QCOMPARE(asked, 1);
    }

    // A job's table is read when it is first needed, then again only once its file changed.
    void synonymFileChangedIsReadAgain()
    {
        TempDataFolder folder(false);
        const QString path = SynonymTable::filePath(folder.path());
        // Opening for writing empties the file, and the QFile closes when the lambda returns, so
        // the new content is on disk before anything reads it.
        auto write = [&](const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("happy,glad\n");
        ContentHelper content(1);
        int asked = 0;
        // The lambda holds `asked` and `folder` by reference, so both are declared before
        // `content` and outlive it.
        content.setSynonymSource([&] {
            ++asked;
            return std::make_shared<const SynonymDictionary>(
                SynonymDictionary::fromText(SynonymTable::readOrCreate(folder.path())));
        });
        // The path whose changes make the helper ask its source again.
        content.setSynonymFile(path);
        const QString body = QStringLiteral("<p>happy sad</p>");
        QCOMPARE(content.ReplaceWord(body), QStringLiteral("<p>glad sad</p>"));
        QCOMPARE(content.ReplaceWord(body), QStringLiteral("<p>glad sad</p>"));
        QCOMPARE(asked, 1);
        // "happy" is not in the new table, so it reappears in the result. "sad" now has two
        // possible replacements, which is why only the start of the text is checked below.
        write("sad,blue,unhappy\n");
        // Polls for up to 3 seconds, since the change need not be noticed at once. All these calls
        // together may ask the source only one more time.
        QTRY_COMPARE_WITH_TIMEOUT(content.ReplaceWord(body).startsWith(QStringLiteral("<p>happy ")), true, 3000);
        QCOMPARE(asked, 2);
    }

    // A body is given in pieces: prefix, units with a separator between each two, and suffix. Only
    // the units may change places, so there is one separator fewer than units.
    void randomParagraph_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QStringList>("separators");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("paragraphs") << "" << QStringList { "<p>一</p>", "<p>二</p>", "<p>三</p>" }
                                    << QStringList { "\n", "\n" } << "";
        QTest::newRow("block kinds") << ""
                                     << QStringList { "<h2>T</h2>", "<ul><li>a</li></ul>",
                                            "<table><tr><td>x</td></tr></table>", "<pre>c</pre>",
                                            "<blockquote>q</blockquote>", "<figure><img src=\"i.png\"></figure>",
                                            "<hr>", "<div>d</div>" }
                                     << QStringList { "", "", "", "", "", "", "" } << "";
        // The outer div is one unit. Its two paragraphs keep their order inside it.
        QTest::newRow("nested blocks move whole")
            << "" << QStringList { "<div><p>a</p><p>b</p></div>", "<p>c</p>" } << QStringList { "\n\n" } << "";
        // The second separator has a blank between its line feeds, and such a line still counts as
        // empty.
        QTest::newRow("text runs between blank lines")
            << "" << QStringList { "one", "two words", "three" } << QStringList { "\n\n", "\n \n" } << "";
        // Two breaks in a row separate units, in any spelling and with whitespace between. The
        // single break in "two lines" is part of its unit and moves along with it.
        QTest::newRow("text runs between br br") << "" << QStringList { "one", "two<br>lines", "three" }
                                                 << QStringList { "<br><br>", "<br/>\n<br />" } << "";
        QTest::newRow("loose text before a block")
            << "" << QStringList { "intro <b>x</b>", "<p>a</p>" } << QStringList { "\n" } << "";
        // What stands between the paragraphs is treated as a separator: the script keeps its place
        // while the paragraphs swap around it.
        QTest::newRow("comments and scripts stay")
            << "" << QStringList { "<p>a</p>", "<p>b</p>" } << QStringList { "<!-- c --><script>s()</script>" } << "";
        QTest::newRow("outer whitespace stays")
            << "\n  " << QStringList { "<p>a</p>", "<p>b</p>" } << QStringList { "\n" } << "\n";
        QTest::newRow("attributes kept") << ""
                                         << QStringList { "<p class=\"x\" data-y='1'>a</p>",
                                                "<p style=\"color:red\">b</p>" }
                                         << QStringList { "" } << "";
        // Each paragraph is ended by the start tag of the next, so they can be reordered although
        // no end tag is written.
        QTest::newRow("unclosed paragraphs")
            << "" << QStringList { "<p>a", "<p>b", "<p>c" } << QStringList { "", "" } << "";
    }
    void randomParagraph()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, units);
        QFETCH(QStringList, separators);
        QFETCH(QString, suffix);
        // Builds the body for a given order of units. Position `slot` takes unit `order[slot]`,
        // then the separator that belongs to that position.
        auto join = [&](const std::vector<qsizetype> &order) -> QString {
            QString text = prefix;
            for (size_t slot = 0; slot < order.size(); ++slot) {
                text += units[order[slot]];
                if (slot + 1 < order.size())
                    text += separators[qsizetype(slot)];
            }
            return text + suffix;
        };
        std::vector<qsizetype> identity(size_t(units.size()));
        std::iota(identity.begin(), identity.end(), 0);
        const QString body = join(identity);
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            ContentHelper content(seed);
            const QString result = content.RandomParagraph(body);
            // A shuffle that returns the original order does not count as done. With two units
            // this leaves the swap as the only result, for each seed.
            QVERIFY2(result != body, qPrintable(QStringLiteral("seed %1 left the order as it was").arg(seed)));
            QVERIFY2(isArrangement(result, prefix, units, separators, suffix), qPrintable(result));
        }
    }

    void randomParagraphLeavesBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("empty") << "";
        QTest::newRow("one block") << "<p>only <b>one</b></p>\n";
        // One break or one line feed is not enough to divide text, so this is a single unit with
        // nothing to swap.
        QTest::newRow("text without separator") << "one<br>two\nthree";
        // Anything placed behind the open div would end up inside it. With only two blocks no
        // other order is left.
        QTest::newRow("unclosed div must stay last") << "<p>a</p><div>b";
        // The HTML rules move loose text out of a table and in front of it, so the tree no longer
        // follows the order of the source and the pieces cannot be cut out reliably.
        QTest::newRow("text the parser moved out of a table") << "<table>text<tr><td>a</td></tr></table><p>b</p>";
    }
    void randomParagraphLeavesBody()
    {
        QFETCH(QString, body);
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            ContentHelper content(seed);
            QCOMPARE(content.RandomParagraph(body), body);
        }
    }

    void insert_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("fragment");
        const QString link = QStringLiteral("<a href=\"https://x.example/\">链接</a>");
        // No space is added after Chinese punctuation, and a closing quote stays with its
        // sentence: the place is behind the quote. The gap between the paragraphs is a place as
        // well.
        QTest::newRow("chinese sentences") << "<p>第一句。|第二句！|第三句？|</p>|<p>还有“引号。”|结尾</p>" << link;
        QTest::newRow("english sentences") << "<p>One.^ Two!^ Three?^</p>" << link;
        // A dot followed directly by a digit or letter does not end a sentence. With no other
        // place found, the fragment goes to the end of the body.
        QTest::newRow("no sentence end: at the end") << "<p>Pi is 3.14 and e.g.x</p>|" << link;
        // Dots inside the heading, link, code and list item offer no place. That leaves the gaps
        // between blocks and the end of the "Done." sentence.
        QTest::newRow("headings links code lists") << "<h2>Title. Sub.</h2>|<p><a href=\"#\">Link. Text.</a> <code>a. "
                                                      "b</code> Done.^</p>|<ul><li>Item. Two.</li></ul>"
                                                   << link;
        QTest::newRow("attributes and comments") << "<p title=\"A. B\">x<!-- c. d. --> y</p>|" << link;
        QTest::newRow("script and pre") << "<p>a</p>|<script>x. y</script><pre>p. q</pre>" << link;
        QTest::newRow("text runs") << "Para one.^\n\nPara two.^" << link;
        // The entity after the full stop is recognised as a space, so the sentence ends there and
        // the fragment goes before it.
        QTest::newRow("nbsp counts as space") << "<p>End.^&nbsp;Next</p>" << link;
        // A sentence may end inside an inline element, and the fragment is then placed within it.
        // The full stop behind the closing tag gives the second place.
        QTest::newRow("inline emphasis") << "<div><p>Say <b>hi.^ there</b>.^</p></div>" << link;
        QTest::newRow("quote yes, table cell no")
            << "<blockquote>Quote.^</blockquote>|<table><tr><td>Cell. X</td></tr></table>" << link;
        // A div cannot stand inside a paragraph, so the sentence ends are passed over and only the
        // gap between the two paragraphs remains.
        QTest::newRow("block fragment between blocks only") << "<p>A. B.</p>|<p>C.</p>"
                                                            << "<div>block</div>";
        // The unclosed element would spread over whatever follows, so it may go only behind
        // everything else.
        QTest::newRow("open fragment at the end") << "<p>A. B.</p><p>C.</p>|"
                                                  << "<b>open";
        QTest::newRow("empty body") << "|" << link;
    }
    void insert()
    {
        QFETCH(QString, marked);
        QFETCH(QString, fragment);
        const Marked expected = unmark(marked);
        std::set<std::pair<qsizetype, bool>> used;
        // Collects the places over 200 seeds. The final comparison works both ways: nothing
        // outside the marked places was used, and each marked place, at most five per row, was
        // reached.
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            ContentHelper content(seed);
            const QString result = content.Insert(expected.body, fragment);
            const auto place = placeOf(expected.body, result, fragment);
            QVERIFY2(place.first >= 0, qPrintable(result));
            used.insert(place);
        }
        QCOMPARE(used, expected.places);
    }

    // All four steps chained through one helper over bodies of every kind: the markup, the
    // comments and the protected text survive byte for byte, and no link lands in a link,
    // a heading, code, pre, a list item or a table cell.
    void rewritingKeepsMarkup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("article")
            << "<h1>美丽的中国</h1>\n<p>今天 happy。我们开 car 去 research。Then we rest. Fine!</p>\n"
               "<p class=\"happy\">Second <a href=\"/car\">car link</a>. More text here.</p>\n"
               "<ul><li>happy item.</li></ul>\n<pre>code. happy</pre>\n<!-- note. happy -->\n<p>End.</p>";
        QTest::newRow("text runs") << "中国人爱美丽。happy days.\n\n第二段 car。\n\n<b>third</b> part. Last one!";
        QTest::newRow("sloppy") << "<p>happy one. two<p>美丽 three。<div>car four. five";
        QTest::newRow("tables and scripts")
            << "<table><tr><td>happy. cell</td></tr></table><script>if (a < b) x();</script>"
               "<p>Text. More.</p><style>p{}</style><p>美丽。</p>";
        QTest::newRow("entities") << "<p>AT&amp;T &lt;b&gt; happy&nbsp;days. caf&eacute; car.</p><p>x &copy; 2024.</p>";
    }
    void rewritingKeepsMarkup()
    {
        QFETCH(QString, body);
        const Survey before = survey(body);
        for (std::uint64_t seed = 1; seed <= 30; ++seed) {
            ContentHelper content(seed);
            content.setSynonyms(pairTable());
            // Each step works on the result of the one before, so the later ones also have to cope
            // with links that were inserted earlier.
            QString text = content.ReplaceWord(body);
            text = content.RandomParagraph(text);
            QStringList links;
            for (int i = 0; i < 4; ++i) {
                // The number makes the four links distinct, so each can be counted on its own
                // below.
                links << QStringLiteral("<a href=\"https://l%1.example/\">L%1</a>").arg(i);
                text = content.Insert(text, links.last());
            }
            // Exactly once means that no link was lost and that no later one was put in the middle
            // of it.
            for (const QString &link : links)
                QCOMPARE(text.count(link), 1);
            const Survey after = survey(text);
            QVERIFY2(contains(after.startTags, before.startTags), qPrintable(text));
            // The check above allows extra tags. The total limits them to the four links, so
            // nothing else was added or doubled.
            QCOMPARE(after.startTags.size(), before.startTags.size() + size_t(links.size()));
            QVERIFY2(contains(after.endTags, before.endTags), qPrintable(text));
            // Inserted links bring no comments, so these must be equal, whereas the protected text
            // may grow by the link texts.
            QCOMPARE(after.comments, before.comments);
            QVERIFY2(contains(after.protectedText, before.protectedText), qPrintable(text));
            QCOMPARE(after.nestedLinks, 0);
            QCOMPARE(after.linksInForbiddenPlaces, 0);
        }
    }

    void synonymTableParse()
    {
        // Starts with a byte order mark and mixes line ends, blanks and both kinds of comma, and
        // has an empty line. Blanks and empty fields are dropped, so "f,,g" gives two words.
        // "single" and the line with only "x" have fewer than two words left and form no group.
        const QString text = QStringLiteral("\uFEFFa,b\r\n\r\n  c ， d ,e \nsingle\n , ,x\nf,,g\n");
        const QList<QStringList> expected = { { "a", "b" }, { "c", "d", "e" }, { "f", "g" } };
        QCOMPARE(SynonymTable::parse(text), expected);
    }

    void synonymTableFile()
    {
        TempDataFolder folder(false);
        const QString path = SynonymTable::filePath(folder.path());
        QVERIFY(!QFile::exists(path));
        // The first read finds no file, so it writes the default table and returns the same text.
        QCOMPARE(SynonymTable::readOrCreate(folder.path()), SynonymTable::defaultText());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Compared as raw bytes, so no line end conversion or byte order mark may slip in on the
        // way to disk.
        QCOMPARE(written.readAll(), SynonymTable::defaultText().toUtf8());
        // Closed before the save below, because an open handle can block replacing a file on some
        // platforms.
        written.close();

        const QString mine = QStringLiteral("好,佳\nfast,quick\n");
        QVERIFY(SynonymTable::save(folder.path(), mine));
        // An existing file is returned as it is; the default must not overwrite the operator's own
        // table.
        QCOMPARE(SynonymTable::readOrCreate(folder.path()), mine);

        QString error;
        // The folder is not created by saving: the call fails and fills in the error text.
        QVERIFY(!SynonymTable::save(folder.file(QStringLiteral("missing/folder")), mine, &error));
        QVERIFY(!error.isEmpty());
    }

    // The built-in table: enough groups of each language, every word in one group only (a
    // second listing would be silently ignored), no one-character Chinese word.
    void defaultTable()
    {
        const QList<QStringList> groups = SynonymTable::parse(SynonymTable::defaultText());
        int chinese = 0;
        int english = 0;
        QHash<QString, int> seen;
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        for (const QStringList &group : groups) {
            QVERIFY(group.size() >= 2);
            // The first word decides the language of the whole group.
            const bool isChinese = group.first().contains(han);
            (isChinese ? chinese : english) += 1;
            for (const QString &word : group) {
                if (isChinese)
                    QVERIFY2(word.size() >= 2, qPrintable(word));
                // Counted without regard to case because the replacement finds words in any case:
                // "Fast" and "fast" would be the same entry.
                seen[word.toCaseFolded()] += 1;
                QVERIFY2(seen[word.toCaseFolded()] == 1, qPrintable(word));
            }
        }
        QVERIFY(chinese >= 500);
        QVERIFY(english >= 200);
        // The dictionary must keep as many groups as the parser found, so none was merged or
        // dropped while it was built.
        QCOMPARE(SynonymDictionary::fromText(SynonymTable::defaultText()).groupCount(), groups.size());
    }
};

POSTLOOM_TEST(ContentHelperTest)
#include "ContentHelperTest.moc"
