// Addresses that become link targets in later posts: a keyword's link and the address a
// service gives back for a post. Only web addresses of the service get there, whichever
// service answered; every post goes through the send job.

#include "SendingFakes.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sdk/WebSubmit/routines/Service.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/FakeService.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using Harbek::Helper::DataTable;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::SendOutcome;
using Harbek::WebSubmit::Service;
using Harbek::WebSubmit::ServiceRegistry;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// A service that confirms every post with `answer` as its address, and reads addresses as
// the service of `real` does: what the job then records is the job's own doing.
class AnswersWith final : public Service
{
public:
    AnswersWith(std::shared_ptr<const Service> real, QString answer)
        : m_real(std::move(real))
        , m_answer(std::move(answer))
    { }

    SendOutcome post(const WebUserParam &, const WebDataParam &) const override { return SendOutcome::sent(m_answer); }
    bool canFind() const override { return false; }
    std::optional<QString> find(const WebUserParam &, const FindQuery &) const override { return std::nullopt; }
    AccountHealth check(const WebUserParam &) const override { return AccountHealth::ok(); }
    QStringList addressHosts(const WebUserParam &account) const override { return m_real->addressHosts(account); }

private:
    std::shared_ptr<const Service> m_real;
    QString m_answer;
};

// One job of one pair (the account `login` of `key`, one article): the post it recorded.
struct Recorded
{
    QString postUrl; // posts.url
    QString urlsUrl; // urls.url
    QStringList refusals; // the lines that said an address was not recorded
    bool sent = false;
};

Recorded sendOne(const QString &folder, const QString &key, const QString &login)
{
    const WebUserParam account = storedAccounts({ { QString(), login, QStringLiteral("pw"), key } }).first();
    LogCapture log;
    SendJobRequest request;
    request.users = { account };
    request.articles
        = { { QStringLiteral("7"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"), QStringLiteral("标签") } };
    request.seed = 1;
    request.dataFolder = folder;
    std::stop_source stop;
    SendJobController jobs; // what the job reports to, and pauses on
    const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
    Recorded recorded;
    const QList<Ledger::Post> posts = Ledger::posts(result.jobId);
    if (posts.size() == 1) {
        recorded.sent = result.sent == 1 && posts.first().state == Ledger::State::Sent;
        recorded.postUrl = posts.first().url;
    }
    const DataTable urls = SqlHelper::getUrls(QString());
    recorded.urlsUrl = urls.size() == 1 ? urls.Rows.at(0).value(QStringLiteral("url")) : QStringLiteral("(没有一行)");
    for (const auto &line : log.lines())
        if (line.line.contains(QStringLiteral("未记录")))
            recorded.refusals << line.line;
    return recorded;
}

// Each service's own address for a post, as its documentation shows one, and the login that
// goes with it.
struct Own
{
    const char *key;
    const char *domain; // where it publishes every account's posts
    const char *login;
    const char *address;
};

const Own Services[] = {
    { "wordpress_com", "wordpress.com", "alice", "https://alice.wordpress.com/2027/01/04/title/" },
    { "livejournal", "livejournal.com", "alice", "https://alice.livejournal.com/1234.html" },
    { "dreamwidth", "dreamwidth.org", "alice", "https://alice.dreamwidth.org/1234.html" },
    { "blogger", "blogspot.com", "alice.blogspot.com", "https://alice.blogspot.com/2027/01/title.html" },
    { "tumblr", "tumblr.com", "alice", "https://alice.tumblr.com/post/123/title" },
    { "writeas", "write.as", "alice", "https://write.as/alice/title" },
    { "telegraph", "telegra.ph", "Alice", "https://telegra.ph/Title-01-04" },
    { "devto", "dev.to", "alice", "https://dev.to/alice/title-1abc" },
    { "hatena", "hatenablog.com", "alice/alice.hatenablog.com",
        "https://alice.hatenablog.com/entry/2027/01/04/120000" },
    { "livedoor", "livedoor.blog", "alice/alice_blog", "http://alice_blog.livedoor.blog/archives/1.html" },
    { "ghost", "ghost.io", "alice.ghost.io", "https://alice.ghost.io/title/" },
    { "microblog", "micro.blog", "alice", "https://alice.micro.blog/2027/01/04/title.html" },
    { "mataroa", "mataroa.blog", "alice", "https://alice.mataroa.blog/blog/title/" },
    { "cnblogs", "cnblogs.com", "alice", "https://www.cnblogs.com/alice/p/1.html" },
    { "qiita", "qiita.com", "alice", "https://qiita.com/alice/items/0123456789abcdef" },
};

} // namespace

class UnsafeAddressTest final : public QObject
{
    Q_OBJECT

    std::optional<TempDataFolder> m_folder;

private slots:
    void init()
    {
        m_folder.emplace();
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
    }
    void cleanup() { m_folder.reset(); }

    // For every service, on the job's path: the post is published all the same, but an
    // address that is no web page, has no host of its own, is another site's or is far longer
    // than any post's is recorded empty in posts and urls, and a line names it; the service's
    // own address is kept as it came.
    void everyServiceRecordsOnlyItsOwnAddress_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QCOMPARE(std::size(Services), size_t(Routines::table().size()));
        for (const Own &own : Services) {
            const QString key = QLatin1String(own.key);
            const QString login = QString::fromUtf8(own.login);
            const QString address = QLatin1String(own.address);
            const QString host = QUrl(address).host();
            const auto row = [&](const char *name, const QString &answer, bool kept) {
                QTest::addRow("%s: %s", own.key, name) << key << login << answer << kept;
            };
            row("its own address", address, true);
            row("javascript:", QStringLiteral("javascript:alert(document.cookie)"), false);
            row("data:", QStringLiteral("data:text/html,<script>alert(1)</script>"), false);
            row("relative", QStringLiteral("/p/1"), false);
            row("protocol-relative", QStringLiteral("//evil.example/p"), false);
            row("another host", QStringLiteral("https://evil.example/p/1"), false);
            row("its name inside another host", QStringLiteral("https://%1.evil.example/p").arg(host), false);
            row("its domain run into another", QStringLiteral("https://evil%1/p").arg(QLatin1String(own.domain)),
                false);
            row("a megabyte, on its host", address + QStringLiteral("?q=") + QString(1 << 20, QLatin1Char('x')), false);
        }
        // The blog address an account's login name gives is the service's too.
        QTest::addRow("wordpress_com: the site of the login")
            << QStringLiteral("wordpress_com") << QStringLiteral("alice|notes.example.com")
            << QStringLiteral("https://notes.example.com/2027/01/04/title/") << true;
        QTest::addRow("blogger: the blog of the login")
            << QStringLiteral("blogger") << QStringLiteral("https://blog.alice.example/")
            << QStringLiteral("https://blog.alice.example/2027/01/title.html") << true;
        QTest::addRow("blogger: a blog id names no host")
            << QStringLiteral("blogger") << QStringLiteral("1234567890")
            << QStringLiteral("https://blog.alice.example/2027/01/title.html") << false;
    }
    void everyServiceRecordsOnlyItsOwnAddress()
    {
        QFETCH(QString, key);
        QFETCH(QString, login);
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        const std::shared_ptr<const Service> real = ServiceRegistry::find(key);
        QVERIFY2(real, qPrintable(key));
        const ServiceRegistry::Override answering(key, std::make_shared<const AnswersWith>(real, answer));
        const Recorded recorded = sendOne(m_folder->path(), key, login);
        QVERIFY(recorded.sent);
        QCOMPARE(recorded.postUrl, kept ? answer : QString());
        QCOMPARE(recorded.urlsUrl, kept ? answer : QString());
        QCOMPARE(recorded.refusals.size(), kept ? 0 : 1);
        for (const QString &line : recorded.refusals) {
            QVERIFY2(line.contains(login), qPrintable(line));
            QVERIFY2(line.size() < 4096, "no log line carries the address whole");
            QVERIFY2(line.contains(answer.left(40)), qPrintable(line));
        }
    }

    // The address is judged as a whole, whatever its service: a hidden scheme, a file, a
    // terminal's control characters (C1, DEL) are no web address; the line shows them as text.
    void addressIsRecordedOnlyWhenItIsAWebAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("https") << QStringLiteral("https://blog.example/p/1")
                               << QStringLiteral("https://blog.example/p/1");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("hidden scheme") << QStringLiteral("java\tscript:alert(1)") << QString();
        QTest::newRow("C1 control") << QStringLiteral("https://blog.example/p/1") + QChar(0x9B) + QStringLiteral("2J")
                                    << QString();
        QTest::newRow("DEL") << QStringLiteral("https://blog.example/p/1\x7f") << QString();
        QTest::newRow("escape") << QStringLiteral("https://blog.example/p/1\x1b]0;title\x07") << QString();
    }
    void addressIsRecordedOnlyWhenItIsAWebAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, recorded);
        const TestSupport::InstalledFake odd(QStringLiteral("odd_url"),
            [answer](const WebUserParam &, const WebDataParam &) { return PostOutcome::ok(answer); });
        const Recorded r = sendOne(m_folder->path(), QStringLiteral("odd_url"), QStringLiteral("张三"));
        QVERIFY(r.sent);
        QCOMPARE(r.postUrl, recorded);
        QCOMPARE(r.urlsUrl, recorded);
        QCOMPARE(r.refusals.size(), recorded.isEmpty() ? 1 : 0);
        for (const QString &line : r.refusals) {
            QVERIFY2(line.contains(QStringLiteral("不是网页地址")), qPrintable(line));
            for (const QChar c : line)
                QVERIFY2(c == QLatin1Char('\t') || (c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f)),
                    qPrintable(line));
        }
    }

    // At 2,048 characters an address is kept; past it, not, and the line says how long it was.
    void overlongAddressIsRecordedEmpty_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("2,048 characters") << 2048 << true;
        QTest::newRow("2,049 characters") << 2049 << false;
        QTest::newRow("a megabyte") << 1'048'593 << false;
    }
    void overlongAddressIsRecordedEmpty()
    {
        QFETCH(int, length);
        QFETCH(bool, kept);
        const QString prefix = QStringLiteral("https://blog.example/p/1?q=");
        const QString answer = prefix + QString(length - prefix.size(), QLatin1Char('x'));
        QCOMPARE(answer.size(), length);
        const TestSupport::InstalledFake longer(QStringLiteral("long_url"),
            [answer](const WebUserParam &, const WebDataParam &) { return PostOutcome::ok(answer); });
        const Recorded r = sendOne(m_folder->path(), QStringLiteral("long_url"), QStringLiteral("张三"));
        QVERIFY(r.sent);
        QCOMPARE(r.postUrl, kept ? answer : QString());
        QCOMPARE(r.urlsUrl, kept ? answer : QString());
        QCOMPARE(r.refusals.size(), kept ? 0 : 1);
        for (const QString &line : r.refusals)
            QVERIFY2(line.contains(QStringLiteral("长 %1 个字符").arg(length)), qPrintable(line.left(300)));
    }

    // A post found on the service when a job is resumed (its answer was lost) is recorded by
    // the same rule: the address the look gave is kept only when it is a page of the service.
    void anAddressFoundOnResumeIsJudgedAlike_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("kept");
        QTest::newRow("its own address") << QStringLiteral("https://blog.example/p/9") << true;
        QTest::newRow("javascript:") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("another host") << QStringLiteral("https://evil.invalid/p/9") << false;
    }
    void anAddressFoundOnResumeIsJudgedAlike()
    {
        QFETCH(QString, found);
        QFETCH(bool, kept);
        const QString key = QStringLiteral("found_odd");
        const TestSupport::InstalledFake service(
            key, [](const WebUserParam &, const WebDataParam &) { return PostOutcome::ok(QString()); },
            [found](const WebUserParam &, const FindQuery &) { return std::optional<QString>(found); }, {},
            { QStringLiteral("blog.example") });
        const WebUserParam account
            = storedAccounts({ { QString(), QStringLiteral("张三"), QStringLiteral("pw"), key } }).first();
        const qint64 articleId = Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
            Catalogue::InsertArticle, { QStringLiteral("标题"), QStringLiteral("<p>正文</p>"), QString(), QVariant() })
                                     .toLongLong();
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{\"a1\":0,\"a2\":0}"),
            { { account.UserId.toLongLong(), account.UserName, key, articleId, QStringLiteral("标题"), QString() } });
        const Ledger::Post open = Ledger::posts(job).first();
        QCOMPARE(
            Ledger::markSending(open.id, QStringLiteral("标题"), QString()).kind, Ledger::PairClaim::Kind::Claimed);
        QCOMPARE(Ledger::interruptRunning(), 1);

        LogCapture log;
        SendJobRequest request;
        request.kind = SendJobRequest::Kind::Resume;
        request.jobId = job;
        request.seed = 1;
        request.dataFolder = m_folder->path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        SendJob::run(stop.get_token(), request, jobs);
        const Ledger::Post settled = Ledger::posts(job).first();
        QCOMPARE(settled.state, Ledger::State::Sent);
        QCOMPARE(settled.url, kept ? found : QString());
        const DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows.at(0).value(QStringLiteral("url")), kept ? found : QString());
        int refused = 0;
        for (const auto &line : log.lines())
            refused += line.line.contains(QStringLiteral("未记录")) && line.line.contains(found) ? 1 : 0;
        QCOMPARE(refused, kept ? 0 : 1);
    }

    // A keyword row whose link is no web address (written before the editor checked, or
    // by hand) puts no link into the post.
    void keywordWithAScriptLinkIsNotInserted()
    {
        FakeSites sites;
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(3);
        Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertKeyword,
            { QStringLiteral("点我"), QStringLiteral("javascript:alert(1)"), QVariant() });
        const WebUserParam account
            = storedAccounts({ { QString(), QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("fake_ok") } })
                  .first();
        SendJobRequest request;
        request.users = { account };
        request.articles = { { QStringLiteral("7"), QStringLiteral("标题"),
            QStringLiteral("<p>正文一，点我。</p><p>正文二。</p>"), QString() } };
        request.seed = 3;
        request.dataFolder = m_folder->path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
        GlobalConfig::config.setB3(false);
        QCOMPARE(result.sent, 1);
        QCOMPARE(sites.calls().size(), size_t(1));
        QVERIFY2(
            !sites.calls().front().body.contains(QStringLiteral("javascript")), qPrintable(sites.calls().front().body));
    }
};

POSTLOOM_TEST(UnsafeAddressTest)
#include "UnsafeAddressTest.moc"
