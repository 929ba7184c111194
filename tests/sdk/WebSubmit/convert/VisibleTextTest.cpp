#include "sdk/WebSubmit/convert/VisibleText.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QTest>

using Harbek::WebSubmit::VisibleText;

namespace {

// The text without its white space: how blocks and lines are separated is no part of it.
QString squeezed(const QString &text)
{
    QString out = text;
    out.removeIf([](QChar c) { return c.isSpace(); });
    return out;
}

} // namespace

// What a reader sees of a body, read by a parser of its form: markup is never text and text
// that looks like markup (a `<…>` in code, an escaped `<` in HTML) always is.
class VisibleTextTest final : public QObject
{
    Q_OBJECT

private slots:
    void ofHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("entities decoded, named ones too") << "<p>Caf&eacute; &amp; &lt;b&gt; &#x4E2D;&#25991;</p>"
                                                          << "Café&<b>中文";
        QTest::newRow("attributes are no text")
            << "<p><a href=\"https://x.example/42\" title=\"t 1\">链接</a><img src=\"y.png\" alt=\"图 2\">后</p>"
            << "链接后";
        QTest::newRow("an attribute holding >") << "<p title=\"a>b\">文字</p>"
                                                << "文字";
        QTest::newRow("comments are no text") << "<!-- 注释 <b>x</b> --><p>正文</p>"
                                              << "正文";
        QTest::newRow("scripts, styles and embeds are no text")
            << "<style>p{color:red}</style><script>var a = 1;</script><p>正文</p><iframe>备用</iframe>"
               "<noscript>无脚本</noscript>"
            << "正文";
        QTest::newRow("code keeps its angle brackets") << "<pre><code>&lt;div&gt;块&lt;/div&gt;</code></pre>"
                                                       << "<div>块</div>";
    }
    void ofHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(squeezed(VisibleText::ofHtml(html)), text);
    }

    void ofMarkdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("text");
        QTest::newRow("a code span is text") << "`std::vector<int>` 和 `<b>`"
                                             << "std::vector<int>和<b>";
        QTest::newRow("a fenced block is text, its info string is not") << "```html\n<div class=\"x\">块</div>\n```"
                                                                        << "<divclass=\"x\">块</div>";
        QTest::newRow("inline HTML is markup") << "<strong>强</strong>调"
                                               << "强调";
        QTest::newRow("an HTML block is markup around its text") << "<table><tr><td>格 1</td></tr></table>\n\n后"
                                                                 << "格1后";
        QTest::newRow("link targets and images are no text")
            << "[文字](https://a.example/1 \"标题\") ![图](b.png \"t\")后"
            << "文字后";
        QTest::newRow("escapes and entities undone") << "\\*不是强调\\* &amp; &lt;i> &eacute;"
                                                     << "*不是强调*&<i>é";
        QTest::newRow("list numbers and heading marks are no text") << "## 第 3 章\n\n3. 第三项\n4. 第四项"
                                                                    << "第3章第三项第四项";
    }
    void ofMarkdown()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, text);
        QCOMPARE(squeezed(VisibleText::ofMarkdown(markdown)), text);
    }

    // A body read from its first nodes alone: a start of it is parsed, and its last node is
    // left out (the parser may not be done with it), so the text is the start of the whole
    // body's text wherever the start ends: in an entity, a tag, a comment, a script, a table
    // whose stray text the parser moves before it, or a node that holds the whole body.
    void leadingStartsAsTheWholeBody_data()
    {
        QTest::addColumn<QString>("before"); // what the first start of the body ends with
        QTest::addColumn<QString>("after");
        QTest::newRow("an entity") << "<p>前</p><p>Caf&eac"
                                   << "ute; 后</p><p>尾</p>";
        QTest::newRow("a tag") << "<p>前</p><p><a href=\"https://a.exa"
                               << "mple/x\">链接</a></p>";
        QTest::newRow("a comment") << "<p>前</p><!-- 注"
                                   << "释 --><p>后</p>";
        QTest::newRow("a script") << "<p>前</p><script>var a"
                                  << " = 1;</script><p>后</p>";
        QTest::newRow("a table with stray text") << "<p>前</p><table><tr><td>格</td></tr>游离"
                                                 << "的字<tr><td>二</td></tr></table><p>尾</p>";
        QString wrapped = QStringLiteral("<div>");
        for (int i = 0; wrapped.size() < 20000; ++i)
            wrapped += QStringLiteral("<p>第 %1 段 &amp; 文字</p>").arg(i);
        QTest::newRow("one node holds the whole body") << wrapped << "</div><p>尾</p>";
    }
    void leadingStartsAsTheWholeBody()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto lettersOf = [](const QString &text) {
            qsizetype n = 0;
            for (const QChar c : text)
                n += c.isLetterOrNumber() ? 1 : 0;
            return n;
        };
        // Paragraphs up to where `before` must begin for the first start (1,024 characters)
        // to end with it.
        QString filler;
        for (int i = 0; filler.size() < 1024 - before.size() - 12; ++i)
            filler += QStringLiteral("<p>段落%1</p>").arg(i);
        filler += QString(std::max<qsizetype>(0, 1024 - before.size() - filler.size()), QLatin1Char(' '));
        const QString html = filler + before + after;
        const QString whole = VisibleText::ofHtml(html);
        const qsizetype fillerLetters = lettersOf(VisibleText::ofHtml(filler));
        for (const qsizetype letters : { fillerLetters + 1, fillerLetters + 3, qsizetype(100000) }) {
            const VisibleText::Leading leading = VisibleText::leadingOfHtml(html, int(letters));
            QVERIFY2(whole.startsWith(leading.text), qPrintable(leading.text.right(40)));
            QVERIFY(lettersOf(leading.text) >= std::min(letters, lettersOf(whole)));
        }
    }

    void ofTelegraphNodes()
    {
        auto element = [](const char *tag, const QJsonArray &children, const QJsonObject &attrs = {}) {
            QJsonObject node { { QStringLiteral("tag"), QString::fromLatin1(tag) } };
            if (!attrs.isEmpty())
                node.insert(QStringLiteral("attrs"), attrs);
            if (!children.isEmpty())
                node.insert(QStringLiteral("children"), children);
            return node;
        };
        const QJsonArray nodes { QStringLiteral("前"),
            element("p", { QStringLiteral("段"), element("code", { QStringLiteral("<x>") }) }),
            element("figure",
                { element("img", {}, { { QStringLiteral("src"), QStringLiteral("https://a.example/1.png") } }),
                    element("figcaption", { QStringLiteral("说明") }) }),
            element("hr", {}), QStringLiteral("尾") };
        QCOMPARE(VisibleText::ofTelegraphNodes(nodes), QStringLiteral("前段<x>说明尾"));
    }
};

POSTLOOM_TEST(VisibleTextTest)
#include "VisibleTextTest.moc"
