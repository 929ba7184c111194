// A stop of the job reaches the rewriting of a post: it is seen between the steps and
// between links, so a large body never holds the window that waits for the job.

#include "SendingFakes.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/SqlHelper.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stop_token>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::Helper::ContentHelper;
using Harbek::Helper::DataTable;
using Harbek::Helper::SynonymDictionary;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

class RewriteStopTest final : public QObject
{
    Q_OBJECT

private slots:
    // The stop comes while the synonym step works (it loads the table): the shuffle and the
    // links do not run, and nothing is sent or recorded.
    void stopDuringTheRewritingAbandonsThePost()
    {
        TempDataFolder folder;
        FakeSites sites;
        configParam &c = GlobalConfig::config;
        c.setB1(true);
        c.setB2(true);
        c.setB3(true);
        c.setB3_1(5);
        std::stop_source source;
        const Cancellation::Scope scope(source.get_token());
        ContentHelper content(5);
        content.setSynonymSource([&source] {
            source.request_stop(); // the operator presses stop while this step works
            return std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(QStringLiteral("一,壹")));
        });
        DataTable words(
            { QStringLiteral("wordid"), QStringLiteral("word"), QStringLiteral("url"), QStringLiteral("groupid") });
        words.addRow({ QStringLiteral("1"), QStringLiteral("词"), QStringLiteral("https://k.example/"), QString() });
        const QString body = QStringLiteral("<p>一段。</p><p>二段。</p><p>三段。</p>");
        WebDataParam data { QStringLiteral("7"), QStringLiteral("标题"), body, QString() };
        bool cancelled = false;
        try {
            ThreadRun::Send(WebUserParam { QStringLiteral("1"), QStringLiteral("张三"), QStringLiteral("pw"),
                                QStringLiteral("fake_ok") },
                data, words, DataTable(), content);
        } catch (const Cancelled &) {
            cancelled = true;
        }
        c.setB1(false);
        c.setB2(false);
        c.setB3(false);
        QVERIFY(cancelled);
        QVERIFY(sites.calls().empty());
        QCOMPARE(SqlHelper::getUrls(QString()).size(), 0);
        QVERIFY2(!data.DataContent.contains(QStringLiteral("<a ")), qPrintable(data.DataContent));
        QVERIFY(data.DataContent.contains(QStringLiteral("壹段")) || data.DataContent.contains(QStringLiteral("一段")));
    }
};

POSTLOOM_TEST(RewriteStopTest)
#include "RewriteStopTest.moc"
