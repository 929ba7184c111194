#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/auth/GoogleOAuth.h"
#include "sdk/WebSubmit/auth/OAuthSupport.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/ServiceHttp.h"
#include "support/HiddenCharacters.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/RunOnThread.h"

#include <QTest>

using namespace Harbek::WebSubmit;

// No part of a secret reaches a message: masking runs before a body is cut short, by the
// secret's value and by the name of the field or header that holds one; a token endpoint's
// answer is never quoted at all.
class RedactionTest final : public QObject
{
    Q_OBJECT

private slots:
    void excerptHidesSecrets_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("hidden"); // no part of it (its first 6 characters) may show

        // The echoed header sits so that a cut at 200 characters falls inside the key.
        const QByteArray pad(183, 'x');
        // The pad and " api-key: " take 183 + 10 = 193 characters, so a cut at 200 leaves
        // "DEVTOKE", seven characters of the key. Masking after the cut would no longer find the
        // whole value, and the six-character probe would match what is left.
        QTest::newRow("echoed api-key across the cut, known value")
            << QByteArray(pad + " api-key: DEVTOKEY_carol_77x\nAccept: */*") << QStringList { "DEVTOKEY_carol_77x" }
            << QStringLiteral("DEVTOKEY_carol_77x");
        // The same body with an empty secrets list, so the header name is all there is to mark the
        // value as secret.
        QTest::newRow("echoed api-key across the cut, value unknown")
            << QByteArray(pad + " api-key: DEVTOKEY_carol_77x\nAccept: */*") << QStringList()
            << QStringLiteral("DEVTOKEY_carol_77x");
        QTest::newRow("bare value across the cut")
            << QByteArray(QByteArray(190, 'y') + " key DEVTOKEY_carol_77x is invalid")
            << QStringList { "DEVTOKEY_carol_77x" } << QStringLiteral("DEVTOKEY_carol_77x");
        QTest::newRow("Authorization header") << QByteArray("echo: {Authorization: Bearer ya29.LIVEACCESS}")
                                              << QStringList() << QStringLiteral("ya29.LIVEACCESS");
        QTest::newRow("Cookie header") << QByteArray("Cookie: ljsession=v1:u5:s9:SESSIONVALUE\r\nHost: x")
                                       << QStringList() << QStringLiteral("SESSIONVALUE");
        QTest::newRow("X-WSSE header") << QByteArray(
            "X-WSSE: UsernameToken Username=\"a\", PasswordDigest=\"DIGESTVAL\"")
                                       << QStringList() << QStringLiteral("DIGESTVAL");
        // The object is never closed, as in a body cut short, so masking cannot depend on the text
        // parsing as JSON.
        QTest::newRow("JSON access_token") << QByteArray("{\"access_token\":\"ya29.ACCESSVALUE\",\"expires_in\":3599")
                                           << QStringList() << QStringLiteral("ya29.ACCESSVALUE");
        QTest::newRow("JSON refresh_token, spaced") << QByteArray("{ \"refresh_token\" : \"1//REFRESHVALUE\" }")
                                                    << QStringList() << QStringLiteral("1//REFRESHVALUE");
        QTest::newRow("JSON id_token") << QByteArray("{\"id_token\":\"eyJIDTOKENVALUE\"}") << QStringList()
                                       << QStringLiteral("eyJIDTOKENVALUE");
        // The probe is "SECRET" and the comparison is case-sensitive, so the field name
        // oauth_token_secret may stay in the message while its value may not.
        QTest::newRow("form oauth_token_secret")
            << QByteArray("oauth_token=TOKENVALUE&oauth_token_secret=SECRETVALUE&oauth_callback_confirmed=true")
            << QStringList() << QStringLiteral("SECRETVALUE");
        QTest::newRow("form oauth_token")
            << QByteArray("oauth_token=TOKENVALUE&x=1") << QStringList() << QStringLiteral("TOKENVALUE");
        QTest::newRow("XML password") << QByteArray("<member><password>PLAINPASS</password></member>") << QStringList()
                                      << QStringLiteral("PLAINPASS");
    }
    void excerptHidesSecrets()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, secrets);
        QFETCH(QString, hidden);
        const QString probe = hidden.left(6);
        const QString excerpt = Redaction::excerpt(body, secrets, false);
        // The last argument is tried both ways, since masking has to hold whatever its value.
        QVERIFY2(!excerpt.contains(probe), qPrintable(excerpt));
        QVERIFY2(!Redaction::excerpt(body, secrets, true).contains(probe), qPrintable(excerpt));
        const ServiceHttp http(QStringLiteral("DEV"), secrets);
        const QString shown = http.excerptOf(body);
        QVERIFY2(!shown.contains(probe), qPrintable(shown));
        // redact has no cut to hide behind: the whole body comes back, so a value far past the
        // excerpt's end must be masked too.
        QVERIFY2(
            !http.redact(QString::fromUtf8(body)).contains(probe), qPrintable(http.redact(QString::fromUtf8(body))));
        QVERIFY2(!OAuthSupport::redact(QString::fromUtf8(body), secrets).contains(probe), qPrintable(hidden));
        // The refusal a routine raises with it holds no part either.
        try {
            // refuse has to leave by throwing; if it came back, QFAIL would fail the row instead
            // of letting the check in the handler be skipped.
            http.refuse(QStringLiteral("发布文章"), QStringLiteral("HTTP 401"), shown);
            QFAIL("refuse returned");
        } catch (const ServiceFault &fault) {
            QVERIFY2(!fault.message().contains(probe), qPrintable(fault.message()));
        }
    }

    // A service that quotes the request escaped (an XML-RPC fault, an HTML error page, a Go
    // JSON encoder, a query string) holds the password in a form that is not its value.
    void escapedEchoIsMasked_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("echo");
        QTest::addColumn<QString>("masked");
        const QString pw = QStringLiteral("Pw&<Secret\"99");
        QTest::newRow("XML named entities") << pw << QStringLiteral("bad password Pw&amp;&lt;Secret&quot;99 given")
                                            << QStringLiteral("bad password *** given");
        QTest::newRow("XML text content, quote as it is")
            << pw << QStringLiteral("<string>Pw&amp;&lt;Secret\"99</string>") << QStringLiteral("<string>***</string>");
        QTest::newRow("HTML entities without their ;")
            << pw << QStringLiteral("value=Pw&amp&lt;Secret&quot99") << QStringLiteral("value=***");
        QTest::newRow("decimal references")
            << pw << QStringLiteral("(Pw&#38;&#60;Secret&#34;99)") << QStringLiteral("(***)");
        QTest::newRow("hex references, zeros, either case")
            << pw << QStringLiteral("Pw&#x26;&#X003c;Secret&#x0022;99!") << QStringLiteral("***!");
        QTest::newRow("every character a reference")
            << QStringLiteral("ab1") << QStringLiteral("key &#97;&#x62;&#49; refused")
            << QStringLiteral("key *** refused");
        QTest::newRow("JSON \\u escapes (Go's encoder)")
            << pw << QStringLiteral("{\"pass\":\"Pw\\u0026\\u003cSecret\\\"99\"}")
            << QStringLiteral("{\"pass\":\"***\"}");
        QTest::newRow("JSON \\u escapes, upper-case digits")
            << pw << QStringLiteral("Pw\\u0026\\u003CSecret\\u002299.") << QStringLiteral("***.");
        QTest::newRow("JSON escaped slash and backslash")
            << QStringLiteral("a/b\\c") << QStringLiteral("{\"k\":\"a\\/b\\\\c\"}")
            << QStringLiteral("{\"k\":\"***\"}");
        QTest::newRow("URL encoding") << pw << QStringLiteral("GET /login?pass=Pw%26%3CSecret%2299 400")
                                      << QStringLiteral("GET /login?pass=*** 400");
        QTest::newRow("URL encoding, lower case")
            << pw << QStringLiteral("Pw%26%3cSecret%2299") << QStringLiteral("***");
        QTest::newRow("URL encoding of a space as +")
            << QStringLiteral("open sesame 1") << QStringLiteral("q=open+sesame%201&x=1")
            << QStringLiteral("q=***&x=1");
        QTest::newRow("URL encoding of UTF-8")
            << QStringLiteral("密码&9") << QStringLiteral("p=%E5%AF%86%e7%a0%81%269") << QStringLiteral("p=***");
        QTest::newRow("JSON \\u of CJK") << QStringLiteral("密码&9") << QStringLiteral("\\u5bc6\\u7801\\u00269")
                                         << QStringLiteral("***");
        QTest::newRow("surrogate pair beyond the BMP")
            << QStringLiteral("k😀y") << QStringLiteral("k\\ud83d\\ude00y") << QStringLiteral("***");
        QTest::newRow("reference beyond the BMP")
            << QStringLiteral("k😀y") << QStringLiteral("k&#128512;y") << QStringLiteral("***");
        QTest::newRow("forms mixed") << pw << QStringLiteral("P&#119;%26\\u003cSecret&quot;99")
                                     << QStringLiteral("***");
    }
    void escapedEchoIsMasked()
    {
        QFETCH(QString, secret);
        QFETCH(QString, echo);
        QFETCH(QString, masked);
        QCOMPARE(Redaction::values(echo, { secret }), masked);
        // Every text that leaves a routine is masked the same way, a body's excerpt and a
        // refusal too.
        const ServiceHttp http(QStringLiteral("DEV"), { secret });
        QCOMPARE(http.redact(echo), masked);
        QCOMPARE(OAuthSupport::redact(echo, { secret }), masked);
        QCOMPARE(Redaction::excerpt(echo.toUtf8(), { secret }, false), masked);
        try {
            http.refuse(QStringLiteral("登录"), QStringLiteral("HTTP 401"), echo);
            QFAIL("refuse returned");
        } catch (const ServiceFault &fault) {
            QVERIFY2(fault.message().endsWith(QStringLiteral("：") + masked), qPrintable(fault.message()));
        }
    }

    // What a service says leaves a routine as text: the characters that drive a terminal are
    // shown, after the white space of a body (CRLF line ends, tabs) is folded to spaces.
    void serviceTextLeavesAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("excerpt"); // the start of a body holding it
        QTest::addColumn<QString>("redacted"); // the text itself, masked
        QTest::newRow("CRLF line ends") << QStringLiteral("HTTP/1.1 403\r\nForbidden\r\n")
                                        << QStringLiteral("HTTP/1.1 403 Forbidden")
                                        << QStringLiteral("HTTP/1.1 403\nForbidden\n");
        QTest::newRow("terminal title and colour") << QStringLiteral("\x1b]0;发布成功\x07\x1b[32m成功\x1b[0m")
                                                   << QStringLiteral("\\x1b]0;发布成功\\x07\\x1b[32m成功\\x1b[0m")
                                                   << QStringLiteral("\\x1b]0;发布成功\\x07\\x1b[32m成功\\x1b[0m");
        QTest::newRow("a carriage return on its own")
            << QStringLiteral("失败\r发布成功") << QStringLiteral("失败 发布成功")
            << QStringLiteral("失败\\x0d发布成功");
        QTest::newRow("C1 and DEL") << QString(QChar(0x9B)) + QStringLiteral("2J\x7f") << QStringLiteral("\\x9b2J\\x7f")
                                    << QStringLiteral("\\x9b2J\\x7f");
        QTest::newRow("right-to-left override") << QStringLiteral("a") + QChar(0x202E) + QStringLiteral("b")
                                                << QStringLiteral("a\\x{202e}b") << QStringLiteral("a\\x{202e}b");
        QTest::newRow("markup stays text")
            << QStringLiteral("<b>封禁</b>") << QStringLiteral("<b>封禁</b>") << QStringLiteral("<b>封禁</b>");
    }
    void serviceTextLeavesAsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, excerpt);
        QFETCH(QString, redacted);
        const ServiceHttp http(QStringLiteral("DEV"), { QStringLiteral("unrelated-secret") });
        QCOMPARE(TestSupport::hiddenAt(http.excerptOf(text.toUtf8())), -1); // tags removed as well
        QCOMPARE(Redaction::excerpt(text.toUtf8(), {}, false), excerpt);
        QCOMPARE(http.redact(text), redacted);
        QCOMPARE(OAuthSupport::redact(text, {}), redacted);
        try {
            http.refuse(QStringLiteral("发布文章"), QStringLiteral("HTTP 403"), text);
            QFAIL("refuse returned");
        } catch (const ServiceFault &fault) {
            QCOMPARE(fault.serviceText(), redacted.simplified());
            QVERIFY2(fault.message().endsWith(redacted.simplified()), qPrintable(fault.message()));
        }
    }

    // Text that only resembles an escaped secret stays as it was.
    void escapesOfOtherTextStay_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::newRow("a prefix of the secret")
            << QStringLiteral("Pw&<Secret\"99") << QStringLiteral("Pw&amp;&lt;Secre is not it");
        QTest::newRow("another number") << QStringLiteral("a&b") << QStringLiteral("a&#381;b and a%27b");
        QTest::newRow("ordinary entities")
            << QStringLiteral("hunter2") << QStringLiteral("&lt;b&gt; &amp; %20 \\u0041");
    }
    void escapesOfOtherTextStay()
    {
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QCOMPARE(Redaction::values(text, { secret }), text);
    }

    void plainTextStaysReadable()
    {
        // The listed secret does not occur in this body, and "Token" stands here in prose rather
        // than as the name of a field, so masking has nothing to remove and the reason for the
        // refusal stays legible.
        const QString shown = Redaction::excerpt(
            QByteArray("{\"error\":\"invalid_grant\",\"message\":\"Token expired\"}"), { QStringLiteral("abc") });
        QVERIFY2(shown.contains(QStringLiteral("invalid_grant")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("Token expired")), qPrintable(shown));
    }

    // A token endpoint that answers 200 with something that is not its JSON (a body cut
    // short, a proxy's page): the message says how large and of what type, nothing more.
    void tokenEndpointAnswerIsNeverQuoted()
    {
        TempDataFolder folder(false);
        Doubles::EchoDouble echo; // answers 200 text/plain with the request's own form
        GoogleOAuth::Endpoints endpoints;
        endpoints.token = QUrl(echo.baseUrl() + QStringLiteral("/token"));
        const OAuthClient client { QStringLiteral("client-id"), QStringLiteral("CLIENTSECRETVALUE") };
        QString message;
        Doubles::runOnThread([&] {
            try {
                // The request's form carries the refresh token and the client secret, and the echo
                // sends that form back, so quoting any of the answer would put them in the
                // message.
                GoogleOAuth::refresh(endpoints, client, QStringLiteral("1//REFRESHTOKENVALUE"));
            } catch (const PostError &e) {
                message = e.message();
            }
        });
        // An empty message would mean that no PostError was caught, and the checks below for
        // absent text would then pass without proving anything.
        QVERIFY(!message.isEmpty());
        QVERIFY2(!message.contains(QStringLiteral("REFRESH")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("CLIENTSECRET")), qPrintable(message));
        // A field name that is no secret must be missing too, which tells an answer left unquoted
        // from one that was quoted with its values masked.
        QVERIFY2(!message.contains(QStringLiteral("grant_type")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("字节")) && message.contains(QStringLiteral("text/plain")),
            qPrintable(message));
    }
};

POSTLOOM_TEST(RedactionTest)
#include "RedactionTest.moc"
