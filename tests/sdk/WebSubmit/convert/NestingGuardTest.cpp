/*
 * Checks how nesting is measured in raw HTML, how a body beyond the limit is cut down to it, and
 * what callers do with such a body. maxDepth is pinned first on small inputs, and the flattening
 * test then uses it as its measure. The last test covers ContentHelper, which hands a body back
 * unrewritten when it is too deep.
 */
#include "sdk/WebSubmit/convert/NestingGuard.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::Helper::ContentHelper;
using namespace Harbek::WebSubmit;

class NestingGuardTest final : public QObject
{
    Q_OBJECT

private slots:
    void maxDepth_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("depth");
        QTest::newRow("text") << QStringLiteral("plain < text & more") << 0;
        QTest::newRow("flat paragraphs") << QStringLiteral("<p>a</p><p>b</p>") << 0;
        // Items are not counted, just the lists that hold them: four elements deep, but a depth of
        // 2.
        QTest::newRow("nested lists count the lists") << QStringLiteral("<ul><li><ul><li>x</li></ul></li></ul>") << 2;
        // An li ends the one before it when that was left open, so 5000 of them are siblings;
        // counting each as a level would give 5001 for a harmless list.
        QTest::newRow("unclosed items stay flat")
            << QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(5000) + QStringLiteral("</ul>") << 1;
        QTest::newRow("unclosed paragraphs stay flat") << QStringLiteral("<p>x").repeated(5000) << 0;
        QTest::newRow("void and self-closed") << QStringLiteral("<div><br><img src=x><span/>a</div>") << 1;
        // The bracket inside the quoted title must not end the tag.
        QTest::newRow("quoted >") << QStringLiteral("<div title=\"a>b\"><em>x</em></div>") << 2;
        QTest::newRow("comment and script hold no tags")
            << QStringLiteral("<!-- <div><div> --><script>if (a<b) '<div>'</script><b>x</b>") << 1;
        // Surplus closing tags leave the count at 0. If they took it to -2, the div after them
        // would bring it to -1 and its level would be missed.
        QTest::newRow("closing more than opened") << QStringLiteral("</div></div><div>x</div>") << 1;
        QTest::newRow("deep divs") << QStringLiteral("<div>").repeated(1000) + QStringLiteral("</div>").repeated(1000)
                                   << 1000;
    }
    void maxDepth()
    {
        QFETCH(QString, html);
        QFETCH(int, depth);
        QCOMPARE(NestingGuard::maxDepth(html), depth);
    }

    void flattenedKeepsTextAndCutsTheDepth_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("lists") << QStringLiteral("<ul><li>").repeated(3000) + QStringLiteral("深处")
                + QStringLiteral("</li></ul>").repeated(3000);
        QTest::newRow("spans with attributes") << QStringLiteral("<span class=\"a>b\">").repeated(3000)
                + QStringLiteral("深处") + QStringLiteral("</span>").repeated(3000);
        // With no closing tag anywhere, the depth has to be cut from the opening tags alone.
        QTest::newRow("never closed") << QStringLiteral("<blockquote>").repeated(3000) + QStringLiteral("深处");
    }
    void flattenedKeepsTextAndCutsTheDepth()
    {
        QFETCH(QString, html);
        const QString flat = NestingGuard::flattened(html);
        // Equality matters in both directions: more would break the limit, and less would mean
        // that structure was dropped without need.
        QCOMPARE(NestingGuard::maxDepth(flat), NestingGuard::Limit);
        QVERIFY(flat.contains(QStringLiteral("深处")));
        // The tree is built from the unflattened body, to show that it copes with such input by
        // itself. The temporary tree lives to the end of the statement, which keeps its root valid
        // for textContent.
        QVERIFY(HtmlTree::textContent(HtmlTree(html).root()).contains(QStringLiteral("深处")));
        // Within the limit, nothing changes.
        const QString shallow = QStringLiteral("<div><p>a <b>b</b></p><!-- c --></div>");
        QCOMPARE(NestingGuard::flattened(shallow), shallow);
    }

    // The rewriting leaves a body nested beyond the limit as it is (a link goes after its
    // end); one within it is rewritten as ever.
    void rewritingLeavesTooDeepBodiesAlone()
    {
        // The two short paragraphs in front would by themselves be open to rewriting; it is the
        // 5000 lists behind them that make the whole body off limits.
        const QString deep = QStringLiteral("<p>一</p><p>二</p>") + QStringLiteral("<ul><li>").repeated(5000)
            + QStringLiteral("x") + QStringLiteral("</li></ul>").repeated(5000);
        ContentHelper content(7);
        QCOMPARE(content.RandomParagraph(deep), deep);
        // No place inside it is offered: a link goes after its end.
        const QString link = QStringLiteral("<a href=\"https://e/\">k</a>");
        QCOMPARE(content.Insert(deep, link), deep + link);
        const QString shallow = QStringLiteral("<p>一</p><p>二</p><p>三</p>");
        ContentHelper again(7);
        QVERIFY(again.Insert(shallow, QStringLiteral("<b>k</b>")).contains(QStringLiteral("<b>k</b>")));
    }
};

POSTLOOM_TEST(NestingGuardTest)
#include "NestingGuardTest.moc"
