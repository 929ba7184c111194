// What every Find shares: a Markdown body is compared with the HTML it was made from by what
// a reader sees of it (so a start the ledger kept from the HTML still finds the Markdown, and
// the Markdown of a body's start alone reads as the start of the whole), and a service's list is read
// page by page only as far as it can hold the post; a list that runs on past the page limit is no "not found".

#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::WebSubmit::FindPages;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::HtmlToMarkdown;
using Harbek::WebSubmit::ListedPage;
using Harbek::WebSubmit::ListedPost;

namespace {

const QDateTime Sending = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// `count` posts of other titles, the newest `newest` seconds after the sending mark, one a
// minute older than the one before.
QList<ListedPost> others(int count, qint64 newest)
{
    QList<ListedPost> posts;
    for (int i = 0; i < count; ++i)
        posts.append({ QStringLiteral("别的文章 %1").arg(i), QStringLiteral("<p>别的正文</p>"),
            QStringLiteral("https://blog.example/other-%1").arg(newest - i * 60), Sending.addSecs(newest - i * 60) });
    return posts;
}

FindQuery query()
{
    return { QStringLiteral("要找的文章"),
        FindSupport::textStart(FindSupport::Form::Html, QStringLiteral("<p>要找的正文</p>")), Sending, {} };
}

const ListedPost Wanted { QStringLiteral("要找的文章"), QStringLiteral("<p>要找的正文</p>"),
    QStringLiteral("https://blog.example/wanted"), Sending.addSecs(5) };

} // namespace

class FindPagesTest final : public QObject
{
    Q_OBJECT

private slots:
    void markdownBodyShowsWhatItsHtmlShows_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("link with a title and parentheses")
            << QStringLiteral("<p><a href=\"https://example.com/a(1)?q=2\" title=\"第 3 版\">链接文字</a>之后</p>");
        QTest::newRow("image first") << QStringLiteral(
            "<p><img src=\"https://img.example/7.png\" alt=\"图 7\" title=\"t 8\">图片之后的文字</p>");
        QTest::newRow("image inside a link") << QStringLiteral(
            "<p><a href=\"https://example.com/9\"><img src=\"https://img.example/9.png\" alt=\"9\"></a>正文</p>");
        QTest::newRow("ordered list from 3")
            << QStringLiteral("<ol start=\"3\"><li>第一项</li><li>第二项</li></ol><p>然后</p>");
        QTest::newRow("nested ordered lists") << QStringLiteral("<ol><li>外<ol><li>内 2 层</li></ol></li></ol>");
        QTest::newRow("ordered list in a quote")
            << QStringLiteral("<blockquote><ol><li>引用里的项</li></ol></blockquote>");
        QTest::newRow("fenced code with a language")
            << QStringLiteral("<pre><code class=\"language-cpp\">int x = 42;</code></pre><p>代码之后</p>");
        QTest::newRow("heading and quote")
            << QStringLiteral("<h2>标题 2</h2><blockquote><p>引用 &amp; 说明</p></blockquote>");
        QTest::newRow("a paragraph that starts with a number")
            << QStringLiteral("<p>2024. 年的总结</p><p>1) 不是列表</p>");
        QTest::newRow("emphasis beside CJK punctuation")
            << QStringLiteral("<p>「<strong>强调</strong>」和<em>斜体</em>。</p>");
        QTest::newRow("a table passes as HTML")
            << QStringLiteral("<table><tr><td>格 1</td><td>格 2</td></tr></table><p>表后</p>");
        QTest::newRow("inline runs between blocks")
            << QStringLiteral("<b>粗</b>体 1<i>斜</i>后<p>段 2</p>文 3<code>&lt;x&gt;</code><h3>题</h3>");
        QTest::newRow("a code span with angle brackets")
            << QStringLiteral("<p><code>std::vector&lt;int&gt;</code> 和 <code>a &lt;b&gt; c</code></p>");
        QTest::newRow("a code block with a tag in it")
            << QStringLiteral("<pre><code>&lt;div class=\"x\"&gt;块&lt;/div&gt;</code></pre>");
        QTest::newRow("angle brackets and entities in text")
            << QStringLiteral("<p>a &lt; b &amp;&amp; c &gt; d，Caf&eacute; &lt;i&gt;</p>");
    }
    void markdownBodyShowsWhatItsHtmlShows()
    {
        QFETCH(QString, html);
        const QString markdown = HtmlToMarkdown::convert(html);
        const QString start = FindSupport::textStart(FindSupport::Form::Markdown, markdown);
        QCOMPARE(start, FindSupport::textStart(FindSupport::Form::Html, html));
        // The Markdown of the body's first nodes alone starts as the Markdown of all of them.
        for (const int letters : { 1, 4, 9 }) {
            const QString leading
                = FindSupport::textStart(FindSupport::Form::Markdown, HtmlToMarkdown::convertLeading(html, letters));
            QVERIFY2(start.startsWith(leading), qPrintable(leading));
            QVERIFY(leading.size() >= std::min<qsizetype>(letters, start.size()));
        }
    }

    void searchReadsOnlyAsFarAsNeeded_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<int>("wantedOnPage"); // 0: not in the list
        QTest::addColumn<int>("olderFromPage"); // the page where posts older than the window begin; 0: none
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("pagesRead");
        QTest::newRow("found on the third page") << true << 3 << 0 << 5 << true << 3;
        QTest::newRow("older posts end the search") << true << 0 << 2 << 9 << false << 2;
        QTest::newRow("the list ends") << true << 0 << 0 << 4 << false << 4;
        // A list in no known order is read to its end, older posts or not.
        QTest::newRow("unordered: read to the end") << false << 0 << 1 << 3 << false << 3;
        QTest::newRow("unordered: found after older posts") << false << 3 << 1 << 3 << true << 3;
    }
    void searchReadsOnlyAsFarAsNeeded()
    {
        QFETCH(bool, newestFirst);
        QFETCH(int, wantedOnPage);
        QFETCH(int, olderFromPage);
        QFETCH(int, lastPage);
        QFETCH(bool, found);
        QFETCH(int, pagesRead);
        int read = 0;
        const std::optional<QString> url = FindPages::search(
            QStringLiteral("测试服务"), query(), FindSupport::Form::Html, newestFirst, [&](int page) {
                read = page;
                // Newer than the window (5 s after the mark and later), or older than it.
                const bool older = olderFromPage != 0 && page >= olderFromPage;
                ListedPage listed { others(3, older ? -FindSupport::ClockSlackSeconds - 3600 : 7200), page < lastPage };
                if (page == wantedOnPage)
                    listed.posts.insert(1, Wanted);
                return listed;
            });
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, Wanted.url);
        QCOMPARE(read, pagesRead);
    }

    // Page after page of posts newer than the mark, and still more: the post may be on a page
    // not read, so the search cannot say it is not there.
    void aListLongerThanTheLimitIsNoNotFound()
    {
        int read = 0;
        QVERIFY_THROWS_EXCEPTION(Harbek::WebSubmit::PostError,
            FindPages::search(QStringLiteral("测试服务"), query(), FindSupport::Form::Html, true, [&](int page) {
                read = page;
                return ListedPage { others(3, 36000 - page * 600), true };
            }));
        QCOMPARE(read, FindPages::MaxPages);
    }

    void aPageThatCannotBeReadPassesItsFailureOn()
    {
        QVERIFY_THROWS_EXCEPTION(Harbek::WebSubmit::PostError,
            FindPages::search(
                QStringLiteral("测试服务"), query(), FindSupport::Form::Html, true, [](int page) -> ListedPage {
                    if (page == 2)
                        throw Harbek::WebSubmit::PostError(QStringLiteral("连接被拒绝"));
                    return { others(3, 7200), true };
                }));
    }

    void isoTimesAreReadInUtc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime t(QDate(2026, 5, 4), QTime(1, 2, 3), Qt::UTC);
        QTest::newRow("Z") << QStringLiteral("2026-05-04T01:02:03Z") << t;
        QTest::newRow("milliseconds") << QStringLiteral("2026-05-04T01:02:03.000Z") << t;
        QTest::newRow("Japan") << QStringLiteral("2026-05-04T10:02:03+09:00") << t;
        QTest::newRow("west of UTC") << QStringLiteral("2026-05-03T18:02:03-07:00") << t;
        QTest::newRow("no date") << QStringLiteral("yesterday") << QDateTime();
    }
    void isoTimesAreReadInUtc()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(FindPages::isoTime(text), expected);
    }
};

POSTLOOM_TEST(FindPagesTest)
#include "FindPagesTest.moc"
