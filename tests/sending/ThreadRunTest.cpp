// One post: the rewriting steps as the send settings ask, the call of the posting routine,
// its four log lines and the record of a successful post.

#include "SendingFakes.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sending/LinkFragment.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Builds an account in memory with the fixed id 1 and password "secret"; nothing is stored, since
// ThreadRun::Send receives the account directly.
WebUserParam account(const QString &login, const QString &webType)
{
    return { QStringLiteral("1"), login, QStringLiteral("secret"), webType };
}

WebDataParam article(const QString &title, const QString &body)
{
    return { QStringLiteral("7"), title, body, QString() };
}

DataTable keywords(int count)
{
    DataTable table(
        { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") });
    for (int i = 1; i <= count; ++i)
        table.addRow({ QString::number(i), QStringLiteral("关键词%1").arg(i),
            QStringLiteral("https://k%1.example/").arg(i), QString() });
    return table;
}

// Gives each title and address pair an id counted from 1. An empty list produces a table that has
// the columns and no rows.
DataTable earlierPosts(const QList<std::pair<QString, QString>> &rows)
{
    DataTable table({ QStringLiteral("urlid"), QStringLiteral("title"), QStringLiteral("url"),
        QStringLiteral("webtype"), QStringLiteral("retime") });
    int id = 1;
    for (const auto &[title, url] : rows)
        table.addRow({ QString::number(id++), title, url, QStringLiteral("fake_ok"), QString() });
    return table;
}

// Returns link targets in document order as they are written, with entities left undecoded. Only
// anchors whose first attribute is a double-quoted href match.
QStringList hrefs(const QString &html)
{
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\""));
    QStringList out;
    for (const QRegularExpressionMatch &m : link.globalMatch(html))
        out << m.captured(1);
    return out;
}

// The dictionary is shared and const, so several ContentHelper objects can use one table, as
// synonymsBeforeShuffle() does.
std::shared_ptr<const SynonymDictionary> synonyms(const QString &text)
{
    return std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(text));
}

// Three paragraphs with Chinese and Latin sentence ends and line breaks between them. It contains
// no link of its own, so any link found in a posted body was inserted by the send.
const QString Body = QStringLiteral("<p>第一句。第二句！</p>\n<p>Third one. Fourth.</p>\n<p>最后。</p>");

} // namespace

// Each test calls ThreadRun::Send directly, with its tables built in memory, and judges it from
// outside: by the body the fake routine received, the log labels, and the stored url records.
class ThreadRunTest final : public QObject
{
    Q_OBJECT

    std::optional<TempDataFolder> m_folder;
    std::optional<FakeSites> m_sites;
    std::optional<LogCapture> m_log;

private slots:
    // Qt Test runs this before every test function and every data row. The fresh FakeSites starts
    // with no calls, so calls().front() is the current row's first post and the count begins at
    // zero.
    void init()
    {
        m_folder.emplace();
        m_sites.emplace();
        m_log.emplace();
    }
    void cleanup()
    {
        // Tear down in the reverse order of init(), so the log capture and the fake routines are
        // gone before the data folder is.
        m_log.reset();
        m_sites.reset();
        m_folder.reset();
    }

    // Synonyms, keywords and an earlier post are all supplied, and the body contains "happy",
    // which has a synonym. An unchanged body therefore shows that the settings hold the steps
    // back, not a lack of material.
    void allOptionsOffPassesBodyUnchanged()
    {
        // The attribute, comment, pre block and closing CRLF would reveal a body that had been
        // parsed and written out again, even with no word changed.
        const QString body = QStringLiteral("<p class=\"x\">happy 美丽.</p>\n<!-- c --><pre>code</pre>\r\n");
        ContentHelper content(1);
        content.setSynonyms(synonyms(QStringLiteral("happy,glad")));
        WebDataParam data = article(QStringLiteral("标题"), body);
        QVERIFY(ThreadRun::Send(account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, keywords(2),
            earlierPosts({ { QStringLiteral("旧文"), QStringLiteral("https://old.example/") } }), content));
        QCOMPARE(m_sites->calls().size(), size_t(1));
        QCOMPARE(m_sites->calls().front().body, body);
        // Send leaves the final body in the caller's article, so that copy has to be unchanged
        // too.
        QCOMPARE(data.DataContent, body);
    }

    // Finds the expected body by running the two steps by hand with seed 11, then checks that
    // Send, given a helper with the same seed, posts exactly that.
    void synonymsBeforeShuffle()
    {
        GlobalConfig::config.setB1(true);
        GlobalConfig::config.setB2(true);
        const QString body = QStringLiteral("<p>happy one</p><p>happy two</p><p>happy three</p><p>happy four</p>");
        const auto table = synonyms(QStringLiteral("happy,glad,cheerful,merry"));
        ContentHelper replaceFirst(11);
        replaceFirst.setSynonyms(table);
        const QString expected = replaceFirst.RandomParagraph(replaceFirst.ReplaceWord(body));
        ContentHelper shuffleFirst(11);
        shuffleFirst.setSynonyms(table);
        // If both orders gave the same text for this seed, the final comparison could not notice
        // that the steps had been swapped.
        QVERIFY(shuffleFirst.ReplaceWord(shuffleFirst.RandomParagraph(body)) != expected); // the seed tells them apart

        // A new helper is needed because replaceFirst has already used its random draws; the
        // results only match when both start from the seed.
        ContentHelper content(11);
        content.setSynonyms(table);
        WebDataParam data = article(QStringLiteral("标题"), body);
        QVERIFY(ThreadRun::Send(
            account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, keywords(0), earlierPosts({}), content));
        QCOMPARE(m_sites->calls().front().body, expected);
    }

    // `count` is the number of links asked for and `links` the number expected. The two differ
    // when there is nothing to draw from, when the count is negative, or when the address column
    // is missing.
    void keywordLinks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("urlColumn");
        QTest::addColumn<int>("links");
        QTest::newRow("no keywords") << 0 << 3 << true << 0;
        QTest::newRow("count zero") << 2 << 0 << true << 0;
        QTest::newRow("negative count") << 2 << -1 << true << 0;
        QTest::newRow("one keyword drawn three times") << 1 << 3 << true << 3;
        // Five links from two keywords: drawing is with repetition, so the keyword count does not
        // cap the number of links.
        QTest::newRow("more links than keywords") << 2 << 5 << true << 5;
        QTest::newRow("column missing") << 2 << 3 << false << 0;
    }
    void keywordLinks()
    {
        QFETCH(int, rows);
        QFETCH(int, count);
        QFETCH(bool, urlColumn);
        QFETCH(int, links);
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(count);
        DataTable table = keywords(rows);
        if (!urlColumn) {
            // Replaces the table with one whose address column is called "link". The row expects
            // no links but a post that still succeeds.
            table = DataTable({ QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("link") });
            table.addRow({ QStringLiteral("1"), QStringLiteral("词"), QStringLiteral("https://k1.example/") });
        }
        ContentHelper content(5);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        QVERIFY(ThreadRun::Send(
            account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, table, earlierPosts({}), content));
        const QStringList targets = hrefs(m_sites->calls().front().body);
        QCOMPARE(targets.size(), links);
        // Which keyword is drawn is left open, so with two rows either address will do; with one
        // row only k1 is possible.
        for (const QString &target : targets)
            QVERIFY(target == QLatin1String("https://k1.example/")
                || (rows > 1 && target == QLatin1String("https://k2.example/")));
        // The exact list also rules out an extra log line when the keywords are absent or the
        // column is missing.
        QCOMPARE(m_log->labels(), QStringList({ SendLabel::PostStart, SendLabel::PostSuccess }));
    }

    void linkFragment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("plain") << "https://a.example/x"
                               << "关键词"
                               << "<a href=\"https://a.example/x\">关键词</a>";
        // Traced through: each double quote becomes &quot;, the ampersand &amp; and each single
        // quote &#39;, while the rest of the address stays as it is.
        QTest::newRow("quote and ampersand in the address")
            << "https://a.example/?q=\"1\"&r='2'"
            << "k"
            << "<a href=\"https://a.example/?q=&quot;1&quot;&amp;r=&#39;2&#39;\">k</a>";
        QTest::newRow("markup in the text") << "https://a.example/"
                                            << "A < B & <b>C</b>"
                                            << "<a href=\"https://a.example/\">A &lt; B &amp; &lt;b&gt;C&lt;/b&gt;</a>";
        // U+00A0 is expected as the entity &nbsp; and not as the raw character.
        QTest::newRow("no-break space in the text") << "https://a.example/"
                                                    << "A\u00A0B"
                                                    << "<a href=\"https://a.example/\">A&nbsp;B</a>";
        // Once its quotes are &quot;, the onclick text stays part of the href value and cannot
        // become an attribute of its own.
        QTest::newRow("attribute break-out") << "x\" onclick=\"evil()"
                                             << "t"
                                             << "<a href=\"x&quot; onclick=&quot;evil()\">t</a>";
    }
    void linkFragment()
    {
        QFETCH(QString, url);
        QFETCH(QString, text);
        QFETCH(QString, fragment);
        // Both builders are held to the same expected markup, so a change to the escaping of one
        // has to be made in the other as well.
        QCOMPARE(LinkFragment::keyword(url, text), fragment);
        QCOMPARE(LinkFragment::earlierPost(url, text), fragment);
    }

    void earlierPostLinksEscaped()
    {
        GlobalConfig::config.setB4(true);
        GlobalConfig::config.setB4_1(2);
        // Two links are asked for and only one earlier post exists, so the same fragment must
        // appear twice.
        const QString title = QStringLiteral("A < B & \"C\"");
        const QString url = QStringLiteral("https://x.example/?q=\"1\"&r=2");
        // Uses the builder for the expected markup; linkFragment() is where its escaping is
        // checked against literal text.
        const QString fragment = LinkFragment::earlierPost(url, title);
        ContentHelper content(3);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        QVERIFY(ThreadRun::Send(account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, keywords(0),
            earlierPosts({ { title, url } }), content));
        QString posted = m_sites->calls().front().body;
        QCOMPARE(posted.count(fragment), 2);
        // A link may be inserted with a space before it. Remove that form first: removing the bare
        // fragment first would leave the space behind, and the comparison with Body would fail.
        posted.remove(QLatin1Char(' ') + fragment);
        posted.remove(fragment);
        // With the links taken out, the original must remain character for character, so inserting
        // them may neither drop nor alter text.
        QCOMPARE(posted, Body);
    }

    // Asks for two keyword links and one earlier-post link, three in all, and checks that each
    // lies wholly between the head and the tail.
    void headAndTailEncloseLinks()
    {
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(2);
        GlobalConfig::config.setB4(true);
        GlobalConfig::config.setB4_1(1);
        const QString head = QStringLiteral("<p>开头</p>\n");
        const QString tail = QStringLiteral("\n<p>结尾</p>");
        GlobalConfig::config.setBlogHeadStr(head);
        GlobalConfig::config.setBlogEndStr(tail);
        ContentHelper content(9);
        // No safe place inside: the links go to the body's end, which must still come before the tail.
        WebDataParam data = article(QStringLiteral("标题"), QStringLiteral("<h1>只有标题</h1>"));
        QVERIFY(ThreadRun::Send(account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, keywords(1),
            earlierPosts({ { QStringLiteral("旧文"), QStringLiteral("https://old.example/") } }), content));
        const QString posted = m_sites->calls().front().body;
        QVERIFY(posted.startsWith(head));
        QVERIFY(posted.endsWith(tail));
        QCOMPARE(posted.count(QStringLiteral("<a href")), 3);
        // Visits every link: each search restarts one character after the last hit, and indexOf
        // gives -1 when none is left.
        for (qsizetype at = posted.indexOf(QStringLiteral("<a href")); at >= 0;
             at = posted.indexOf(QStringLiteral("<a href"), at + 1)) {
            QVERIFY(at >= head.size());
            // The 4 is the length of "</a>", so the sum is the position just after the link, which
            // may at most reach the first character of the tail.
            QVERIFY(posted.indexOf(QStringLiteral("</a>"), at) + 4 <= posted.size() - tail.size());
        }
        // The caller's article must end up with the same text that was posted, including head,
        // links and tail.
        QCOMPARE(data.DataContent, posted);
    }

    // `lineEnd` is the expected end of the second log line and, for the success row, also the
    // recorded url. Empty, it makes outcome() look for the routine's class name instead.
    void outcome_data()
    {
        QTest::addColumn<QString>("webType");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("outcomeLabel");
        QTest::addColumn<QString>("lineEnd");
        // The number is 1 because init() installs a new FakeSites for each row, and this is its
        // first call.
        QTest::newRow("success") << "fake_ok" << true << SendLabel::PostSuccess << "https://fake.example/张三/1";
        QTest::newRow("failure") << "fake_fail" << false << SendLabel::PostFailure << FakeSites::FailureText;
        QTest::newRow("exception") << "fake_throw" << false << SendLabel::PostException << FakeSites::ExceptionText;
        QTest::newRow("unknown site type") << "no_such_site" << false << SendLabel::PostException << "";
    }
    void outcome()
    {
        QFETCH(QString, webType);
        QFETCH(bool, published);
        QFETCH(QString, outcomeLabel);
        QFETCH(QString, lineEnd);
        const QString login = QStringLiteral("张三");
        const QString title = QStringLiteral("春天的故事");
        ContentHelper content(1);
        WebDataParam data = article(title, Body);
        // A routine that throws and a site type with no routine both come back as false, not as an
        // exception to the caller.
        QCOMPARE(ThreadRun::Send(account(login, webType), data, keywords(0), earlierPosts({}), content), published);

        const std::vector<LogCapture::Line> lines = m_log->lines();
        QCOMPARE(m_log->labels(), QStringList({ SendLabel::PostStart, outcomeLabel }));
        QVERIFY(lines[0].line.startsWith(login));
        QVERIFY(lines[0].line.endsWith(title));
        QVERIFY(lines[1].line.startsWith(login));
        // Being greater than the login's length means that something separates the two: 张三 takes
        // positions 0 and 1, so the title may start at 3 at the earliest.
        QVERIFY(lines[1].line.indexOf(title) > login.size());
        if (lineEnd.isEmpty())
            QVERIFY(lines[1].line.contains(Harbek::WebSubmit::Routines::className(webType)));
        else
            QVERIFY(lines[1].line.endsWith(lineEnd));

        const DataTable records = SqlHelper::getUrls(QString());
        // Only a confirmed post leaves a record; the failure and both exception rows must leave
        // the table empty.
        QCOMPARE(records.size(), published ? 1 : 0);
        if (published) {
            QCOMPARE(records.Rows[0].value(QStringLiteral("title")), title);
            QCOMPARE(records.Rows[0].value(QStringLiteral("url")), lineEnd);
            QCOMPARE(records.Rows[0].value(QStringLiteral("webtype")), webType);
        }
    }

    // Covers a stop that comes before the routine is called and one that comes while it runs and
    // then fails. In both cases the post counts as abandoned, not as failed.
    void abandonedWhenStopped_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<QString>("webType");
        QTest::newRow("stopped before the call") << true << "fake_ok";
        QTest::newRow("stopped while the routine ran, then it failed") << false << "fake_fail";
    }
    void abandonedWhenStopped()
    {
        QFETCH(bool, stopFirst);
        QFETCH(QString, webType);
        std::stop_source stop;
        if (stopFirst)
            stop.request_stop();
        // Also set in the stopFirst row, where it has no effect: the call count of 0 below shows
        // that the routine was not reached.
        m_sites->onCall = [&stop](const FakeSites::Call &, size_t) { stop.request_stop(); };
        ContentHelper content(1);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        {
            // Send has no stop parameter, so the token reaches it through this scope. The braces
            // end the scope before the checks below.
            const Cancellation::Scope scope(stop.get_token());
            QVERIFY_THROWS_EXCEPTION(Cancelled,
                ThreadRun::Send(
                    account(QStringLiteral("张三"), webType), data, keywords(0), earlierPosts({}), content));
        }
        QCOMPARE(m_sites->calls().size(), stopFirst ? size_t(0) : size_t(1));
        // No outcome line may follow the start line: Cancelled replaces the failure that fake_fail
        // would otherwise have logged.
        QCOMPARE(m_log->labels(), QStringList({ SendLabel::PostStart }));
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }

    // The service confirmed the post while the stop came: it is live, so it is kept.
    void publishedWhileStoppingIsRecorded()
    {
        std::stop_source stop;
        // Requests the stop from inside the routine, as the second row above does, but fake_ok
        // then returns true. The lambda refers to the local `stop`, so it must not be called after
        // this function ends.
        m_sites->onCall = [&stop](const FakeSites::Call &, size_t) { stop.request_stop(); };
        ContentHelper content(1);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        const Cancellation::Scope scope(stop.get_token());
        // A confirmed result outranks the pending stop: Send returns true instead of raising
        // Cancelled, and both the success line and the record are written.
        QVERIFY(ThreadRun::Send(
            account(QStringLiteral("张三"), QStringLiteral("fake_ok")), data, keywords(0), earlierPosts({}), content));
        QCOMPARE(m_log->labels(), QStringList({ SendLabel::PostStart, SendLabel::PostSuccess }));
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 1);
    }
};

POSTLOOM_TEST(ThreadRunTest)
#include "ThreadRunTest.moc"
