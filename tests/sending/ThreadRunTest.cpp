// One post: the rewriting steps as the send settings ask (ThreadRun::Rewrite, the step the
// job runs before each post), and one post through the send job (a job of one pair): the call
// of the service, its log lines and the record of a successful post.

#include "SendingFakes.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sending/LinkFragment.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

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

// The post of a one-pair job, and the job's log lines about the post (its start and its
// outcome; the job's own lines, such as its start and end, aside).
struct OnePost
{
    SendJobResult result;
    Ledger::Post post;
    std::vector<LogCapture::Line> lines;
};

// Sends `data` as `login` of `webType` through a job of that one pair, stopped by `stop`.
OnePost sendOne(const QString &folder, const QString &login, const QString &webType, const WebDataParam &data,
    std::stop_token stop = {})
{
    const WebUserParam user = storedAccounts({ { QString(), login, QStringLiteral("secret"), webType } }).first();
    LogCapture log;
    SendJobRequest request;
    request.users = { user };
    request.articles = { data };
    request.seed = 1;
    request.dataFolder = folder;
    OnePost one;
    SendJobController jobs; // what the job reports to, and pauses on
    one.result = SendJob::run(stop, request, jobs);
    const QList<Ledger::Post> posts = Ledger::posts(one.result.jobId);
    if (!posts.isEmpty())
        one.post = posts.first();
    for (const LogCapture::Line &line : log.lines())
        if (QStringList({ SendLabel::PostStart, SendLabel::PostSuccess, SendLabel::PostFailure,
                            SendLabel::PostException, SendLabel::PostUnknown })
                .contains(line.label))
            one.lines.push_back(line);
    return one;
}

QStringList labelsOf(const std::vector<LogCapture::Line> &lines)
{
    QStringList labels;
    for (const LogCapture::Line &line : lines)
        labels << line.label;
    return labels;
}

} // namespace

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

    void allOptionsOffPassesBodyUnchanged()
    {
        const QString body = QStringLiteral("<p class=\"x\">happy 美丽.</p>\n<!-- c --><pre>code</pre>\r\n");
        ContentHelper content(1);
        content.setSynonyms(synonyms(QStringLiteral("happy,glad")));
        WebDataParam data = article(QStringLiteral("标题"), body);
        ThreadRun::Rewrite(data, keywords(2),
            earlierPosts({ { QStringLiteral("旧文"), QStringLiteral("https://old.example/") } }), content);
        QCOMPARE(data.DataContent, body);
    }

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
        QVERIFY(shuffleFirst.ReplaceWord(shuffleFirst.RandomParagraph(body)) != expected); // the seed tells them apart

        ContentHelper content(11);
        content.setSynonyms(table);
        WebDataParam data = article(QStringLiteral("标题"), body);
        ThreadRun::Rewrite(data, keywords(0), earlierPosts({}), content);
        QCOMPARE(data.DataContent, expected);
    }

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
            table = DataTable({ QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("link") });
            table.addRow({ QStringLiteral("1"), QStringLiteral("词"), QStringLiteral("https://k1.example/") });
        }
        ContentHelper content(5);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        ThreadRun::Rewrite(data, table, earlierPosts({}), content);
        const QStringList targets = hrefs(data.DataContent);
        QCOMPARE(targets.size(), links);
        for (const QString &target : targets)
            QVERIFY(target == QLatin1String("https://k1.example/")
                || (rows > 1 && target == QLatin1String("https://k2.example/")));
        QVERIFY(m_log->lines().empty()); // the rewriting itself says nothing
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
        const QString title = QStringLiteral("A < B & \"C\"");
        const QString url = QStringLiteral("https://x.example/?q=\"1\"&r=2");
        const QString fragment = LinkFragment::earlierPost(url, title);
        ContentHelper content(3);
        WebDataParam data = article(QStringLiteral("标题"), Body);
        ThreadRun::Rewrite(data, keywords(0), earlierPosts({ { title, url } }), content);
        QString posted = data.DataContent;
        QCOMPARE(posted.count(fragment), 2);
        posted.remove(QLatin1Char(' ') + fragment);
        posted.remove(fragment);
        QCOMPARE(posted, Body);
    }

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
        ThreadRun::Rewrite(data, keywords(1),
            earlierPosts({ { QStringLiteral("旧文"), QStringLiteral("https://old.example/") } }), content);
        const QString posted = data.DataContent;
        QVERIFY(posted.startsWith(head));
        QVERIFY(posted.endsWith(tail));
        QCOMPARE(posted.count(QStringLiteral("<a href")), 3);
        for (qsizetype at = posted.indexOf(QStringLiteral("<a href")); at >= 0;
             at = posted.indexOf(QStringLiteral("<a href"), at + 1)) {
            QVERIFY(at >= head.size());
            QVERIFY(posted.indexOf(QStringLiteral("</a>"), at) + 4 <= posted.size() - tail.size());
        }
    }

    // What the job posts is what the rewriting made of the article, as the settings ask.
    void theJobPostsTheRewrittenArticle()
    {
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(2);
        GlobalConfig::config.setBlogHeadStr(QStringLiteral("<p>开头</p>"));
        Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword,
            { QStringLiteral("关键词"), QStringLiteral("https://k.example/"), QVariant() });
        const OnePost one = sendOne(
            m_folder->path(), QStringLiteral("张三"), QStringLiteral("fake_ok"), article(QStringLiteral("标题"), Body));
        GlobalConfig::config.setB3(false);
        GlobalConfig::config.setBlogHeadStr(QString());
        QCOMPARE(m_sites->calls().size(), size_t(1));
        const QString posted = m_sites->calls().front().body;
        QVERIFY(posted.startsWith(QStringLiteral("<p>开头</p>")));
        QCOMPARE(
            hrefs(posted), QStringList({ QStringLiteral("https://k.example/"), QStringLiteral("https://k.example/") }));
        QCOMPARE(one.post.state, Ledger::State::Sent);
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("webType");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("outcomeLabel");
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<QString>("state");
        QTest::newRow("success") << "fake_ok" << true << SendLabel::PostSuccess << "https://fake.example/张三/1"
                                 << Ledger::State::Sent;
        QTest::newRow("failure") << "fake_fail" << false << SendLabel::PostFailure << FakeSites::FailureText
                                 << Ledger::State::Failed;
        QTest::newRow("exception") << "fake_throw" << false << SendLabel::PostException << FakeSites::ExceptionText
                                   << Ledger::State::Failed;
        QTest::newRow("unknown site type")
            << "no_such_site" << false << SendLabel::PostException << "" << Ledger::State::Failed;
    }
    void outcome()
    {
        QFETCH(QString, webType);
        QFETCH(bool, published);
        QFETCH(QString, outcomeLabel);
        QFETCH(QString, lineEnd);
        QFETCH(QString, state);
        const QString login = QStringLiteral("张三");
        const QString title = QStringLiteral("春天的故事");
        const OnePost one = sendOne(m_folder->path(), login, webType, article(title, Body));
        QCOMPARE(one.result.sent, published ? 1 : 0);
        QCOMPARE(one.post.state, state);

        const std::vector<LogCapture::Line> &lines = one.lines;
        QCOMPARE(labelsOf(lines), QStringList({ SendLabel::PostStart, outcomeLabel }));
        QVERIFY(lines[0].line.startsWith(login));
        QVERIFY(lines[0].line.endsWith(title));
        QVERIFY(lines[1].line.startsWith(login));
        QVERIFY(lines[1].line.indexOf(title) > login.size());
        if (lineEnd.isEmpty())
            QVERIFY2(lines[1].line.contains(webType), qPrintable(lines[1].line)); // names what is missing
        else
            QVERIFY(lines[1].line.endsWith(lineEnd));

        const DataTable records = SqlHelper::getUrls(QString());
        QCOMPARE(records.size(), published ? 1 : 0);
        if (published) {
            QCOMPARE(records.Rows[0].value(QStringLiteral("title")), title);
            QCOMPARE(records.Rows[0].value(QStringLiteral("url")), lineEnd);
            QCOMPARE(records.Rows[0].value(QStringLiteral("webtype")), webType);
            QCOMPARE(one.post.url, lineEnd);
        }
    }

    // A stop while the service works abandons the post: no outcome line, nothing recorded,
    // and it is still to do (a later resume sends it), whether the service then refused it or
    // gave up its exchange.
    void abandonedWhenStopped_data()
    {
        QTest::addColumn<QString>("webType");
        QTest::newRow("stopped while the routine ran, then it failed") << "fake_fail";
        QTest::newRow("stopped while the routine ran, then it gave up") << "fake_block";
    }
    void abandonedWhenStopped()
    {
        QFETCH(QString, webType);
        std::stop_source stop;
        m_sites->onCall = [&stop](const FakeSites::Call &, size_t) { stop.request_stop(); };
        const OnePost one = sendOne(
            m_folder->path(), QStringLiteral("张三"), webType, article(QStringLiteral("标题"), Body), stop.get_token());
        QCOMPARE(m_sites->calls().size(), size_t(1));
        QVERIFY(one.result.stopped);
        QCOMPARE(labelsOf(one.lines), QStringList({ SendLabel::PostStart }));
        QCOMPARE(one.post.state, Ledger::State::Planned);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
    }

    // The service confirmed the post while the stop came: it is live, so it is kept.
    void publishedWhileStoppingIsRecorded()
    {
        std::stop_source stop;
        m_sites->onCall = [&stop](const FakeSites::Call &, size_t) { stop.request_stop(); };
        const OnePost one = sendOne(m_folder->path(), QStringLiteral("张三"), QStringLiteral("fake_ok"),
            article(QStringLiteral("标题"), Body), stop.get_token());
        QCOMPARE(labelsOf(one.lines), QStringList({ SendLabel::PostStart, SendLabel::PostSuccess }));
        QCOMPARE(one.post.state, Ledger::State::Sent);
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 1);
    }
};

POSTLOOM_TEST(ThreadRunTest)
#include "ThreadRunTest.moc"
