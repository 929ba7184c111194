/*
 * Runs hostile HTML through the Markdown and Telegraph converters and checks both what they write
 * and that they finish. Deep nesting is converted on a thread with a small stack, and the result
 * is then measured for kept text and bounded depth. Active markup is checked against the Markdown
 * output alone, while link and image targets are checked in both outputs. The two helpers that
 * walk Telegraph nodes recurse over the converter's JSON, where an element is an object, its
 * content an array under "children", and text a plain string.
 */
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Harbek::WebSubmit;

namespace {

// The closing text must list its tags in the reverse order of the opening text, because both are
// repeated as whole units. An opening pair of ul and li repeated 10000 times therefore makes 20000
// nested elements, not 10000.
QString nested(const QString &open, const QString &close, int times, const QString &inner)
{
    return open.repeated(times) + inner + close.repeated(times);
}

// Every "href" and "src" value anywhere in Telegraph nodes.
void collectUrls(const QJsonValue &value, QStringList &urls)
{
    // Arrays and objects alternate on the way down: an array hands on each entry, an object gives
    // up its own attributes and then its children. Text nodes are strings and end the walk, as
    // does the undefined value that stands for missing children.
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectUrls(v, urls);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    const QJsonObject attrs = o.value(QLatin1String("attrs")).toObject();
    for (const QString &key : { QStringLiteral("href"), QStringLiteral("src") }) {
        if (attrs.contains(key))
            urls << attrs.value(key).toString();
    }
    collectUrls(o.value(QLatin1String("children")), urls);
}

// Counts objects and not the arrays between them. A ul holding one li with the text "x" gives 0
// for the text, 1 for the li and 2 for the ul; an empty array gives 0.
int telegraphDepth(const QJsonValue &value)
{
    int deepest = 0;
    const QJsonArray children
        = value.isArray() ? value.toArray() : value.toObject().value(QLatin1String("children")).toArray();
    for (const QJsonValue &v : children)
        deepest = std::max(deepest, telegraphDepth(v));
    return deepest + (value.isObject() ? 1 : 0);
}

} // namespace

// Bodies made to hurt the converters: nesting deep enough to overflow a walk that recurses
// per element, scripts disguised as other elements, links whose scheme hides behind
// entities and control characters.
class HostileBodyTest final : public QObject
{
    Q_OBJECT

private slots:
    void deepNesting_data()
    {
        // The send job's thread has the system's stack (8 MB); these run on 1 MB, so a walk
        // that recurses per level overflows at a tenth of the nesting that broke it there.
        QTest::addColumn<QString>("html");
        QTest::newRow("blockquote x 11000")
            << nested(QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"), 11000, QStringLiteral("深处"));
        QTest::newRow("ul li x 10000") << nested(
            QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), 10000, QStringLiteral("深处"));
        QTest::newRow("em x 20000") << nested(
            QStringLiteral("<em>"), QStringLiteral("</em>"), 20000, QStringLiteral("深处"));
        QTest::newRow("span x 50000") << nested(
            QStringLiteral("<span>"), QStringLiteral("</span>"), 50000, QStringLiteral("深处"));
        QTest::newRow("div x 10000") << nested(
            QStringLiteral("<div>"), QStringLiteral("</div>"), 10000, QStringLiteral("深处"));
        // Under the HTML parsing rules a new link closes one that is still open, so this markup
        // does not describe a plain chain of parent and child as the rows above do.
        QTest::newRow("a and b x 20000") << nested(QStringLiteral("<b><a href=\"https://e.com/\">"),
            QStringLiteral("</a></b>"), 20000, QStringLiteral("深处"));
        QTest::newRow("table cells x 5000") << nested(
            QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>"), 5000, QStringLiteral("深处"));
        // A figure reaches the Markdown output as HTML, so this row also exercises the code that
        // writes elements back, not just the walk that produces Markdown.
        QTest::newRow("figure span x 10000 (passed through as HTML)")
            << nested(QStringLiteral("<figure><span class=\"x\">"), QStringLiteral("</span></figure>"), 10000,
                   QStringLiteral("深处"));
    }
    // The conversion ends, keeps the innermost text, and never builds output nested deeper
    // than the walk's own limit.
    void deepNesting()
    {
        QFETCH(QString, html);
        QString md;
        QJsonArray nodes;
        QString text;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            md = HtmlToMarkdown::convert(html);
            nodes = HtmlToTelegraph::convert(html);
            const HtmlTree tree(html);
            text = HtmlTree::textContent(tree.root());
        }));
        // The stack size is taken when the thread starts, so it must be set before start.
        worker->setStackSize(1024 * 1024);
        worker->start();
        // The lambda writes md, nodes and text through references, so they may be read here only
        // once the thread has ended. The limit of two minutes turns a conversion that never ends
        // into a failure.
        QVERIFY(worker->wait(QDeadlineTimer(120'000)));
        QVERIFY2(md.contains(QStringLiteral("深处")), qPrintable(md.right(200)));
        const QByteArray json = QJsonDocument(nodes).toJson(QJsonDocument::Compact);
        // Qt writes JSON as UTF-8 and leaves Chinese characters unescaped, so the literal can be
        // searched for in the bytes directly.
        QVERIFY2(json.contains("深处"), json.right(200).constData());
        // Flattening has to show in the output as well: without a limit, the 11000 block quotes
        // would give about as many nested nodes. One level above MaxDepth is allowed.
        QVERIFY(telegraphDepth(nodes) <= HtmlTree::MaxDepth + 1);
        QVERIFY(text.contains(QStringLiteral("深处")));
    }

    // Only elements the converter knows to be harmless are written back as HTML: nothing
    // that runs, embeds or loads, and no event handler, whatever the spelling.
    void markdownWritesNoActiveMarkup_data()
    {
        QTest::addColumn<QString>("html");
        // In HTML a vertical tab does not end a tag name, so this is an element with a longer name
        // that merely begins with "script". A filter that compares whole names misses it, yet
        // written back it would still start with the forbidden text.
        QTest::newRow("script with a vertical tab") << QStringLiteral("<p><script\x0b>alert(1)</script></p>");
        QTest::newRow("script with a vertical tab, top level") << QStringLiteral("<script\x0b>alert(1)</script>");
        // A form feed does count as white space in HTML, so unlike the vertical tab above it ends
        // the name and this is a real script element, two levels down in a div.
        QTest::newRow("script with a form feed in a div")
            << QStringLiteral("<div><span><script\x0c>alert(1)</script></span></div>");
        // The character inside this tag is U+0001, which HTML also reads as part of the name.
        QTest::newRow("script with a NUL") << QStringLiteral("<p><script\x01>alert(1)</script></p>");
        QTest::newRow("iframe in a paragraph") << QStringLiteral("<p><iframe src=\"https://e.com/\"></iframe>x</p>");
        QTest::newRow("object and embed")
            << QStringLiteral("<p><object data=\"x.swf\"></object><embed src=\"x.swf\">x</p>");
        QTest::newRow("event handler on a span") << QStringLiteral("<p><span onclick=\"alert(1)\">x</span></p>");
        QTest::newRow("event handler on an unknown element")
            << QStringLiteral("<p><foo-bar onmouseover=\"alert(1)\">x</foo-bar></p>");
        QTest::newRow("svg with onload") << QStringLiteral(
            "<p><svg onload=\"alert(1)\"><script>alert(2)</script></svg></p>");
        QTest::newRow("math with a script")
            << QStringLiteral("<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>");
        QTest::newRow("form with action") << QStringLiteral("<form action=\"javascript:alert(1)\"><input></form>");
        // The whole attribute must go here, whereas a plain colour in a span's style is kept by
        // the converter; the value decides, not the attribute's name alone.
        QTest::newRow("style attribute with expression")
            << QStringLiteral("<p><span style=\"background:url(javascript:alert(1))\">x</span></p>");
        QTest::newRow("figure holding an iframe") << QStringLiteral(
            "<figure><iframe src=\"javascript:alert(1)\"></iframe><figcaption>c</figcaption></figure>");
        QTest::newRow("table cell with a handler")
            << QStringLiteral("<table><tr><td onclick=\"alert(1)\">t</td></tr></table>");
        QTest::newRow("meta refresh") << QStringLiteral(
            "<p><meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">x</p>");
        // Inside a figure the link is written as an HTML attribute rather than as a Markdown
        // target, so the scheme has to be checked on that path as well.
        QTest::newRow("link in a passed-through figure")
            << QStringLiteral("<figure><a href=\"javascript:alert(1)\">x</a></figure>");
        QTest::newRow("image in a passed-through table") << QStringLiteral(
            "<table><tr><td><img src=\"data:text/html,<script>alert(1)</script>\"></td></tr></table>");
    }
    void markdownWritesNoActiveMarkup()
    {
        QFETCH(QString, html);
        const QString md = HtmlToMarkdown::convert(html);
        // The search is for a literal opening bracket, so the same words escaped as text do not
        // count. The last entry stands for an element the converter does not know.
        for (const QLatin1String bad : { QLatin1String("<script"), QLatin1String("<style"), QLatin1String("<iframe"),
                 QLatin1String("<object"), QLatin1String("<embed"), QLatin1String("<svg"), QLatin1String("<math"),
                 QLatin1String("<form"), QLatin1String("<meta"), QLatin1String("<input"), QLatin1String("<foo") })
            QVERIFY2(!md.contains(bad, Qt::CaseInsensitive), qPrintable(bad + QLatin1String(" in: ") + md));
        // Fails when the output holds both " on" and an equals sign. Either alone may be ordinary
        // text, while an event handler needs both.
        QVERIFY2(
            !md.contains(QLatin1String(" on"), Qt::CaseInsensitive) || !md.contains(QLatin1Char('=')), qPrintable(md));
        QVERIFY2(!md.contains(QLatin1String("style="), Qt::CaseInsensitive), qPrintable(md));
        QVERIFY2(!md.contains(QLatin1String("javascript"), Qt::CaseInsensitive), qPrintable(md));
        QVERIFY2(!md.contains(QLatin1String("data:"), Qt::CaseInsensitive), qPrintable(md));
    }

    // The scheme of a link is read as a browser reads it: after the entities are decoded and
    // control characters and white space are gone. Links keep http, https and mailto only,
    // images http and https only; anything else leaves its text and loses its target.
    void linkSchemes_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https link") << QStringLiteral("<p><a href=\"https://e.com/a\">k</a></p>") << true;
        QTest::newRow("http link, upper case") << QStringLiteral("<p><a href=\"HTTP://e.com/a\">k</a></p>") << true;
        QTest::newRow("mailto link") << QStringLiteral("<p><a href=\"mailto:a@e.com\">k</a></p>") << true;
        // A target without a scheme is kept: there is nothing in it to refuse.
        QTest::newRow("relative link") << QStringLiteral("<p><a href=\"/path/a\">k</a></p>") << true;
        QTest::newRow("javascript") << QStringLiteral("<p><a href=\"javascript:alert(1)\">k</a></p>") << false;
        QTest::newRow("java&#x0A;script")
            << QStringLiteral("<p><a href=\"java&#x0A;script:alert(1)\">k</a></p>") << false;
        QTest::newRow("JaVa&#x09;script")
            << QStringLiteral("<p><a href=\"JaVa&#x09;script:alert(1)\">k</a></p>") << false;
        QTest::newRow("leading &#x01;") << QStringLiteral("<p><a href=\"&#x01;javascript:alert(1)\">k</a></p>")
                                        << false;
        QTest::newRow("leading spaces and NUL in the middle")
            << QStringLiteral("<p><a href=\"  jav&#0;ascript:alert(1)\">k</a></p>") << false;
        // The colon itself is an entity here, so looking for a scheme before decoding would find
        // none and take the target for a relative one.
        QTest::newRow("entity colon") << QStringLiteral("<p><a href=\"javascript&colon;alert(1)\">k</a></p>") << false;
        QTest::newRow("vbscript") << QStringLiteral("<p><a href=\"vbscript:msgbox(1)\">k</a></p>") << false;
        QTest::newRow("data text/html") << QStringLiteral("<p><a href=\"data:text/html;base64,PHNjcmlwdD4=\">k</a></p>")
                                        << false;
        QTest::newRow("file") << QStringLiteral("<p><a href=\"file:///etc/passwd\">k</a></p>") << false;
        // With alt text the Telegraph image sits inside a figure next to its caption, so its
        // address is found only by following the children down.
        QTest::newRow("https image") << QStringLiteral("<p><img src=\"https://e.com/i.png\" alt=\"k\"></p>") << true;
        QTest::newRow("javascript image")
            << QStringLiteral("<p><img src=\"java&#x0A;script:alert(1)\" alt=\"k\"></p>") << false;
        QTest::newRow("data image") << QStringLiteral("<p><img src=\"data:image/svg+xml,<svg onload=alert(1)>\"></p>")
                                    << false;
        QTest::newRow("mailto image") << QStringLiteral("<p><img src=\"mailto:a@e.com\"></p>") << false;
    }
    void linkSchemes()
    {
        QFETCH(QString, html);
        QFETCH(bool, kept);
        const QString md = HtmlToMarkdown::convert(html);
        // This pair of characters joins the text and the target in a Markdown link and in a
        // Markdown image alike, so one check serves both kinds of row.
        QCOMPARE(md.contains(QLatin1String("](")), kept);
        // Looks for "script" rather than "javascript", so that a target still split by a line feed
        // or tab is caught too, and vbscript with it.
        QVERIFY2(!md.contains(QLatin1String("script"), Qt::CaseInsensitive), qPrintable(md));
        QVERIFY2(!md.contains(QLatin1String("data:"), Qt::CaseInsensitive), qPrintable(md));
        QStringList urls;
        collectUrls(HtmlToTelegraph::convert(html), urls);
        // Each row holds one link or image, so a kept target gives exactly one address and a
        // refused one must leave no href or src behind, not even an empty one.
        QCOMPARE(urls.size(), kept ? 1 : 0);
        for (const QString &url : std::as_const(urls))
            QVERIFY2(!url.contains(QLatin1String("script"), Qt::CaseInsensitive), qPrintable(url));
    }
};

POSTLOOM_TEST(HostileBodyTest)
#include "HostileBodyTest.moc"
