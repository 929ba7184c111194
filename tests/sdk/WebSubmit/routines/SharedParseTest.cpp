// One parse of a post's body shared by the start the ledger keeps and the routine's converter
// (HtmlTree::Reuse, as the send job opens it around a post): what either makes of a body is
// the same inside the scope as outside, whatever the body, and inside it a body is parsed
// once while another body gets a tree of its own.

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/WebSubmit_devto.h"
#include "sdk/WebSubmit/routines/WebSubmit_telegraph.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace Harbek::WebSubmit;

class SharedParseTest final : public QObject
{
    Q_OBJECT

private slots:
    void sameResultsWithOneParse_data()
    {
        QTest::addColumn<QString>("body");
        const QString paragraph = QStringLiteral("<p>今天的天气非常美丽，我们完成了<b>重要</b>的工作。The results were "
                                                 "<em>important</em> &amp; the team was happy.</p>");
        QTest::newRow("short") << QStringLiteral("<p>一句话。</p>");
        QTest::newRow("no letters") << QStringLiteral("<hr><p>   </p>");
        QTest::newRow("many paragraphs") << paragraph.repeated(40);
        // The first kilobyte ends inside a paragraph that runs on for kilobytes.
        QTest::newRow("one long paragraph") << QStringLiteral("<p>") + QStringLiteral("很长的一段文字，").repeated(400)
                + QStringLiteral("</p>") + paragraph;
        // A list whose end lies beyond the first kilobyte, then text.
        QTest::newRow("long list first") << QStringLiteral("<ul>")
                + QStringLiteral("<li>列表的一项 item &lt;x&gt;</li>").repeated(80) + QStringLiteral("</ul>")
                + paragraph;
        QTest::newRow("unclosed markup") << QStringLiteral("<div><p>没有结束的") + paragraph.repeated(20);
        QTest::newRow("code and entities")
            << QStringLiteral("<pre><code>a &lt; b &amp;&amp; c</code></pre>") + paragraph.repeated(15);
    }
    void sameResultsWithOneParse()
    {
        QFETCH(QString, body);
        const QString devtoStart = FindSupport::sentStart(WebSubmit_devto::Key, body);
        const QString telegraphStart = FindSupport::sentStart(WebSubmit_telegraph::Key, body);
        const QString markdown = HtmlToMarkdown::convert(body);
        const QJsonArray nodes = HtmlToTelegraph::convert(body);
        QVERIFY(!markdown.isNull());

        const HtmlTree::Reuse oneParse;
        QCOMPARE(FindSupport::sentStart(WebSubmit_devto::Key, body), devtoStart);
        QCOMPARE(HtmlToMarkdown::convert(body), markdown);
        QCOMPARE(FindSupport::sentStart(WebSubmit_telegraph::Key, body), telegraphStart);
        QCOMPARE(QJsonDocument(HtmlToTelegraph::convert(body)).toJson(), QJsonDocument(nodes).toJson());
    }

    void aBodyIsParsedOnceInTheScope()
    {
        const QString body = QStringLiteral("<p>第一篇。</p>");
        const QString other = QStringLiteral("<p>第二篇。</p>");
        QVERIFY(!HtmlTree::reusing());
        QVERIFY(HtmlTree::shared(body) != HtmlTree::shared(body)); // nothing is kept outside
        std::weak_ptr<const HtmlTree> kept;
        {
            const HtmlTree::Reuse oneParse;
            QVERIFY(HtmlTree::reusing());
            const std::shared_ptr<const HtmlTree> first = HtmlTree::shared(body);
            QCOMPARE(HtmlTree::shared(QString(body)), first); // an equal body, another string
            {
                const HtmlTree::Reuse nested;
                QCOMPARE(HtmlTree::shared(body), first);
            }
            QCOMPARE(HtmlTree::shared(body), first); // an inner scope's end keeps it
            const std::shared_ptr<const HtmlTree> second = HtmlTree::shared(other);
            QVERIFY(second != first);
            QCOMPARE(
                HtmlTree::text(HtmlTree::child(HtmlTree::child(second->root(), 0), 0)), QStringLiteral("第二篇。"));
            kept = second;
        }
        QVERIFY(!HtmlTree::reusing());
        QVERIFY(kept.expired()); // the last tree goes with the scope
    }
};

POSTLOOM_TEST(SharedParseTest)
#include "SharedParseTest.moc"
