// What a post is recorded as follows what its publishing request did: a failure before that
// request left (a login, a token, a discovery call, whatever they answered) is Failed; the
// publishing request delivered with no readable answer is Unknown; a redirect of it to
// another site never confirms anything.

#include "sdk/WebSubmit/routines/OutcomeRules.h"
#include "sdk/WebSubmit/SendOutcome.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "support/JobFixtures.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/MataroaDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

using namespace Harbek::WebSubmit;
using Doubles::EchoDouble;
using Doubles::HttpDouble;

namespace {

// What the other site says to anyone who comes.
const char *const OkToAnyone = "{\"ok\": true, \"url\": \"https://elsewhere.example/p/1\"}";

// One request of a routine's exchange, as the routines make them.
enum class Step {
    Login, // answered
    LoginServerError, // an HTML 500
    LoginAnswerLost, // the answer breaks off
    PublishUnreachable, // the publishing request finds nobody listening
    Publish, // answered 200: published
    PublishRefused, // answered 422: the service said no
    PublishServerError, // an HTML 500
    PublishAnswerLost, // created, then the answer breaks off
    PublishRedirectedAway, // 303 to another site, which answers {"ok": true} to anyone
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(SendOutcome::Kind)

class OutcomeRulesTest final : public QObject
{
    Q_OBJECT

private slots:

    // The steps run as a routine runs them: each through the real HttpClient, a 5xx or a
    // transport error raised as the routines raise it, a 4xx the service's refusal (false),
    // a 2xx to the publishing request a post (true). The journal decides the rest.
    void journalDecides_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<SendOutcome::Kind>("kind");
        QTest::addColumn<int>("publishingDelivered");
        QTest::newRow("login answered with an HTML 500")
            << QList<Step> { Step::LoginServerError } << SendOutcome::Kind::Failed << 0;
        QTest::newRow("login's answer lost") << QList<Step> { Step::LoginAnswerLost } << SendOutcome::Kind::Failed << 0;
        QTest::newRow("logged in, the publishing request could not connect")
            << QList<Step> { Step::Login, Step::PublishUnreachable } << SendOutcome::Kind::Failed << 0;
        QTest::newRow("publishing request delivered, its answer lost")
            << QList<Step> { Step::Login, Step::PublishAnswerLost } << SendOutcome::Kind::Unknown << 1;
        QTest::newRow("publishing request answered with an HTML 500")
            << QList<Step> { Step::Login, Step::PublishServerError } << SendOutcome::Kind::Unknown << 1;
        QTest::newRow("publishing request redirected to another site")
            << QList<Step> { Step::PublishRedirectedAway } << SendOutcome::Kind::Unknown << 1;
        QTest::newRow("publishing request refused")
            << QList<Step> { Step::Login, Step::PublishRefused } << SendOutcome::Kind::Failed << 1;
        QTest::newRow("published") << QList<Step> { Step::Login, Step::Publish } << SendOutcome::Kind::Sent << 1;
    }
    void journalDecides()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(SendOutcome::Kind, kind);
        QFETCH(int, publishingDelivered);
        TempDataFolder folder(false);
        EchoDouble service;
        Doubles::GarbageDouble elsewhere("application/json", OkToAnyone);
        service.setAwayTarget(elsewhere.baseUrl() + QStringLiteral("/landing"));
        const int nobody = Doubles::refusingPort();

        SendOutcome outcome;
        HttpJournal journal;
        Doubles::runOnThread([&] {
            HttpClient::resetJournal();
            bool published = false;
            QString text;
            try {
                for (const Step step : steps) {
                    const bool publishing
                        = step != Step::Login && step != Step::LoginServerError && step != Step::LoginAnswerLost;
                    HttpRequest request;
                    request.method = QByteArrayLiteral("POST");
                    request.contentType = QByteArrayLiteral("application/json");
                    request.body = publishing ? QByteArrayLiteral("{\"title\":\"一篇\"}") : QByteArrayLiteral("{}");
                    request.creates = publishing;
                    request.url = QUrl(
                        service.baseUrl() + (publishing ? QStringLiteral("/publish") : QStringLiteral("/login")));
                    switch (step) {
                    case Step::LoginServerError:
                    case Step::PublishServerError:
                        service.setFailure(HttpDouble::Failure::Http500, 1);
                        break;
                    case Step::LoginAnswerLost:
                    case Step::PublishAnswerLost:
                        service.setFailure(HttpDouble::Failure::LostReply, 1);
                        break;
                    case Step::PublishUnreachable:
                        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/publish").arg(nobody));
                        break;
                    case Step::PublishRefused:
                        request.url = QUrl(service.baseUrl() + QStringLiteral("/away/422"));
                        break;
                    case Step::PublishRedirectedAway:
                        request.url = QUrl(service.baseUrl() + QStringLiteral("/away/303"));
                        break;
                    case Step::Login:
                    case Step::Publish:
                        break;
                    }
                    const HttpResponse response = HttpClient::send(request);
                    if (response.status >= 500)
                        throw HttpStatusError(response.status, QStringLiteral("HTTP %1").arg(response.status));
                    if (response.status >= 400) {
                        text = QStringLiteral("服务拒绝了（HTTP %1）").arg(response.status);
                        break;
                    }
                    if (publishing) {
                        published = true;
                        text = QStringLiteral("https://blog.example/p/1");
                    }
                }
                outcome = OutcomeRules::fromResult(published, text, HttpClient::journal());
            } catch (const PostError &e) {
                outcome = OutcomeRules::fromFailure(e.message(), HttpClient::journal());
            }
            journal = HttpClient::journal();
        });

        QVERIFY2(
            outcome.kind == kind, qPrintable(SendOutcome::kindName(outcome.kind) + QLatin1Char(' ') + outcome.reason));
        QCOMPARE(journal.deliveredPublishing, publishingDelivered);
        QCOMPARE(elsewhere.requestCount(), 0); // another site never hears of the post
    }

    // Mataroa's answer to a post says `"ok": true`; a redirect of the publishing request to
    // another site that says the same to anyone is not taken for it.
    void redirectOfThePublishingRequestIsNoConfirmation()
    {
        TempDataFolder folder;
        Doubles::MataroaDouble mataroa;
        mataroa.addKey(QStringLiteral("mataroaKey42"), QStringLiteral("alice"));
        Doubles::GarbageDouble elsewhere("application/json", OkToAnyone);
        const std::string landing = QString(elsewhere.baseUrl() + QStringLiteral("/landing")).toStdString();
        mataroa.setRewrite([landing](const httplib::Request &request, httplib::Response &response) {
            if (request.method != "POST")
                return;
            response.status = 303;
            response.set_header("Location", landing);
        });
        TestSupport::pointSitesAt(folder, { { QStringLiteral("mataroa"), mataroa.baseUrl() } });
        SendOutcome outcome;
        Doubles::runOnThread([&] {
            outcome = ServiceRegistry::find(QStringLiteral("mataroa"))
                          ->post({ QStringLiteral("1"), QStringLiteral("alice"), QStringLiteral("mataroaKey42"),
                                     QStringLiteral("mataroa") },
                              { QStringLiteral("1"), QStringLiteral("转到别处"), QStringLiteral("<p>正文。</p>"),
                                  QString() });
        });
        QVERIFY2(outcome.kind == SendOutcome::Kind::Unknown, qPrintable(outcome.reason));
        QVERIFY2(outcome.reason.contains(elsewhere.baseUrl().mid(7)), qPrintable(outcome.reason));
        QCOMPARE(mataroa.posts().size(), 1); // the service has it: Find will say so
        QCOMPARE(elsewhere.requestCount(), 0);
    }
};

POSTLOOM_TEST(OutcomeRulesTest)
#include "OutcomeRulesTest.moc"
