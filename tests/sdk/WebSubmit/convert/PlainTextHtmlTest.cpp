/*
 * Checks, row by row, how the contents of a text file become an HTML body. Known markup anywhere
 * in the text leaves it untouched; otherwise the text is escaped and split into paragraphs, at
 * blank lines if there are any between text and at each line if not.
 */
#include "sdk/WebSubmit/convert/PlainTextHtml.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::WebSubmit::PlainTextHtml;

// The body stored for a text document: markup kept as it stands, plain text made into
// paragraphs so that its lines survive as HTML.
class PlainTextHtmlTest final : public QObject
{
    Q_OBJECT

private slots:
    void bodyOf_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("body");
        QTest::newRow("paragraph markup kept") << "<p>一</p>\n\n<p>二</p>"
                                               << "<p>一</p>\n\n<p>二</p>";
        QTest::newRow("markup in upper case kept") << "第一行<BR>第二行"
                                                   << "第一行<BR>第二行";
        QTest::newRow("a heading is markup") << "<h3>标题</h3>正文"
                                             << "<h3>标题</h3>正文";
        QTest::newRow("a link is markup") << "见 <A HREF=\"https://a.example/\">这里</A>"
                                          << "见 <A HREF=\"https://a.example/\">这里</A>";
        QTest::newRow("blank-line blocks, breaks inside a block")
            << "第一段第一行\n第一段第二行\n\n第二段"
            << "<p>第一段第一行<br>第一段第二行</p>\n<p>第二段</p>";
        // A line of spaces or tabs counts as blank, and a run of blank lines makes one break, so
        // no empty paragraph appears.
        QTest::newRow("several blank lines and white space lines are one separator") << "一\r\n \r\n\t\r\n\r\n二"
                                                                                     << "<p>一</p>\n<p>二</p>";
        // The full-width spaces that indent each line are kept, and the final line end adds no
        // paragraph.
        QTest::newRow("no blank line: one paragraph per line")
            << "　　第一段。\r\n　　第二段。\r\n　　第三段。\r\n"
            << "<p>　　第一段。</p>\n<p>　　第二段。</p>\n<p>　　第三段。</p>";
        // Blank lines at the edges must not switch the text to block mode, which would give one
        // paragraph with a break between the two lines.
        QTest::newRow("blank lines only at the ends separate nothing") << "\n\n一\n二\n\n"
                                                                       << "<p>一</p>\n<p>二</p>";
        // Each CR ends a line, so two in a row form a blank line. That makes two blocks, the first
        // with a break inside.
        QTest::newRow("a lone CR breaks a line") << "一\r二\r\r三"
                                                 << "<p>一<br>二</p>\n<p>三</p>";
        // A script tag is not among the markup that is recognised, so it is shown as text instead
        // of being passed on.
        QTest::newRow("< and & escaped, not taken for markup") << "a < b && c > d\n<script>x</script>"
                                                               << "<p>a &lt; b &amp;&amp; c &gt; d</p>\n"
                                                                  "<p>&lt;script&gt;x&lt;/script&gt;</p>";
        // An entity does not make the text markup, so its ampersand is escaped again and the
        // reader sees the characters that were typed.
        QTest::newRow("an entity is text") << "&amp; 与 &lt;"
                                           << "<p>&amp;amp; 与 &amp;lt;</p>";
        QTest::newRow("<a without a space is not a link") << "<abbr>x</abbr>"
                                                          << "<p>&lt;abbr&gt;x&lt;/abbr&gt;</p>";
        QTest::newRow("white space only is empty") << " \r\n\t\n"
                                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void bodyOf()
    {
        QFETCH(QString, file);
        QFETCH(QString, body);
        QCOMPARE(PlainTextHtml::bodyOf(file), body);
    }
};

POSTLOOM_TEST(PlainTextHtmlTest)
#include "PlainTextHtmlTest.moc"
