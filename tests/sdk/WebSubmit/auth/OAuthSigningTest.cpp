/*
 * Checks how OAuth 1.0a requests are signed and how sites.ini is edited and read. The signing
 * tests go from percent encoding through the base string and HMAC-SHA1 to the finished
 * Authorization header. The sites.ini tests change text with SitesIniFile and read it back with
 * SiteConfig; these are two readers of one format and must agree on it. The last test goes through
 * the real file and switches the injected key, which is shared by the whole process.
 */
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/auth/OAuth1.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

using namespace Harbek::WebSubmit;

// OAuth 1.0a signing against the worked examples of RFC 5849, and the editing of sites.ini
// that keeps the OAuth client settings.
class OAuthSigningTest final : public QObject
{
    Q_OBJECT

private slots:
    void percentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // The signature covers the encoded bytes, so one character encoded differently from the
        // server makes the whole request fail. These are the characters OAuth leaves as they are.
        QTest::newRow("unreserved stay") << QStringLiteral("AZaz09-._~") << QByteArray("AZaz09-._~");
        // A space must become %20; the + of form encoding would give another signature.
        QTest::newRow("space and plus") << QStringLiteral("Ladies + Gentlemen")
                                        << QByteArray("Ladies%20%2B%20Gentlemen");
        // The characters ! * ' ( ) are left alone by many URL encoders, but OAuth requires them to
        // be encoded.
        QTest::newRow("sub-delims") << QStringLiteral("Dogs, Cats & Mice!*'()")
                                    << QByteArray("Dogs%2C%20Cats%20%26%20Mice%21%2A%27%28%29");
        QTest::newRow("gen-delims") << QStringLiteral(":/?#[]@=") << QByteArray("%3A%2F%3F%23%5B%5D%40%3D");
        QTest::newRow("percent itself") << QStringLiteral("100%") << QByteArray("100%25");
        QTest::newRow("UTF-8, upper-case hex") << QStringLiteral("☃ é") << QByteArray("%E2%98%83%20%C3%A9");
    }
    void percentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(OAuthSupport::percentEncode(text), encoded);
        // And back: what a server decodes is what was meant.
        QCOMPARE(OAuthSupport::parseForm("k=" + encoded).value(0).second, text);
    }

    // RFC 5849 3.4.1.1: query and body parameters decoded (`+` too), repeated names sorted
    // by value, empty values kept, realm and oauth_signature left out.
    void baseStringOfTheWorkedExample()
    {
        // Follow b5: %3D%253D decodes to =%3D, is encoded again to %3D%253D, and the joined
        // parameter string is encoded once more, which gives %253D%25253D in the expected text.
        // Leaving out the decoding step would add one level too many.
        const QUrl url(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
        const OAuth1::Params protocol { { QStringLiteral("realm"), QStringLiteral("Example") },
            { QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2") },
            { QStringLiteral("oauth_token"), QStringLiteral("kkg2d1bg8f75shh5") },
            { QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1") },
            { QStringLiteral("oauth_timestamp"), QStringLiteral("137131201") },
            { QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a") },
            { QStringLiteral("oauth_signature"), QStringLiteral("bYT5CMsGcbgUdFHObYMEfcx6bsw=") } };
        // The method is passed in lower case and must come out as POST. In the body, c2 has no
        // equals sign and counts as empty, and 2+q means "2 q", which sorts before the other a3
        // value, a. Sorting works on encoded names: c%40 comes before c2 because % is lower than
        // 2, while the decoded c@ would come after it.
        QCOMPARE(OAuth1::baseString("post", url, "c2&a3=2+q", protocol),
            QByteArray(
                "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
                "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26"
                "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5"));
    }

    // RFC 5849 1.2: the photo request, whose secrets the RFC gives, signed with HMAC-SHA1.
    void signatureOfTheWorkedExample()
    {
        const QUrl url(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
        const OAuth1::Params protocol { { QStringLiteral("oauth_consumer_key"), QStringLiteral("dpf43f3p2l4k3l03") },
            { QStringLiteral("oauth_token"), QStringLiteral("nnpp935s01sl7vtp") },
            { QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1") },
            { QStringLiteral("oauth_timestamp"), QStringLiteral("137131202") },
            { QStringLiteral("oauth_nonce"), QStringLiteral("chapoH") } };
        // The base string is compared before the signature, so a failure shows whether the
        // parameters or the HMAC are wrong.
        const QByteArray base = OAuth1::baseString("GET", url, QByteArray(), protocol);
        QCOMPARE(base,
            QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
                       "dpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp"
                       "%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal"));
        // The two secrets are the client's and the token's, in that order; joined by & they form
        // the HMAC key. The result is Base64: 28 characters for the 20 bytes of SHA-1.
        QCOMPARE(OAuth1::hmacSha1(base, QStringLiteral("kd94hf93k423kf44"), QStringLiteral("pfkkdhi9sl3r4s00")),
            QByteArray("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
    }

    // RFC 5849 3.4.1.2: scheme and host in lower case, a default port dropped, the path kept.
    void baseStringUri_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("uri");
        // Port 80 is dropped because it is the default for http, and the query is not part of the
        // URI. The path keeps its upper-case X and its %20.
        QTest::newRow("RFC example") << QStringLiteral("HTTP://EXAMPLE.COM:80/r%20v/X?id=123")
                                     << QByteArray("http://example.com/r%20v/X");
        QTest::newRow("other port kept") << QStringLiteral("https://www.example.net:8080/?q=1")
                                         << QByteArray("https://www.example.net:8080/");
        QTest::newRow("https default port") << QStringLiteral("https://api.tumblr.com:443/v2/blog/a/post")
                                            << QByteArray("https://api.tumblr.com/v2/blog/a/post");
        // An empty path becomes a single slash, while port 5000 stays.
        QTest::newRow("empty path") << QStringLiteral("http://127.0.0.1:5000") << QByteArray("http://127.0.0.1:5000/");
    }
    void baseStringUri()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, uri);
        const QByteArray base = OAuth1::baseString("GET", QUrl(url), QByteArray(), {});
        // The base string has three parts joined by &, and an & inside a part is encoded, so the
        // split is exact and part 1 is the URI. It is decoded once: %2520 turns back into the %20
        // that the expected path contains.
        QCOMPARE(QByteArray::fromPercentEncoding(base.split('&').at(1)), uri);
    }

    void authorizationHeaderCarriesTheSignedParameters()
    {
        const QUrl url(QStringLiteral("https://www.tumblr.com/oauth/request_token"));
        // The last two fields, token and token secret, are empty, as when the first request token
        // is asked for.
        const OAuth1::Credentials credentials { QStringLiteral("key"), QStringLiteral("sec ret"), QString(),
            QString() };
        const OAuth1::Params extra { { QStringLiteral("oauth_callback"),
            QStringLiteral("http://127.0.0.1:5123/callback") } };
        // Nonce and timestamp are passed in, so the header is the same on each run.
        const QByteArray header = OAuth1::authorization(
            "POST", url, QByteArray(), credentials, extra, QStringLiteral("n0nce"), QStringLiteral("1700000000"));
        QVERIFY(header.startsWith("OAuth "));
        QVERIFY2(header.contains("oauth_callback=\"http%3A%2F%2F127.0.0.1%3A5123%2Fcallback\""), header.constData());
        QVERIFY(!header.contains("oauth_token=")); // no token before there is one
        OAuth1::Params sent;
        // Skips the six characters of "OAuth ". Splitting at commas is safe to rely on here
        // because a comma inside a value is encoded as %2C.
        for (const QByteArray &part : header.mid(6).split(',')) {
            const QByteArray item = part.trimmed();
            const qsizetype eq = item.indexOf('=');
            // An item looks like oauth_nonce="n0nce". With the equals sign at 11, mid(13) skips it
            // and the opening quote, and chopped(1) removes the closing one.
            sent.append({ QString::fromLatin1(item.left(eq)),
                QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 2).chopped(1))) });
        }
        QString signature;
        for (const auto &[name, value] : std::as_const(sent)) {
            if (name == QLatin1String("oauth_signature"))
                signature = value;
        }
        // What was signed is what the header says, the header's signature left out.
        QCOMPARE(signature.toLatin1(),
            OAuth1::hmacSha1(
                OAuth1::baseString("POST", url, QByteArray(), sent), QStringLiteral("sec ret"), QString()));
    }

    // ---- sites.ini ------------------------------------------------------------------------

    void editingKeepsWhatTheOperatorWrote_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        // Comments, blank lines and the order of keys in this sample are the operator's work. The
        // rows compare the complete text, so losing any of that fails the test.
        const QString sample = QStringLiteral("; my endpoints\n[Blogger]\nbase_url=https://old.example\n# keep "
                                              "me\nextra=1\n\n[ghost]\nbase_url=https://g.example\n");
        // The section header keeps the spelling found in the file, while the key takes the
        // spelling passed in.
        QTest::newRow("replace in place, section case ignored")
            << sample << QStringLiteral("blogger") << QStringLiteral("BASE_URL")
            << QStringLiteral("https://new.example")
            << QStringLiteral("; my endpoints\n[Blogger]\nBASE_URL=https://new.example\n# keep "
                              "me\nextra=1\n\n[ghost]\nbase_url=https://g.example\n");
        // The new line goes directly after extra=1, before the blank line that separates the
        // sections, so it does not end up looking like part of [ghost].
        QTest::newRow("new key after the section's last key")
            << sample << QStringLiteral("blogger") << QStringLiteral("client_id") << QStringLiteral("cid")
            << QStringLiteral("; my endpoints\n[Blogger]\nbase_url=https://old.example\n# keep "
                              "me\nextra=1\nclient_id=cid\n\n[ghost]\nbase_url=https://g.example\n");
        // An empty line is put before the new header. With an empty file, as in the last row,
        // there is none.
        QTest::newRow("new section at the end")
            << sample << QStringLiteral("tumblr") << QStringLiteral("consumer_key") << QStringLiteral("ck")
            << sample + QStringLiteral("\n[tumblr]\nconsumer_key=ck\n");
        // The header stays even though its section has no keys left.
        QTest::newRow("empty value removes the line")
            << sample << QStringLiteral("ghost") << QStringLiteral("base_url") << QString()
            << QStringLiteral(
                   "; my endpoints\n[Blogger]\nbase_url=https://old.example\n# keep me\nextra=1\n\n[ghost]\n");
        QTest::newRow("repeated key collapses to one")
            << QStringLiteral("[proxy]\nhost=a\nhost=b\n") << QStringLiteral("proxy") << QStringLiteral("host")
            << QStringLiteral("c") << QStringLiteral("[proxy]\nhost=c\n");
        // The later base_url is the one readers use, so that line is changed. The earlier one is
        // removed, leaving the first [ghost] header with nothing below it.
        QTest::newRow("a repeated section: the line that counts is set, the others go")
            << QStringLiteral(
                   "[ghost]\nbase_url=https://a.example\n[blogger]\nx=1\n[Ghost]\nbase_url=https://b.example\n")
            << QStringLiteral("ghost") << QStringLiteral("base_url") << QStringLiteral("https://c.example")
            << QStringLiteral("[ghost]\n[blogger]\nx=1\n[Ghost]\nbase_url=https://c.example\n");
        // client_id goes after admin=1 in the last block, and the base_url in the first block is
        // not moved.
        QTest::newRow("a repeated section: a new name joins its last block")
            << QStringLiteral("[ghost]\nbase_url=https://a.example\n\n[blogger]\nx=1\n\n[ghost]\nadmin=1\n")
            << QStringLiteral("ghost") << QStringLiteral("client_id") << QStringLiteral("cid")
            << QStringLiteral(
                   "[ghost]\nbase_url=https://a.example\n\n[blogger]\nx=1\n\n[ghost]\nadmin=1\nclient_id=cid\n");
        // Line breaks inside the value are removed and the spaces at its ends trimmed. Written as
        // given, the value would open a [blogger] section and set its base_url.
        QTest::newRow("a line break cannot start a line")
            << QString() << QStringLiteral("proxy") << QStringLiteral("user")
            << QStringLiteral(" me\n[blogger]\r\nbase_url=x ")
            << QStringLiteral("[proxy]\nuser=me[blogger]base_url=x\n");
    }
    void editingKeepsWhatTheOperatorWrote()
    {
        QFETCH(QString, before);
        QFETCH(QString, section);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, after);
        SitesIniFile file = SitesIniFile::fromText(before);
        file.setValue(section, name, value);
        QCOMPARE(file.text(), after);
        // SiteConfig reads back what was set.
        QCOMPARE(SiteConfig::fromText(file.text()).value(section, name), file.value(section, name));
    }

    // The dialog and the routines read a section written twice the same way: the blocks are
    // merged and the last line of a name wins, whichever block holds it.
    void repeatedSectionReadsTheSameForDialogAndRoutines()
    {
        const QString text = QStringLiteral("[ghost]\nbase_url=https://first.example\nclient_id=only-first\n"
                                            "[proxy]\nhost=h\n"
                                            "[GHOST]\nBASE_URL=https://last.example\nadmin=only-last\n");
        const SitesIniFile file = SitesIniFile::fromText(text);
        const SiteConfig config = SiteConfig::fromText(text);
        // base_url is in both blocks, client_id only in the first, admin only in the last and
        // missing in neither, which covers the ways a merge can go. BASE_URL in the second block
        // must count as the same name as base_url.
        for (const char *name : { "base_url", "client_id", "admin", "missing" }) {
            const QString n = QString::fromLatin1(name);
            QCOMPARE(file.value(QStringLiteral("ghost"), n), config.value(QStringLiteral("ghost"), n));
        }
        QCOMPARE(
            config.value(QStringLiteral("ghost"), QStringLiteral("base_url")), QStringLiteral("https://last.example"));
        QCOMPARE(config.value(QStringLiteral("ghost"), QStringLiteral("client_id")), QStringLiteral("only-first"));
        QCOMPARE(config.baseUrl(QStringLiteral("ghost"), QUrl()), QUrl(QStringLiteral("https://last.example")));

        // A value saved by the dialog is the one the routines then use.
        SitesIniFile edited = file;
        // Only base_url is set. client_id lives in the first block and must still be found
        // afterwards, so the edit may not drop that block.
        edited.setValue(QStringLiteral("ghost"), QStringLiteral("base_url"), QStringLiteral("https://saved.example"));
        QCOMPARE(SiteConfig::fromText(edited.text()).value(QStringLiteral("ghost"), QStringLiteral("base_url")),
            QStringLiteral("https://saved.example"));
        QCOMPARE(edited.value(QStringLiteral("ghost"), QStringLiteral("client_id")), QStringLiteral("only-first"));
    }

    void sealedSecretsOpenOnlyForTheirUser()
    {
        TempDataFolder folder(false);
        SitesIniFile file = SitesIniFile::load();
        file.setValue(QStringLiteral("proxy"), QStringLiteral("type"), QStringLiteral("socks5"));
        file.setValue(QStringLiteral("proxy"), QStringLiteral("host"), QStringLiteral("10.0.0.2"));
        file.setValue(QStringLiteral("proxy"), QStringLiteral("port"), QStringLiteral("1080"));
        // setSecret stores the value sealed, unlike setValue, which writes it as readable text.
        file.setSecret(QStringLiteral("proxy"), QStringLiteral("password"), QStringLiteral("pr0xy-pw"));
        file.setSecret(QStringLiteral("blogger"), QStringLiteral("client_secret"), QStringLiteral("g-secret"));
        QVERIFY(file.save());

        // Reads the bytes without either ini class, since both could hide a secret stored in the
        // clear by giving back the expected value.
        QFile raw(SiteConfig::filePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray onDisk = raw.readAll();
        QVERIFY(!onDisk.contains("pr0xy-pw") && !onDisk.contains("g-secret"));

        // Loaded afresh from the file, so the secrets have to be opened from what save() wrote.
        const SiteConfig config = SiteConfig::load();
        QCOMPARE(config.secret(QStringLiteral("blogger"), QStringLiteral("client_secret")), QStringLiteral("g-secret"));
        QCOMPARE(config.proxy()->password, QStringLiteral("pr0xy-pw"));
        // A plain value written by hand is taken as it stands.
        QCOMPARE(SiteConfig::fromText(QStringLiteral("[tumblr]\nconsumer_secret=typed\n"))
                     .secret(QStringLiteral("tumblr"), QStringLiteral("consumer_secret")),
            QStringLiteral("typed"));

        // Stands for another user reading the same file: the settings are there, but the seals
        // were made under a different key.
        Harbek::Helper::UserKey::inject(TempDataFolder::otherKey());
        QVERIFY_THROWS_EXCEPTION(PostError, SiteConfig::load().proxy());
        try {
            // A secret that cannot be opened must throw. An empty result or the sealed text would
            // otherwise be sent to the site as the client secret.
            SiteConfig::load().secret(QStringLiteral("blogger"), QStringLiteral("client_secret"));
            QFAIL("a foreign seal was opened");
        } catch (const PostError &e) {
            // The message has to name the site settings (站点设置), where the user can enter the
            // secret again, and must not show the raw stored text.
            QVERIFY2(
                e.message().contains(QStringLiteral("站点设置")) && !e.message().contains(QStringLiteral("PLSEAL")),
                qPrintable(e.message()));
        }
        // Tests that run later in this process expect the test key.
        Harbek::Helper::UserKey::inject(TempDataFolder::testKey());
    }
};

POSTLOOM_TEST(OAuthSigningTest)
#include "OAuthSigningTest.moc"
