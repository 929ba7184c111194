/*
 * Pins the exact output of the two HTML converters on well-formed and untidy input. Each data row
 * pairs a piece of HTML with the full expected result, as Markdown text or as Telegraph nodes, so
 * a change in spacing, escaping or grouping fails the row that covers it. The Telegraph rows are
 * written as JSON, parsed by the test and compared as arrays. One separate test covers what is
 * left out when a figure or table is passed through as HTML.
 */
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace Harbek::WebSubmit;

class WebSubmitConvertersTest final : public QObject
{
    Q_OBJECT

private slots:
    // A figure or table passed through as HTML still leaves out scripts and styles, as the
    // rest of the conversion does.
    void passedThroughHtmlHoldsNoScriptOrStyle()
    {
        const QString md = HtmlToMarkdown::convert(QStringLiteral(
            "<figure><img src=\"a.png\"><script>alert(1)</script><style>p{color:red}</style>"
            "<figcaption>x</figcaption></figure><table><tr><td><script>alert(2)</script>t</td></tr></table>"));
        QVERIFY2(!md.contains(QStringLiteral("<script"), Qt::CaseInsensitive), qPrintable(md));
        QVERIFY2(!md.contains(QStringLiteral("<style"), Qt::CaseInsensitive), qPrintable(md));
        // Removing the tags alone would leave the script's code behind as visible text, so its
        // content has to go with them.
        QVERIFY(!md.contains(QStringLiteral("alert")));
        QVERIFY(md.contains(QStringLiteral("<img src=\"a.png\">")));
        QVERIFY(md.contains(QStringLiteral("<td>t</td>")));
        // An unknown element whose name only resembles one is not written back as a tag.
        const QString lookalike = HtmlToMarkdown::convert(QStringLiteral("<figure><script\x0b>x</figure>"));
        // The vertical tab belongs to the tag name under the HTML rules, so this element is not
        // "script" and has to be turned away as unknown.
        QVERIFY2(!lookalike.contains(QStringLiteral("<script"), Qt::CaseInsensitive), qPrintable(lookalike));
    }

    void markdown_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("markdown");
        QTest::newRow("paragraphs, entities, Chinese, emoji")
            << QStringLiteral("<p>你好，<b>世界</b> &amp; more</p>\n<p>第二段 😀</p>")
            << QStringLiteral("你好，**世界** & more\n\n第二段 😀");
        // Markdown drops a run of # at the end of a heading as a closing mark, so the one that
        // belongs to the text is escaped.
        QTest::newRow("headings; a trailing # stays text") << QStringLiteral("<h1>标题</h1><h2>Sub #</h2><h6>six</h6>")
                                                           << QStringLiteral("# 标题\n\n## Sub \\#\n\n###### six");
        QTest::newRow("nested lists indent by four")
            << QStringLiteral("<ul><li>one<ul><li>nested <i>em</i></li></ul></li><li>two</li></ul>")
            << QStringLiteral("- one\n    - nested *em*\n- two");
        // Four spaces are just the width of "10. ", so the inner list still belongs to its item
        // when the number has two digits.
        QTest::newRow("ordered list keeps its start")
            << QStringLiteral("<ol start=\"9\"><li>nine</li><li>ten<ol><li>a</li></ol></li></ol>")
            << QStringLiteral("9. nine\n10. ten\n    1. a");
        // The blank line separates the paragraphs and the indent keeps the second one in the item;
        // without the indent it would end the list.
        QTest::newRow("an item of paragraphs")
            << QStringLiteral("<ul><li><p>p1</p><p>p2</p></li></ul>") << QStringLiteral("- p1\n\n    p2");
        // A list may not be a direct child of a list in HTML, but editors write it so; its items
        // are indented under the item before.
        QTest::newRow("a list straight inside a list joins the item before")
            << QStringLiteral("<ul><li>a</li><ul><li>b</li></ul></ul>") << QStringLiteral("- a\n    - b");
        // A blank line does not part two lists in Markdown if they use the same marker, so the
        // second list switches from the hyphen to the asterisk.
        QTest::newRow("two lists in a row stay two")
            << QStringLiteral("<ul><li>a</li></ul><ul><li>b</li></ul>") << QStringLiteral("- a\n\n* b");
        QTest::newRow("link inside emphasis")
            << QStringLiteral("<p><em><a href=\"https://e.com/x\">链接</a></em>。</p>")
            << QStringLiteral("*[链接](https://e.com/x)*。");
        QTest::newRow("emphasis between CJK letters")
            << QStringLiteral("<p>中<strong>粗体</strong>字</p>") << QStringLiteral("中**粗体**字");
        // Markdown does not open emphasis where the asterisks follow a letter and stand before
        // punctuation, as they would between the character in front and the opening quote. The
        // HTML element is written instead, as strong even though the source has b.
        QTest::newRow("emphasis Markdown would not see next to CJK quotes")
            << QStringLiteral("<p>他说<b>“好”</b>了</p>") << QStringLiteral("他说<strong>“好”</strong>了");
        QTest::newRow("nested emphasis") << QStringLiteral("<p><b>bold <i>both</i></b></p>")
                                         << QStringLiteral("**bold *both***");
        // Asterisks next to a space inside the emphasis would not work as marks, so the spaces
        // around "c" move outside. The italic element holds just a space and the last bold one
        // nothing, so neither leaves a mark.
        QTest::newRow("spaces move out of emphasis, empty emphasis goes")
            << QStringLiteral("<p>  a\n   b<b> c </b>d<i> </i><b></b></p>") << QStringLiteral("a b **c** d");
        // A space or an unbalanced parenthesis would end the target early, so they are
        // percent-encoded; the title is put in double quotes, so its own are escaped with a
        // backslash.
        QTest::newRow("link target with spaces, parentheses and a title")
            << QStringLiteral("<p><a href=\"https://e.com/a b(c)\" title='say \"hi\"'>x</a></p>")
            << QStringLiteral("[x](https://e.com/a%20b%28c%29 \"say \\\"hi\\\"\")");
        // A backtick left in a target or a title would pair with one of a code span after the
        // link, and a renderer that looks for code spans first would read the text between as
        // code, or the code as text.
        QTest::newRow("backticks in a link's target and title")
            << QStringLiteral("<p><a href=\"https://e.com/a`b\" title=\"t`\">x</a> <code>1 &lt; 2</code></p>")
            << QStringLiteral("[x](https://e.com/a%60b \"t\\`\") `1 < 2`");
        // A table's parts left inside inline content by the HTML parser: a line that starts
        // with "<tbody>" would make the rest of its paragraph raw HTML, code span included.
        QTest::newRow("stray table parts in inline content write no tag")
            << QStringLiteral("<t><table><tr><table><code>&lt;script&gt;</code>") << QStringLiteral("`<script>`");
        // Two spans side by side would make one run of four backticks that closes neither.
        QTest::newRow("code elements side by side")
            << QStringLiteral("<p><code>a</code><code>`b</code> <code>c</code><em></em><code>&lt;d&gt;</code></p>")
            << QStringLiteral("``a`b`` `c` `<d>`");
        // The first two links lose their target but keep their text. The third has a usable target
        // and no text, so nothing is left to show and it goes altogether.
        QTest::newRow("link without a target, script link, empty link")
            << QStringLiteral("<p><a name=\"n\">a</a> <a href=\"javascript:alert(1)\">b</a><a href=\"/x\"></a></p>")
            << QStringLiteral("a b");
        // Brackets in the alt text are escaped so that they cannot close it early. The image
        // without a source vanishes along with its alt text.
        QTest::newRow("image with alt and title") << QStringLiteral(
            "<p><img src=\"https://i.example/图.png\" alt=\"图 [1]\" title=\"t\"><img alt=\"no src\"></p>")
                                                  << QStringLiteral("![图 \\[1\\]](https://i.example/图.png \"t\")");
        // An image counts as content, so the link is kept although it holds no text and the alt is
        // empty.
        QTest::newRow("image inside a link")
            << QStringLiteral("<a href=\"https://e.com/\"><img src=\"https://i/x.png\" alt=\"\"></a>")
            << QStringLiteral("[![](https://i/x.png)](https://e.com/)");
        // The language comes from the class name after "language-". The line end before the
        // closing tag does not become an empty line in front of the fence.
        QTest::newRow("code block with its language")
            << QStringLiteral("<pre><code class=\"language-cpp\">int a = `x`;\n  return 0;\n</code></pre>")
            << QStringLiteral("```cpp\nint a = `x`;\n  return 0;\n```");
        // The fence must be longer than any run of backticks in the code: the text holds a run of
        // three, so four are used. Entities are decoded, since Markdown shows code as it stands.
        QTest::newRow("code block holding a fence")
            << QStringLiteral("<pre>```\n&lt;b&gt;</pre>") << QStringLiteral("````\n```\n<b>\n````");
        QTest::newRow("code spans") << QStringLiteral("<p>use <code>a`b</code> and <code>*x*</code></p>")
                                    << QStringLiteral("use ``a`b`` and `*x*`");
        // The tbody is not in the input; the tree adds it, as HTML parsing does. Inside the
        // passed-through table the text is escaped as HTML and bold stays an element.
        QTest::newRow("table passes as HTML")
            << QStringLiteral("<table><tr><th>名</th></tr><tr><td>a &amp; <b>b</b></td></tr></table>")
            << QStringLiteral("<table><tbody><tr><th>名</th></tr><tr><td>a &amp; <b>b</b></td></tr></tbody></table>");
        // What is escaped depends on the place: "1." opens the paragraph and would start a list,
        // while the # in the middle of the line is harmless and stays. The ampersand before
        // "copy;" is escaped so that the reader sees those letters and not the sign.
        QTest::newRow("text that would read as Markdown")
            << QStringLiteral("<p>1. * _x_ [y] # &lt;b&gt; &amp;copy; a\\b</p>")
            << QStringLiteral("1\\. \\* \\_x\\_ \\[y\\] # &lt;b> &amp;copy; a\\\\b");
        // Two spaces before the line end make the break. Each following piece then starts a line,
        // where #, a hyphen, a closing bracket, "2)" or three hyphens would begin a heading, list,
        // quote or rule, so each gets a backslash.
        QTest::newRow("line starts after a line break")
            << QStringLiteral("<p>a<br># b<br>- c<br>&gt; d<br>2) e<br>---</p>")
            << QStringLiteral("a  \n\\# b  \n\\- c  \n\\> d  \n2\\) e  \n\\---");
        QTest::newRow("line breaks at the ends of a paragraph")
            << QStringLiteral("<p><br>a<br></p>") << QStringLiteral("a");
        QTest::newRow("block quote with a list")
            << QStringLiteral("<blockquote><p>q1</p><ul><li>i</li></ul></blockquote>")
            << QStringLiteral("> q1\n>\n> - i");
        // A span with a kept attribute is written out, while a bare one says nothing and leaves
        // just its text. Markdown inside an inline element still works, so the bold part within
        // the underline keeps its asterisks.
        QTest::newRow("elements without a Markdown form stay inline HTML")
            << QStringLiteral(
                   "<p>H<sub>2</sub>O <u>下<b>划</b>线</u> <span style=\"color:red\">红</span> <span>素</span></p>")
            << QStringLiteral("H<sub>2</sub>O <u>下**划**线</u> <span style=\"color:red\">红</span> 素");
        QTest::newRow("scripts, styles and comments are left out")
            << QStringLiteral("<style>p{}</style><p>a<!-- c --><script>alert(1)</script>b</p>") << QStringLiteral("ab");
        QTest::newRow("loose text around a div")
            << QStringLiteral("text <b>b</b><div>block</div>tail") << QStringLiteral("text **b**\n\nblock\n\ntail");
        // The blank line before the rule is needed: three hyphens directly under "a" would turn
        // that line into a heading.
        QTest::newRow("rule between paragraphs")
            << QStringLiteral("<p>a</p><hr><p>b</p>") << QStringLiteral("a\n\n---\n\nb");
    }
    void markdown()
    {
        QFETCH(QString, html);
        QFETCH(QString, markdown);
        QCOMPARE(HtmlToMarkdown::convert(html), markdown);
    }

    void telegraph_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("nodes"); // JSON, with ' for "
        // Telegraph has two heading levels, so the levels are assigned by what the document uses:
        // h1 is the highest here and takes h3, and the other four share h4.
        QTest::newRow("the top level in use is h3, the levels below it h4")
            << QStringLiteral("<h1>a</h1><h2>b</h2><h3>c</h3><h4>d</h4><h6>e</h6>")
            << QStringLiteral("[{'tag':'h3','children':['a']},{'tag':'h4','children':['b']},"
                              "{'tag':'h4','children':['c']},{'tag':'h4','children':['d']},"
                              "{'tag':'h4','children':['e']}]");
        QTest::newRow("h2 and h3 keep their two levels")
            << QStringLiteral("<h2>a</h2><p>x</p><h3>b</h3><h2>c</h2>")
            << QStringLiteral("[{'tag':'h3','children':['a']},{'tag':'p','children':['x']},"
                              "{'tag':'h4','children':['b']},{'tag':'h3','children':['c']}]");
        QTest::newRow("one level only: h3")
            << QStringLiteral("<h4>a</h4><p>x</p><h4>b</h4>")
            << QStringLiteral("[{'tag':'h3','children':['a']},{'tag':'p','children':['x']},"
                              "{'tag':'h3','children':['b']}]");
        // The highest level is sought in the whole document and not just among the top elements.
        // If the quoted h1 were overlooked, the h2 would come out as h3.
        QTest::newRow("a heading inside a quote counts too")
            << QStringLiteral("<blockquote><h1>q</h1></blockquote><h2>b</h2>")
            << QStringLiteral("[{'tag':'blockquote','children':[{'tag':'h3','children':['q']}]},"
                              "{'tag':'h4','children':['b']}]");
        QTest::newRow("nested lists, white space between items dropped")
            << QStringLiteral("<ul>\n <li> one <ol><li>x</li></ol></li>\n <li>two</li>\n</ul>")
            << QStringLiteral("[{'tag':'ul','children':[{'tag':'li','children':['one',"
                              "{'tag':'ol','children':[{'tag':'li','children':['x']}]}]},"
                              "{'tag':'li','children':['two']}]}]");
        QTest::newRow("link inside emphasis keeps only href")
            << QStringLiteral("<p><em><a href=\"https://e.com/\" class=\"c\" target=\"_blank\">链接</a></em>。</p>")
            << QStringLiteral("[{'tag':'p','children':[{'tag':'em','children':[{'tag':'a',"
                              "'attrs':{'href':'https://e.com/'},'children':['链接']}]},'。']}]");
        QTest::newRow("image keeps only src; one without src goes")
            << QStringLiteral("<p>x<img src=\"https://i/x.png\" width=\"3\"><img alt=\"b\"></p>")
            << QStringLiteral("[{'tag':'p','children':['x',{'tag':'img','attrs':{'src':'https://i/x.png'}}]}]");
        // The image is the paragraph's sole content, so the figure takes the paragraph's place.
        // The caption is trimmed and its white space collapsed.
        QTest::newRow("alt text becomes the caption")
            << QStringLiteral("<p><img src=\"https://i/x.png\" alt=\" 示意 图 \" width=\"3\"></p>")
            << QStringLiteral("[{'tag':'figure','children':[{'tag':'img','attrs':{'src':'https://i/x.png'}},"
                              "{'tag':'figcaption','children':['示意 图']}]}]");
        // With text on both sides the paragraph stays and the figure sits inside it, between the
        // two strings.
        QTest::newRow("alt text of an image among text")
            << QStringLiteral("<p>前<img src=\"u.png\" alt=\"a\">后</p>")
            << QStringLiteral("[{'tag':'p','children':['前',{'tag':'figure','children':[{'tag':'img',"
                              "'attrs':{'src':'u.png'}},{'tag':'figcaption','children':['a']}]},'后']}]");
        QTest::newRow("a loose image with alt")
            << QStringLiteral("<img src=\"u.png\" alt=\"a\">tail")
            << QStringLiteral("[{'tag':'figure','children':[{'tag':'img','attrs':{'src':'u.png'}},"
                              "{'tag':'figcaption','children':['a']}]},{'tag':'p','children':['tail']}]");
        QTest::newRow("a figure's own caption wins over the alt text")
            << QStringLiteral("<figure><img src=\"u.png\" alt=\"alt\"><figcaption>图一</figcaption></figure>")
            << QStringLiteral("[{'tag':'figure','children':[{'tag':'img','attrs':{'src':'u.png'}},"
                              "{'tag':'figcaption','children':['图一']}]}]");
        QTest::newRow("a figure without caption takes the alt text")
            << QStringLiteral("<figure><img src=\"u.png\" alt=\"alt\"></figure>")
            << QStringLiteral("[{'tag':'figure','children':[{'tag':'img','attrs':{'src':'u.png'}},"
                              "{'tag':'figcaption','children':['alt']}]}]");
        QTest::newRow("figure with caption")
            << QStringLiteral("<figure><img src=\"u.png\"><figcaption> 图一 </figcaption></figure>")
            << QStringLiteral("[{'tag':'figure','children':[{'tag':'img','attrs':{'src':'u.png'}},"
                              "{'tag':'figcaption','children':['图一']}]}]");
        // White space is kept here, unlike elsewhere, except for the line end before the closing
        // tag. The inner code element adds no node of its own.
        QTest::newRow("code block keeps its white space")
            << QStringLiteral("<pre><code class=\"language-js\">  a\n    b &lt; c\n</code></pre>")
            << QStringLiteral("[{'tag':'pre','children':['  a\n    b < c']}]");
        // Cells are joined with " | ", and a separator merges with the plain text beside it: "a"
        // and the bar form one string, while the bold cell needs its own node.
        QTest::newRow("table rows become paragraphs")
            << QStringLiteral("<table><tr><th>名</th><th>值</th></tr><tr><td>a</td><td><b>1</b></td></tr></table>")
            << QStringLiteral("[{'tag':'p','children':['名 | 值']},"
                              "{'tag':'p','children':['a | ',{'tag':'b','children':['1']}]}]");
        // Text from unwrapped elements is merged with its neighbours into one string; separate
        // strings would read the same but fail the comparison.
        QTest::newRow("other elements are unwrapped to their text")
            << QStringLiteral("<p><span style=\"x\">红</span>H<sub>2</sub>O<font color=\"red\">f</font></p>")
            << QStringLiteral("[{'tag':'p','children':['红H2Of']}]");
        QTest::newRow("near relatives of Telegraph's tags")
            << QStringLiteral("<p><del>d</del><strike>s</strike><ins>i</ins><kbd>k</kbd></p>")
            << QStringLiteral("[{'tag':'p','children':[{'tag':'s','children':['d']},{'tag':'s','children':['s']},"
                              "{'tag':'u','children':['i']},{'tag':'code','children':['k']}]}]");
        QTest::newRow("loose text and divs become paragraphs")
            << QStringLiteral("text <b>b</b><div>block</div>tail")
            << QStringLiteral("[{'tag':'p','children':['text ',{'tag':'b','children':['b']}]},"
                              "{'tag':'p','children':['block']},{'tag':'p','children':['tail']}]");
        // A list item is not split into paragraphs, so the div's edges become line breaks on
        // either side of its text.
        QTest::newRow("a div inside an item keeps its own line")
            << QStringLiteral("<ul><li>a<div>b</div>c</li></ul>")
            << QStringLiteral("[{'tag':'ul','children':[{'tag':'li','children':['a',{'tag':'br'},'b',"
                              "{'tag':'br'},'c']}]}]");
        QTest::newRow("entities, Chinese, emoji")
            << QStringLiteral("<p>&lt;tag&gt; &amp; &copy; 中文&nbsp;😀</p>")
            << QStringLiteral("[{'tag':'p','children':['<tag> & © 中文\u00a0😀']}]");
        QTest::newRow("scripts, styles and comments are left out")
            << QStringLiteral("<p>a<!--c--><script>x()</script>b</p><style>p{}</style>")
            << QStringLiteral("[{'tag':'p','children':['ab']}]");
        // Of the spaces on both sides of a tag the first one counts: "a " keeps its space, so "b"
        // loses the one in front, and "b " in turn takes the one before "c". Space at either end
        // of the paragraph goes.
        QTest::newRow("white space collapses across elements")
            << QStringLiteral("<p>  a  <b> b </b> c\n</p>")
            << QStringLiteral("[{'tag':'p','children':['a ',{'tag':'b','children':['b ']},'c']}]");
        QTest::newRow("line breaks") << QStringLiteral("<p>a<br>b<br></p>")
                                     << QStringLiteral("[{'tag':'p','children':['a',{'tag':'br'},'b']}]");
        // Emptiness is judged after the content is converted, so a paragraph holding just an empty
        // bold element goes as well, and so does a heading of white space.
        QTest::newRow("empty elements go") << QStringLiteral("<p></p><p><b></b></p><h2> </h2><p>x</p>")
                                           << QStringLiteral("[{'tag':'p','children':['x']}]");
        QTest::newRow("block quote of paragraphs, rule")
            << QStringLiteral("<blockquote><p>q1</p>\n<p>q2</p></blockquote><hr>")
            << QStringLiteral("[{'tag':'blockquote','children':[{'tag':'p','children':['q1']},"
                              "{'tag':'p','children':['q2']}]},{'tag':'hr'}]");
    }
    void telegraph()
    {
        QFETCH(QString, html);
        QFETCH(QString, nodes);
        QJsonParseError error {};
        // Every apostrophe in the row becomes a double quote before parsing, so an expected text
        // cannot itself contain one.
        const QJsonDocument expected
            = QJsonDocument::fromJson(nodes.replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8(), &error);
        // Catches a mistake in the row itself, since text that fails to parse gives an empty array
        // and the failure would otherwise seem to lie with the converter.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray actual = HtmlToTelegraph::convert(html);
        // The comparison ignores the order of keys within a node, but the order and the number of
        // nodes must match. On failure the converter's result is printed as compact JSON.
        QVERIFY2(actual == expected.array(), QJsonDocument(actual).toJson(QJsonDocument::Compact).constData());
    }
};

POSTLOOM_TEST(WebSubmitConvertersTest)
#include "WebSubmitConvertersTest.moc"
