#include "sdk/WebSubmit/convert/HtmlRules.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/convert/HtmlTree.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace Harbek::WebSubmit;

class HtmlRulesTest final : public QObject
{
    Q_OBJECT

private slots:
    void escaping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("markup") << QStringLiteral("a<b>&c") << QStringLiteral("a&lt;b&gt;&amp;c")
                                << QStringLiteral("a&lt;b&gt;&amp;c");
        QTest::newRow("quotes stay in text, not in attributes") << QStringLiteral(
            "\"x\" 'y'") << QStringLiteral("\"x\" 'y'") << QStringLiteral("&quot;x&quot; &#39;y&#39;");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QStringLiteral("a&nbsp;b")
                                        << QStringLiteral("a&nbsp;b");
        QTest::newRow("an entity is escaped, not kept")
            << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;") << QStringLiteral("&amp;amp;");
        QTest::newRow("Chinese and emoji pass")
            << QStringLiteral("中文😀") << QStringLiteral("中文😀") << QStringLiteral("中文😀");
    }
    void escaping()
    {
        QFETCH(QString, input);
        QFETCH(QString, text);
        QFETCH(QString, attribute);
        QCOMPARE(HtmlRules::escapeText(input), text);
        QCOMPARE(HtmlRules::escapeAttribute(input), attribute);
    }

    // The tree's writer uses the same rule: a single quote inside an attribute comes out
    // escaped, as the link fragments have always written it.
    void treeWriterSharesTheRule()
    {
        HtmlTree tree(QStringLiteral("<p title=\"it's\">a\u00A0b</p>"));
        QVERIFY(tree.root());
        QCOMPARE(
            HtmlTree::serialize(HtmlTree::child(tree.root(), 0)), QStringLiteral("<p title=\"it&#39;s\">a&nbsp;b</p>"));
    }

    // Column definitions are dropped by both converters now: a table passed through to a
    // Markdown service keeps its rows and cells, not its <colgroup>.
    void markdownTablesLoseColumnDefinitions()
    {
        const QString md = HtmlToMarkdown::convert(
            QStringLiteral("<table><colgroup><col span=\"2\"></colgroup><tr><td>a</td><td>b</td></tr></table>"));
        QVERIFY2(!md.contains(QStringLiteral("<col"), Qt::CaseInsensitive), qPrintable(md));
        QVERIFY2(md.contains(QStringLiteral("<td>a</td><td>b</td>")), qPrintable(md));
    }
};

POSTLOOM_TEST(HtmlRulesTest)
#include "HtmlRulesTest.moc"
