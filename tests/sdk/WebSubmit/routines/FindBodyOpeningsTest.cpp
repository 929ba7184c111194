// Find on every routine that has one, for bodies whose opening an HTML parser, a Markdown
// renderer and a service's plain-text summary each read in their own way: code with `<…>` in
// it, `<` and `>` and entities in text, a link, a heading, emphasis, CJK punctuation, an image.
// The body goes out through the routine's Post to the service's double, the start the ledger
// keeps is taken as the send job takes it, and Find must name the post Post made; a start
// taken from a body whose opening reads otherwise to a reader is not taken for that post.

#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/ListingServices.h"
#include "support/PostListDoubles.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <future>
#include <memory>
#include <vector>

using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::FindSupport;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

const QString Title = QStringLiteral("按开头找回");

// An account on the double of a service whose routine has a Find.
class Service final
{
public:
    Service(const QString &key, const TempDataFolder &folder)
    {
        if (TestSupport::ListingService::keys().contains(key)) {
            m_listing = std::make_unique<TestSupport::ListingService>(key, folder);
            login = m_listing->login;
            password = m_listing->password;
        } else if (TestSupport::postListKeys().contains(key)) {
            m_list = TestSupport::makePostListDouble(key, folder);
            login = m_list.login;
            password = m_list.password;
        }
    }
    // A double stops once the connection the routines' client keeps open to it has timed out
    // (two seconds): it stops on a thread of its own, so the rows of the table need not wait.
    ~Service()
    {
        stopping().push_back(std::async(
            std::launch::async, [listing = std::move(m_listing), server = std::move(m_list.server)]() mutable {
                listing.reset();
                server.reset();
            }));
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    bool exists() const { return m_listing || m_list.server; }

    // Waits until every double has stopped.
    static void waitForStops() { stopping().clear(); }

    QString login;
    QString password;

private:
    static std::vector<std::future<void>> &stopping()
    {
        static std::vector<std::future<void>> futures;
        return futures;
    }

    std::unique_ptr<TestSupport::ListingService> m_listing;
    TestSupport::PostListDouble m_list;
};

} // namespace

class FindBodyOpeningsTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Service::waitForStops(); }

    void findsThePostByItsOpening_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("html");
        // The same body with the opening's text changed where the row's case is.
        QTest::addColumn<QString>("otherHtml");
        const struct
        {
            const char *name;
            QString html;
            QString otherHtml;
        } openings[] = {
            { "a code span with a template argument",
                QStringLiteral("<p><code>std::vector&lt;int&gt;</code> 存放整数，<code>push_back</code> 追加。</p>"),
                QStringLiteral("<p><code>std::vector&lt;char&gt;</code> 存放整数，<code>push_back</code> 追加。</p>") },
            { "a code block with a tag in it",
                QStringLiteral(
                    "<pre><code class=\"language-html\">&lt;div class=\"note\"&gt;提示&lt;/div&gt;</code></pre>"
                    "<p>上面是一段 HTML。</p>"),
                QStringLiteral(
                    "<pre><code class=\"language-html\">&lt;span class=\"note\"&gt;提示&lt;/span&gt;</code></pre>"
                    "<p>上面是一段 HTML。</p>") },
            { "angle brackets in text", QStringLiteral("<p>当 a &lt; b 且 c &gt; d 时返回 1。</p>"),
                QStringLiteral("<p>当 a &lt; e 且 c &gt; d 时返回 1。</p>") },
            { "entities", QStringLiteral("<p>Caf&eacute; &amp; Bar&nbsp;&copy; 2024 &mdash; &ldquo;咖啡馆&rdquo;</p>"),
                QStringLiteral("<p>Cafe &amp; Bar&nbsp;&copy; 2024 &mdash; &ldquo;咖啡馆&rdquo;</p>") },
            { "a link first",
                QStringLiteral("<p><a href=\"https://example.com/p?a=1&amp;b=2\" title=\"说明文字\">阅读原文</a>"
                               "之前先看这里。</p>"),
                QStringLiteral("<p><a href=\"https://example.com/p?a=1&amp;b=2\" title=\"说明文字\">阅读全文</a>"
                               "之前先看这里。</p>") },
            { "a heading", QStringLiteral("<h2>第 3 章 &amp; 附录</h2><p>本章介绍安装。</p>"),
                QStringLiteral("<h2>第 4 章 &amp; 附录</h2><p>本章介绍安装。</p>") },
            { "emphasis", QStringLiteral("<p><strong>注意</strong>：<em>不要</em>删除 <b>config</b> 目录。</p>"),
                QStringLiteral("<p><strong>注意</strong>：<em>可以</em>删除 <b>config</b> 目录。</p>") },
            { "CJK punctuation", QStringLiteral("<p>“你好，世界。”她说：「再见！」</p>"),
                QStringLiteral("<p>“你好，世界。”他说：「再见！」</p>") },
            { "an image first",
                QStringLiteral("<p><img src=\"https://img.example/cover.png\" alt=\"封面图\" title=\"封面\">"
                               "图片下面是正文。</p>"),
                QStringLiteral("<p><img src=\"https://img.example/cover.png\" alt=\"封面图\" title=\"封面\">"
                               "图片上面是正文。</p>") },
        };
        for (const Harbek::WebSubmit::Routine &routine : Routines::table()) {
            if (!routine.service->canFind())
                continue;
            const QByteArray key = routine.key.toLatin1();
            for (const auto &opening : openings)
                QTest::addRow("%s: %s", key.constData(), opening.name)
                    << routine.key << opening.html << opening.otherHtml;
        }
    }
    void findsThePostByItsOpening()
    {
        QFETCH(QString, key);
        QFETCH(QString, html);
        QFETCH(QString, otherHtml);
        TempDataFolder folder;
        Service service(key, folder);
        QVERIFY2(service.exists(), "the routine has a Find but the tests have no double for its service");
        // The look comes a while after the post went out, as it does after a lost answer.
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-30);
        const TestSupport::RoutineOutcome posted = TestSupport::callRoutine(key, service.login, service.password,
            WebDataParam { QStringLiteral("7"), Title, html, QStringLiteral("标签") });
        QVERIFY2(posted.published, qPrintable(posted.text + posted.error));

        const WebUserParam user { QStringLiteral("1"), service.login, service.password, key };
        FindQuery query { Title, FindSupport::sentStart(key, html), since, {} };
        const std::optional<QString> url = ServiceRegistry::find(key)->find(user, query);
        QVERIFY2(url.has_value(), qPrintable(QStringLiteral("没有找到，开头：") + query.bodyStart));
        QCOMPARE(*url, posted.text);

        query.bodyStart = FindSupport::sentStart(key, otherHtml);
        QVERIFY(query.bodyStart != FindSupport::sentStart(key, html));
        QCOMPARE(ServiceRegistry::find(key)->find(user, query), std::optional<QString>());
    }
};

POSTLOOM_TEST(FindBodyOpeningsTest)
#include "FindBodyOpeningsTest.moc"
