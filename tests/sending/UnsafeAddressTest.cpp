// Addresses that become link targets in later posts: a keyword's link and the address a
// service gives back for a post. Only web addresses get there.

#include "SendingFakes.h"

#include "sdk/Helper/ClassHelper.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::Helper::ClassHelper;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

class UnsafeAddressTest final : public QObject
{
    Q_OBJECT

private slots:
    // The post is published all the same; an address that is no web page is not recorded
    // (the row's URL stays empty) and a line says why.
    void serviceAddressIsRecordedOnlyWhenItIsAWebAddress_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("https") << QStringLiteral("https://blog.example/p/1")
                               << QStringLiteral("https://blog.example/p/1");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(document.cookie)") << QString();
        QTest::newRow("data") << QStringLiteral("data:text/html,<script>alert(1)</script>") << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("hidden scheme") << QStringLiteral("java\tscript:alert(1)") << QString();
        QTest::newRow("relative") << QStringLiteral("/p/1") << QString();
        // A terminal's CSI in one character (C1) and DEL belong in no address.
        QTest::newRow("C1 control") << QStringLiteral("https://blog.example/p/1") + QChar(0x9B) + QStringLiteral("2J")
                                    << QString();
        QTest::newRow("DEL") << QStringLiteral("https://blog.example/p/1\x7f") << QString();
    }
    void serviceAddressIsRecordedOnlyWhenItIsAWebAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, recorded);
        TempDataFolder folder;
        LogCapture log;
        const QString className = Routines::className(QStringLiteral("odd_url"));
        ClassHelper::Register(className, QStringLiteral("Post"), [answer](QVariantList &args) {
            args[2] = answer;
            return true;
        });
        ContentHelper content(1);
        WebDataParam data { QStringLiteral("7"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"), QString() };
        const bool published = ThreadRun::Send(WebUserParam { QStringLiteral("1"), QStringLiteral("张三"),
                                                   QStringLiteral("pw"), QStringLiteral("odd_url") },
            data, DataTable(), DataTable(), content);
        ClassHelper::Unregister(className, QStringLiteral("Post"));
        QVERIFY(published);
        const DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows.at(0).value(QStringLiteral("url")), recorded);
        bool warned = false;
        for (const auto &line : log.lines())
            warned = warned || line.line.contains(QStringLiteral("不是网页地址"));
        QCOMPARE(warned, recorded.isEmpty());
    }

    // An address far longer than any post's is recorded empty, the post still sent and a
    // line saying why; through the send job (the post and its urls row) and through the
    // one-post send.
    void overlongAddressIsRecordedEmpty_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("throughJob");
        QTest::addColumn<bool>("kept");
        QTest::newRow("job, 2,048 characters") << 2048 << true << true;
        QTest::newRow("job, 2,049 characters") << 2049 << true << false;
        QTest::newRow("job, a megabyte") << 1'048'593 << true << false;
        QTest::newRow("one post, 2,048 characters") << 2048 << false << true;
        QTest::newRow("one post, 2,049 characters") << 2049 << false << false;
    }
    void overlongAddressIsRecordedEmpty()
    {
        QFETCH(int, length);
        QFETCH(bool, throughJob);
        QFETCH(bool, kept);
        TempDataFolder folder;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        LogCapture log;
        const QString prefix = QStringLiteral("https://blog.example/p/1?q=");
        const QString answer = prefix + QString(length - prefix.size(), QLatin1Char('x'));
        QCOMPARE(answer.size(), length);
        const QString className = Routines::className(QStringLiteral("long_url"));
        ClassHelper::Register(className, QStringLiteral("Post"), [answer](QVariantList &args) {
            args[2] = answer;
            return true;
        });
        const WebUserParam account = storedAccounts(
            { { QString(), QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("long_url") } })
                                         .first();
        WebDataParam data { QStringLiteral("7"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"), QString() };
        if (throughJob) {
            SendJobRequest request;
            request.users = { account };
            request.articles = { data };
            request.seed = 1;
            request.dataFolder = folder.path();
            std::stop_source stop;
            SendJobController jobs; // what the job reports to, and pauses on
            const SendJobResult result = SendJob::run(stop.get_token(), request, jobs);
            QCOMPARE(result.sent, 1);
            const QList<Ledger::Post> posts = Ledger::posts(result.jobId);
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts.first().state, Ledger::State::Sent);
            QCOMPARE(posts.first().url, kept ? answer : QString());
        } else {
            ContentHelper content(1);
            QVERIFY(ThreadRun::Send(account, data, DataTable(), DataTable(), content));
        }
        ClassHelper::Unregister(className, QStringLiteral("Post"));
        const DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows.at(0).value(QStringLiteral("url")), kept ? answer : QString());
        int told = 0;
        for (const auto &line : log.lines()) {
            if (line.line.contains(QStringLiteral("长 %1 个字符").arg(length)))
                ++told;
            QVERIFY2(line.line.size() < 4096, "no log line carries the address whole");
        }
        QCOMPARE(told, kept ? 0 : 1);
    }

    // A keyword row whose link is no web address (written before the editor checked, or
    // by hand) puts no link into the post.
    void keywordWithAScriptLinkIsNotInserted()
    {
        TempDataFolder folder;
        FakeSites sites;
        GlobalConfig::config.setB3(true);
        GlobalConfig::config.setB3_1(3);
        DataTable words(
            { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") });
        words.addRow({ QStringLiteral("1"), QStringLiteral("点我"), QStringLiteral("javascript:alert(1)"), QString() });
        ContentHelper content(3);
        WebDataParam data { QStringLiteral("7"), QStringLiteral("标题"),
            QStringLiteral("<p>正文一。</p><p>正文二。</p>"), QString() };
        QVERIFY(ThreadRun::Send(WebUserParam { QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("pw"),
                                    QStringLiteral("fake_ok") },
            data, words, DataTable(), content));
        GlobalConfig::config.setB3(false);
        QVERIFY2(!data.DataContent.contains(QStringLiteral("javascript")), qPrintable(data.DataContent));
        QVERIFY(!sites.calls().front().body.contains(QStringLiteral("javascript")));
    }
};

POSTLOOM_TEST(UnsafeAddressTest)
#include "UnsafeAddressTest.moc"
