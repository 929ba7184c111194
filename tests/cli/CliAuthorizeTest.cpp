// authorize against the Google and Tumblr doubles, as on a server: the consent address comes
// out on stdout; the browser either comes back to the loopback port by itself (same machine)
// or, on another machine, its final address is pasted on stdin. The credential is stored as
// the account's password (check-accounts then finds the account ok); a pasted address that
// is not this authorisation's is refused and the wait goes on; a refused consent leaves the
// password alone; an account of a site type without authorisation is told so.

#include "CliProcess.h"
#include "support/TestRegistry.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/TestBrowser.h"
#include "support/doubles/TumblrDouble.h"

#include <httplib.h>

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrlQuery>

namespace {

// Each test builds a Scene, which writes a sites.ini that points the command line tool at the two
// doubles and gives it the client credentials below. Accounts are first stored with a placeholder
// password, then authorize runs as a child process whose first stdout line is the consent address.
// The test ends the consent through TestBrowser, or through finalAddress and a paste on stdin.
// Exit codes, stderr, a later check-accounts and the doubles' own counters then show what
// happened.
const QString GoogleId = QStringLiteral("cid-7.apps.googleusercontent.com");
const QString GoogleSecret = QStringLiteral("g-secret-Qm2");
const QString TumblrKey = QStringLiteral("tumblr-ck-7");
const QString TumblrSecret = QStringLiteral("t-secret-Wp5");
// The password each account is created with. The check-accounts status must not be "ok" while it
// is still stored, so an "ok" after authorize means that it was replaced.
const QString Placeholder = QStringLiteral("待授权");

// How the consent's end reaches the command.
enum class Return { Browser, Pasted, PastedAfterForeign };

// Members are built in the order declared and destroyed in reverse, so both doubles exist before
// the constructor body asks for their addresses, and they outlive cli.
struct Scene
{
    Doubles::GoogleDouble google { GoogleId, GoogleSecret };
    Doubles::TumblrDouble tumblr { TumblrKey, TumblrSecret };
    Doubles::TestBrowser browser;
    CliProcess cli;

    Scene()
    {
        google.addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("8070105920543249955"),
            QStringLiteral("https://alice.blogspot.com/"));
        // Consent is granted by default; a test that needs a refusal turns it off after
        // construction and before the consent address is opened.
        google.setConsent(QStringLiteral("alice@gmail.com"), true);
        tumblr.addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        tumblr.setConsent(QStringLiteral("alice"), true);
        // The file closes when ini goes out of scope at the end of the constructor, so its content
        // is written out before the first run of the tool reads it.
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[blogger]\nbase_url=%1\nclient_id=%2\nclient_secret=%3\n"
                                     "[tumblr]\nbase_url=%4\nconsumer_key=%5\nconsumer_secret=%6\n")
                          .arg(google.baseUrl(), GoogleId, GoogleSecret, tumblr.baseUrl(), TumblrKey, TumblrSecret)
                          .toUtf8());
    }

    // The password goes in on stdin, with "-" standing in its place among the arguments. The type
    // is always given, because one login may exist under two types. True means the tool exited
    // with 0.
    bool addAccount(const QString &login, const QString &type)
    {
        return cli.run({ QStringLiteral("add-account"), login, QStringLiteral("-"), type, QStringLiteral("--group"),
                           QStringLiteral("博客") },
                      Placeholder.toUtf8() + '\n')
                   .code
            == 0;
    }

    // Unlike cli.run, this returns at once, so the caller can read the consent address and write
    // to stdin while the tool waits. It uses the data folder of cli, where addAccount has stored
    // the accounts. The caller owns the process.
    void start(QProcess &process, const QStringList &args) const
    {
        process.setProcessEnvironment(CliProcess::headless(cli.home()));
        process.start(CliProcess::executable(), QStringList { QStringLiteral("--data"), cli.dataFolder() } + args);
    }
};

// What a browser on another machine shows at the end of the consent: the address the
// service sends it on to (this machine's loopback port, which it cannot reach there).
QString finalAddress(const QUrl &consent)
{
    httplib::Client client(consent.host().toStdString(), consent.port());
    // The client does not follow redirects unless told to, so the Location header stays readable
    // and the loopback port is never contacted. Get wants only path and query: scheme, host and
    // port are cut off, leaving for example /auth?state=x, still percent-encoded.
    const httplib::Result result
        = client.Get(consent.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString());
    // Any 3xx passes, since 302 / 100 is 3, while 200 gives 2 and 404 gives 4. A failed request
    // has no response to look into, so it is tested first. The empty string returned here fails
    // the callers' checks on the address.
    if (!result || result->status / 100 != 3)
        return QString();
    return QString::fromStdString(result->get_header_value("Location"));
}

// The same address with its state or request token replaced: another authorisation's.
QString foreignAddress(const QString &address)
{
    QUrl url(address);
    QUrlQuery query(url);
    // An OAuth 2 address carries state and an OAuth 1 address carries oauth_token. Only a name
    // that is present is replaced, so one function serves both services, and all other parameters
    // stay as they were.
    for (const QString &name : { QStringLiteral("state"), QStringLiteral("oauth_token") }) {
        if (query.hasQueryItem(name)) {
            query.removeQueryItem(name);
            query.addQueryItem(name, QStringLiteral("forged"));
        }
    }
    // QUrlQuery works on its own copy of the query, so the changes reach the address only when it
    // is set back.
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table of
// rows for the slot it is named after.
class CliAuthorizeTest final : public QObject
{
    Q_OBJECT
private slots:
    void authorizesOnAServer_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("login");
        QTest::addColumn<Return>("how");
        // Two site types with three ways of return make six rows. The values are plain C strings
        // because addRow formats the type with %s.
        for (const auto &[type, login] :
            { std::pair { "blogger", "alice.blogspot.com" }, { "tumblr", "alice-blog" } }) {
            QTest::addRow("%s, browser on this machine", type) << type << login << Return::Browser;
            QTest::addRow("%s, address pasted", type) << type << login << Return::Pasted;
            QTest::addRow("%s, another authorisation's address first", type)
                << type << login << Return::PastedAfterForeign;
        }
    }
    void authorizesOnAServer()
    {
        QFETCH(QString, type);
        QFETCH(QString, login);
        QFETCH(Return, how);
        Scene scene;
        QVERIFY(scene.addAccount(login, type));

        QProcess process;
        scene.start(process, { QStringLiteral("authorize"), login });
        QVERIFY(process.waitForStarted(30000));
        // Waiting for a whole line keeps readLine from returning half an address. The macro runs
        // the event loop between its checks, which lets QProcess take in the output.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 30000);
        const QUrl consent(QString::fromUtf8(process.readLine()).trimmed());
        QVERIFY2(consent.toString().startsWith(
                     type == QLatin1String("blogger") ? scene.google.baseUrl() : scene.tumblr.baseUrl()),
            qPrintable(consent.toString()));

        // Reading stderr empties it, so the parts are collected here and the checks after the exit
        // see everything the tool said.
        QString errors;
        if (how == Return::Browser) {
            // With stdin closed no address can be pasted, so the authorisation can only finish
            // through the loopback port.
            process.closeWriteChannel();
            scene.browser.opener()(consent);
        } else {
            const QString address = finalAddress(consent);
            QVERIFY2(QUrl(address).path() == QLatin1String("/callback"), qPrintable(address));
            if (how == Return::PastedAfterForeign) {
                process.write(foreignAddress(address).toUtf8() + '\n');
                // The macro evaluates this expression again and again. Each pass appends what is
                // new and searches the whole text, so a message split over two reads is still
                // found.
                QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromUtf8(process.readAllStandardError()))
                                             .contains(QStringLiteral("没有被接受")),
                    30000);
                QCOMPARE(process.state(), QProcess::Running); // still waiting for the real one
            }
            process.write(address.toUtf8() + '\n');
        }
        QVERIFY(process.waitForFinished(60000));
        errors += QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(errors.contains(QStringLiteral("授权成功")), qPrintable(errors));
        // The client secret must not show up in what the tool prints for the user, on any of the
        // three ways.
        QVERIFY(!errors.contains(type == QLatin1String("blogger") ? GoogleSecret : TumblrSecret));

        // The stored credential works: the account checks ok.
        const CliProcess::Result checked = scene.cli.run({ QStringLiteral("check-accounts") });
        // In a check-accounts row, column 1 is the login and column 3 the outcome.
        QCOMPARE(checked.rows().size(), 1);
        QCOMPARE(checked.rows().at(0).value(1), login);
        QCOMPARE(checked.rows().at(0).value(3), QStringLiteral("ok"));
        QCOMPARE(checked.code, 0);
        // One code was exchanged for a token. In the row with the foreign address this also shows
        // that the refused paste did not lead to a grant of its own.
        if (type == QLatin1String("blogger"))
            QCOMPARE(scene.google.tokensGranted(QStringLiteral("authorization_code")), 1);
    }

    void refusedConsentLeavesThePassword()
    {
        Scene scene;
        scene.google.setConsent(QStringLiteral("alice@gmail.com"), false);
        QVERIFY(scene.addAccount(QStringLiteral("alice.blogspot.com"), QStringLiteral("blogger")));
        QProcess process;
        // The account is named by number here instead of by login; it is the only one in this
        // scene.
        scene.start(process, { QStringLiteral("authorize"), QStringLiteral("1") });
        QVERIFY(process.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 30000);
        const QString address = finalAddress(QUrl(QString::fromUtf8(process.readLine()).trimmed()));
        // A refusal is a redirect too, so finalAddress still returns a callback address, now with
        // an error in it. Checking it first shows that the tool is really given a refusal.
        QVERIFY2(address.contains(QStringLiteral("error=access_denied")), qPrintable(address));
        process.write(address.toUtf8() + '\n');
        QVERIFY(process.waitForFinished(60000));
        // A refused consent exits with 1, apart from the 2 used when the account named cannot be
        // authorised at all.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("拒绝")));
        // The account still holds what it had: its check fails as before.
        const CliProcess::Result checked = scene.cli.run({ QStringLiteral("check-accounts") });
        QCOMPARE(checked.rows().size(), 1);
        QVERIFY(checked.rows().at(0).value(3) != QLatin1String("ok"));
        QCOMPARE(scene.google.tokensGranted(QStringLiteral("authorization_code")), 0);
    }

    void accountsThatNeedNoAuthorization_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("a Telegraph account") << QStringList { QStringLiteral("作者") } << 2 << "不需要授权";
        QTest::newRow("no such account") << QStringList { QStringLiteral("nobody") } << 2 << "找不到账号";
        // The login matches both a Telegraph and a Tumblr account, so the message has to name the
        // option that tells them apart.
        QTest::newRow("one login name, two site types") << QStringList { QStringLiteral("same-name") } << 2 << "--type";
        QTest::newRow("narrowed by --type to the Telegraph one")
            << QStringList { QStringLiteral("same-name"), QStringLiteral("--type"), QStringLiteral("telegraph") } << 2
            << "不需要授权";
    }
    // All three accounts are stored for every row, so the rows differ only in the arguments given
    // to authorize.
    void accountsThatNeedNoAuthorization()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        Scene scene;
        QVERIFY(scene.addAccount(QStringLiteral("作者"), QStringLiteral("telegraph")));
        QVERIFY(scene.addAccount(QStringLiteral("same-name"), QStringLiteral("telegraph")));
        QVERIFY(scene.addAccount(QStringLiteral("same-name"), QStringLiteral("tumblr")));
        const CliProcess::Result result = scene.cli.run(QStringList { QStringLiteral("authorize") } + args);
        QCOMPARE(result.code, code);
        QVERIFY2(result.errText().contains(message), qPrintable(result.errText()));
        QVERIFY(result.out.isEmpty()); // no consent address
        // One of the two accounts called same-name is a Tumblr one. No request at the double shows
        // that the tool did not pick it and begin an authorisation.
        QCOMPARE(scene.tumblr.requestCount(), 0);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a source
// file and not in a header.
POSTLOOM_TEST(CliAuthorizeTest)
#include "CliAuthorizeTest.moc"
