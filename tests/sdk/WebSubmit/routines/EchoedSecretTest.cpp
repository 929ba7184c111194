// A service (or a proxy before it) that answers a refusal by echoing the request back, the
// credential headers included: the failure the routine reports holds no part of a secret,
// however the excerpt is cut.

#include "sdk/WebSubmit/routines/Routines.h"
#include "support/RoutineCall.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/HttpDouble.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <thread>

using namespace Harbek::WebSubmit;

namespace {

// Answers every request 401 with a page of padding and then the request's headers.
class EchoingProxy final : public Doubles::HttpDouble
{
public:
    explicit EchoingProxy(int padding)
        : m_padding(padding)
    { }
    ~EchoingProxy() override { stop(); }

private:
    void handle(const httplib::Request &request, httplib::Response &response) override
    {
        std::string body(size_t(m_padding), 'x');
        body += " Request headers:\n";
        for (const auto &[name, value] : request.headers)
            body += name + ": " + value + "\n";
        response.status = 401;
        response.set_content(body, "text/plain");
    }

    int m_padding;
};

// Answers every request 401 with the request's key quoted back in an escaped form: inside an
// HTML page (entities), in a JSON dump of the request (\u escapes, as Go's encoder writes
// them), or in the request line of an access log (URL encoding), as a proxy's error page or
// a service's debug answer would.
class EscapingEcho final : public Doubles::HttpDouble
{
public:
    enum class Form { Entities, JsonDump, UrlEncoded };

    explicit EscapingEcho(Form form)
        : m_form(form)
    { }
    ~EscapingEcho() override { stop(); }

private:
    void handle(const httplib::Request &request, httplib::Response &response) override
    {
        std::string key = request.get_header_value("api-key");
        const std::string bearer = request.get_header_value("Authorization");
        if (key.empty() && bearer.rfind("Bearer ", 0) == 0)
            key = bearer.substr(7);
        const QString value = QString::fromStdString(key);
        response.status = 401;
        switch (m_form) {
        case Form::Entities:
            response.set_content(
                QStringLiteral("<html><body><h1>401</h1><p>The key <code>%1</code> is not valid.</p></body></html>")
                    .arg(value.toHtmlEscaped())
                    .toStdString(),
                "text/html");
            break;
        case Form::JsonDump: {
            QString escaped;
            for (const QChar c : value)
                escaped += c.isLetterOrNumber() ? QString(c)
                                                : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            response.set_content(
                QStringLiteral("denied; request was {\"key\":\"%1\"}").arg(escaped).toStdString(), "text/plain");
            break;
        }
        case Form::UrlEncoded:
            response.set_content(QStringLiteral("denied: POST /api?key=%1 HTTP/1.1")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(value)))
                                     .toStdString(),
                "text/plain");
            break;
        }
    }

    Form m_form;
};

} // namespace

class EchoedSecretTest final : public QObject
{
    Q_OBJECT

private slots:

    // Each padding puts the cut of the excerpt somewhere else in the echoed key.
    void refusalQuotesNoPartOfTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("padding");
        for (const char *key : { "devto", "qiita", "mataroa" }) {
            for (int padding : { 150, 170, 175, 180, 185, 190, 195 })
                QTest::addRow("%s, %d bytes before", key, padding) << QString::fromLatin1(key) << padding;
        }
    }
    void refusalQuotesNoPartOfTheKey()
    {
        QFETCH(QString, key);
        QFETCH(int, padding);
        TempDataFolder folder(false);
        EchoingProxy proxy(padding);
        {
            QFile sites(folder.file(QStringLiteral("sites.ini")));
            QVERIFY(sites.open(QIODevice::WriteOnly));
            sites.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(key, proxy.baseUrl()).toUtf8());
        }
        const QString secret = QStringLiteral("DEVTOKEY_carol_77x");
        WebDataParam article { QStringLiteral("1"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"),
            QStringLiteral("tag") };
        const TestSupport::RoutineOutcome o
            = TestSupport::callRoutineOnThread(key, QStringLiteral("carol"), secret, article);
        QVERIFY(!o.published);
        const QString shown = o.text + o.error;
        QVERIFY2(shown.contains(QStringLiteral("401")), qPrintable(shown));
        for (qsizetype i = 0; i + 6 <= secret.size(); ++i)
            QVERIFY2(!shown.contains(secret.mid(i, 6)), qPrintable(shown));
    }

    // The key quoted back escaped is masked all the same, whatever form it takes.
    void escapedEchoQuotesNoPartOfTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("form");
        for (const char *key : { "devto", "qiita", "mataroa" }) {
            QTest::addRow("%s, HTML entities", key) << QString::fromLatin1(key) << int(EscapingEcho::Form::Entities);
            QTest::addRow("%s, JSON \\u escapes", key) << QString::fromLatin1(key) << int(EscapingEcho::Form::JsonDump);
            QTest::addRow("%s, URL encoding", key) << QString::fromLatin1(key) << int(EscapingEcho::Form::UrlEncoded);
        }
    }
    void escapedEchoQuotesNoPartOfTheKey()
    {
        QFETCH(QString, key);
        QFETCH(int, form);
        TempDataFolder folder(false);
        EscapingEcho echo { EscapingEcho::Form(form) };
        {
            QFile sites(folder.file(QStringLiteral("sites.ini")));
            QVERIFY(sites.open(QIODevice::WriteOnly));
            sites.write(QStringLiteral("[%1]\nbase_url=%2\n").arg(key, echo.baseUrl()).toUtf8());
        }
        const QString secret = QStringLiteral("Pw&<Secret\"99");
        WebDataParam article { QStringLiteral("1"), QStringLiteral("标题"), QStringLiteral("<p>正文</p>"),
            QStringLiteral("tag") };
        const TestSupport::RoutineOutcome o
            = TestSupport::callRoutineOnThread(key, QStringLiteral("carol"), secret, article);
        QVERIFY(!o.published);
        const QString shown = o.text + o.error;
        QVERIFY2(shown.contains(QStringLiteral("401")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("***")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("Secret")), qPrintable(shown));
    }
};

POSTLOOM_TEST(EchoedSecretTest)
#include "EchoedSecretTest.moc"
