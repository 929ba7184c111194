// Accounts that leave through proxies of their own, as a script sets them up and sends: each
// account's requests through its own proxy only (an HTTP proxy forwarding, a SOCKS5 one),
// a proxy that fails giving a failed post with its reason and the health `proxy`, the import
// file's third field, and a list of proxies handed out in turn.

#include "CliFiles.h"
#include "CliProcess.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/ProxyDouble.h"
#include "support/doubles/TelegraphDouble.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

using Doubles::ProxyDouble;

namespace {

// Reads the first column of each row through a read-only connection of its own, so assertions see
// what the table holds and not what the program prints. SQL NULL becomes the text "NULL", which
// keeps it apart from an empty string. If the database cannot be opened or the statement prepared,
// the list is empty.
QStringList rawColumn(const QString &path, const char *sql)
{
    QStringList values;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                values << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
        }
        sqlite3_finalize(stmt);
    }
    // Stands outside the success branch because SQLite can hand back a handle even when opening
    // fails, and that handle has to be closed too.
    sqlite3_close(db);
    return values;
}

// One Telegraph double and one data folder, shared by every command a test runs. The group names
// tie the methods together: addAccount and addArticle file their entries under the two groups that
// send selects, so a send posts each added article from each added account.
class ProxyScene final
{
public:
    ProxyScene()
    {
        telegraph.addAccount(QStringLiteral("tok-1"));
        telegraph.addAccount(QStringLiteral("tok-2"));
        // sites.ini goes into the data folder before the first command runs and points the
        // telegraph type at the double's address.
        QFile ini(cli.file(QStringLiteral("sites.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[telegraph]\nbase_url=%1\n").arg(telegraph.baseUrl()).toUtf8());
    }

    // An account, its token from stdin; `more` after the group (--proxy URL).
    bool addAccount(const QString &name, const QString &token, const QStringList &more = {})
    {
        // The "-" stands where the token would be, and the token follows on stdin with a newline.
        // `more` is appended last, so an empty list adds an account without a proxy.
        return cli.run(QStringList { QStringLiteral("add-account"), name, QStringLiteral("-"),
                           QStringLiteral("telegraph"), QStringLiteral("--group"), QStringLiteral("代理账号") }
                          + more,
                      token.toUtf8() + '\n')
                   .code
            == 0;
    }

    bool addArticle()
    {
        return cli.run({ QStringLiteral("add-article"), QStringLiteral("一篇"), QStringLiteral("-"),
                           QStringLiteral("--group"), QStringLiteral("代理文章") },
                      QByteArrayLiteral("<p>正文</p>"))
                   .code
            == 0;
    }

    // Both waits are 0, so a send with several accounts does not pause between posts. It is const
    // and returns the whole result, since callers need the exit code and the job id on stdout.
    CliProcess::Result send() const
    {
        return cli.run({ QStringLiteral("send"), QStringLiteral("--accounts-group"), QStringLiteral("代理账号"),
            QStringLiteral("--articles-group"), QStringLiteral("代理文章"), QStringLiteral("--schedule"),
            QStringLiteral("full"), QStringLiteral("--wait-post"), QStringLiteral("0"),
            QStringLiteral("--wait-account"), QStringLiteral("0") });
    }

    QString database() const { return cli.file(QStringLiteral("postloom.db")); }

    Doubles::TelegraphDouble telegraph;
    CliProcess cli;
};

// Whether every connection that reached the service through `proxy` carried `token` and
// none carried `other`; false when none reached it.
bool carriedOnly(const ProxyDouble &proxy, const QByteArray &token, const QByteArray &other)
{
    // An empty list must fail here: the loop below would otherwise accept a proxy that was
    // bypassed altogether. The tokens are looked for in the first bytes of each connection, which
    // works because the double is reached over plain HTTP.
    const QList<ProxyDouble::Connection> through = proxy.admitted();
    if (through.isEmpty())
        return false;
    for (const ProxyDouble::Connection &c : through) {
        if (!c.firstBytes.contains(token) || c.firstBytes.contains(other))
            return false;
    }
    return true;
}

} // namespace

// Lets the protocol enum be stored in the QVariant cells of a test's data table, as addColumn and
// QFETCH need.
Q_DECLARE_METATYPE(ProxyDouble::Protocol)

class CliProxyTest final : public QObject
{
    Q_OBJECT

private slots:
    // Gives one account its proxy when it is added and the other through set-proxy, then checks
    // the traffic, the listing and the stored row. Account ids follow the order of adding, so "2"
    // in set-proxy is 作者2.
    void eachAccountLeavesThroughItsOwnProxy()
    {
        ProxyScene scene;
        // The password contains ':' and '@', which are also the separators in a URL's user part;
        // splitting at the wrong one would present other credentials to the proxy.
        ProxyDouble httpProxy(ProxyDouble::Protocol::Http, QStringLiteral("ann"), QStringLiteral("pa:ss@1"));
        ProxyDouble socksProxy(ProxyDouble::Protocol::Socks5, QStringLiteral("bob"), QStringLiteral("pb"));
        QVERIFY(scene.addAccount(
            QStringLiteral("作者1"), QStringLiteral("tok-1"), { QStringLiteral("--proxy"), httpProxy.url() }));
        QVERIFY(scene.addAccount(QStringLiteral("作者2"), QStringLiteral("tok-2")));
        const CliProcess::Result set
            = scene.cli.run({ QStringLiteral("set-proxy"), QStringLiteral("2"), socksProxy.url() });
        QCOMPARE(set.code, 0);
        QCOMPARE(set.outText(), QStringLiteral("2\tsocks5h://127.0.0.1:%1\n").arg(socksProxy.port()));
        QVERIFY(scene.addArticle());

        const CliProcess::Result sent = scene.send();
        QVERIFY2(sent.code == 0, qPrintable(sent.errText()));
        // One article from two accounts makes two pages.
        QCOMPARE(scene.telegraph.pages().size(), 2);
        // Each account's requests (its token in them) through its own proxy, none through the other.
        QVERIFY(carriedOnly(httpProxy, "tok-1", "tok-2"));
        QVERIFY(carriedOnly(socksProxy, "tok-2", "tok-1"));
        QCOMPARE(httpProxy.admitted().first().user, QStringLiteral("ann"));
        QCOMPARE(socksProxy.admitted().first().user, QStringLiteral("bob"));
        // socks5h: the proxy was handed the service's host as the request names it.
        QCOMPARE(socksProxy.admitted().first().targetPort, scene.telegraph.port());

        // The listing shows where each account leaves from, never the proxy's credentials; the
        // table keeps the password sealed.
        const CliProcess::Result list = scene.cli.run({ QStringLiteral("accounts") });
        QCOMPARE(column(list.rows(), 5),
            QStringLiteral("http://127.0.0.1:%1|socks5h://127.0.0.1:%2").arg(httpProxy.port()).arg(socksProxy.port()));
        QVERIFY(!list.outText().contains(QStringLiteral("pa:ss")));
        QVERIFY(!list.outText().contains(QStringLiteral("ann")));
        // In SQL, joining with a NULL gives NULL, which rawColumn would return as "NULL". The
        // prefix check on the first row therefore also shows that neither of its columns is NULL.
        const QStringList stored
            = rawColumn(scene.database(), "SELECT proxy || ' ' || proxy_pass FROM users ORDER BY userid");
        QCOMPARE(stored.size(), 2);
        QVERIFY2(stored[0].startsWith(QStringLiteral("http://ann@127.0.0.1:")), qPrintable(stored[0]));
        QVERIFY(!stored.join(QLatin1Char(' ')).contains(QStringLiteral("pa:ss")));
        // The leading space comes from the join in the query, so this looks for a column that
        // begins with the plain password; a chance "pb" inside the sealed text does not count.
        QVERIFY(!stored.join(QLatin1Char(' ')).contains(QStringLiteral(" pb")));

        // none: the account leaves directly again.
        QCOMPARE(scene.cli.run({ QStringLiteral("set-proxy"), QStringLiteral("1"), QStringLiteral("none") }).code, 0);
        // ifnull is applied to each column separately, so "NULLNULL" proves that both were
        // cleared. An empty string left in either one would shorten the text.
        QCOMPARE(rawColumn(scene.database(),
                     "SELECT ifnull(proxy, 'NULL') || ifnull(proxy_pass, 'NULL') FROM users "
                     "WHERE userid = 1"),
            QStringList { QStringLiteral("NULLNULL") });
    }

    void aFailingProxyFailsThePostNotTheLogin_data()
    {
        QTest::addColumn<ProxyDouble::Protocol>("protocol");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("why");
        QTest::newRow("nothing listens") << ProxyDouble::Protocol::Http << false << QStringLiteral("无法连接代理");
        QTest::newRow("http proxy refuses the password")
            << ProxyDouble::Protocol::Http << true << QStringLiteral("HTTP 407");
        QTest::newRow("socks5 proxy refuses the password")
            << ProxyDouble::Protocol::Socks5 << true << QStringLiteral("拒绝");
    }
    // Each row breaks the proxy in one way, by a port that refuses connections or by a wrong
    // password, and expects the failure to be put down to the proxy in the post, the account
    // listing and the check.
    void aFailingProxyFailsThePostNotTheLogin()
    {
        QFETCH(ProxyDouble::Protocol, protocol);
        QFETCH(bool, listening);
        QFETCH(QString, why);
        ProxyScene scene;
        // The double accepts only "right" while the URL below says "wrong". In the row where
        // nothing listens, the URL takes a refusing port instead and this double stays unused.
        ProxyDouble proxy(protocol, QStringLiteral("ann"), QStringLiteral("right"));
        const QString scheme
            = protocol == ProxyDouble::Protocol::Http ? QStringLiteral("http") : QStringLiteral("socks5h");
        const QString url = QStringLiteral("%1://ann:wrong@127.0.0.1:").arg(scheme)
            + QString::number(listening ? proxy.port() : Doubles::refusingPort());
        QVERIFY(scene.addAccount(QStringLiteral("作者1"), QStringLiteral("tok-1"), { QStringLiteral("--proxy"), url }));
        QVERIFY(scene.addArticle());

        const CliProcess::Result sent = scene.send();
        QCOMPARE(sent.code, 1); // a post failed
        // The service could be reached directly, so zero requests shows that the program did not
        // fall back to a connection without the proxy.
        QCOMPARE(scene.telegraph.requestCount(), 0);
        const QString job = sent.outText().trimmed();
        const QList<QStringList> posts = scene.cli.run({ QStringLiteral("posts"), job }).rows();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].value(4), QStringLiteral("failed"));
        QVERIFY2(posts[0].value(6).startsWith(QStringLiteral("代理不可用：")), qPrintable(posts[0].value(6)));
        QVERIFY2(posts[0].value(6).contains(why), qPrintable(posts[0].value(6)));
        // The reason is shown to the operator and must not repeat the password from the proxy URL.
        QVERIFY(!posts[0].value(6).contains(QStringLiteral("wrong")));
        QCOMPARE(column(scene.cli.run({ QStringLiteral("accounts") }).rows(), 4), QStringLiteral("proxy"));

        // A check finds the same, and says so as a health of its own.
        const CliProcess::Result checked = scene.cli.run({ QStringLiteral("check-accounts") });
        QCOMPARE(checked.code, 1);
        QCOMPARE(column(checked.rows(), 3), QStringLiteral("proxy"));
        QVERIFY2(column(checked.rows(), 4).startsWith(QStringLiteral("代理不可用：")), qPrintable(checked.outText()));
        QCOMPARE(scene.telegraph.requestCount(), 0);
        // Once the proxy is put right, the same account posts.
        if (listening) {
            // Only the password changes, on the same port, so the check can succeed for no other
            // reason. The row without a listener has no proxy to put right.
            const QString right = QStringLiteral("%1://ann:right@127.0.0.1:%2").arg(scheme).arg(proxy.port());
            QCOMPARE(scene.cli.run({ QStringLiteral("set-proxy"), QStringLiteral("1"), right }).code, 0);
            QCOMPARE(scene.cli.run({ QStringLiteral("check-accounts") }).code, 0);
            // A direct connection would also pass the check; an admitted connection shows that it
            // went through the proxy.
            QVERIFY(!proxy.admitted().isEmpty());
        }
    }

    // Five lines, four accounts: the third line is refused for its proxy address, which also makes
    // the exit code 1 although the others are stored. The last line shows that spaces around the
    // field, an upper-case scheme and a further field are tolerated.
    void importTakesTheThirdFieldAsTheProxy()
    {
        ProxyScene scene;
        const QString list = scene.cli.file(QStringLiteral("accounts.txt"));
        writeFile(list,
            QByteArrayLiteral("甲----p1----socks5h://u:pw@127.0.0.1:1080\n"
                              "乙----p2\r\n"
                              "丙----p3----http://proxy.example\n" // no port: skipped, said so
                              "丁----p4----a note\n" // no proxy: ignored, as before
                              "戊----p5---- HTTP://10.1.2.3:3128 ----more\n"));
        const CliProcess::Result result
            = scene.cli.run({ QStringLiteral("import-accounts"), list, QStringLiteral("--group"),
                QStringLiteral("代理账号"), QStringLiteral("--type"), QStringLiteral("telegraph") });
        QCOMPARE(result.code, 1);
        QVERIFY2(result.errText().contains(QStringLiteral("存入 4 个")), qPrintable(result.errText()));
        QVERIFY2(result.errText().contains(QStringLiteral("第 3 行：代理地址")), qPrintable(result.errText()));
        const QList<QStringList> rows = scene.cli.run({ QStringLiteral("accounts") }).rows();
        QCOMPARE(column(rows, 1), QStringLiteral("甲|乙|丁|戊"));
        // The two empty places between the bars are 乙, which has no third field, and 丁, whose
        // third field is a note.
        QCOMPARE(column(rows, 5), QStringLiteral("socks5h://127.0.0.1:1080|||http://10.1.2.3:3128"));
        const QStringList stored = rawColumn(
            scene.database(), "SELECT ifnull(proxy, '') || '|' || ifnull(proxy_pass, '') FROM users ORDER BY userid");
        QVERIFY2(stored[0].startsWith(QStringLiteral("socks5h://u@127.0.0.1:1080|")), qPrintable(stored[0]));
        QVERIFY(!stored[0].contains(QStringLiteral("pw")));
        // Nothing on either side of the bar: an account without a proxy has no stored password
        // either.
        QCOMPARE(stored[1], QStringLiteral("|"));
    }

    void importProxiesHandsThemOutInTurn_data()
    {
        QTest::addColumn<QString>("per");
        QTest::addColumn<QString>("shares"); // each account's proxy, by the proxy's last digit
        // With three proxies, account i counted from 0 gets proxy (i / per) mod 3. For per 1 the
        // fourth account has 3 mod 3 = 0 and starts again at the first; for per 2 the fifth has 4
        // / 2 = 2, the third proxy; for per 9 every quotient is 0.
        QTest::newRow("one each, again from the first") << QStringLiteral("1") << QStringLiteral("1|2|3|1|2");
        QTest::newRow("two each") << QStringLiteral("2") << QStringLiteral("1|1|2|2|3");
        QTest::newRow("more than the accounts") << QStringLiteral("9") << QStringLiteral("1|1|1|1|1");
    }
    void importProxiesHandsThemOutInTurn()
    {
        QFETCH(QString, per);
        QFETCH(QString, shares);
        ProxyScene scene;
        for (int i = 1; i <= 5; ++i)
            QVERIFY(scene.addAccount(QStringLiteral("号%1").arg(i), QStringLiteral("t%1").arg(i)));
        const QString file = scene.cli.file(QStringLiteral("proxies.txt"));
        // A comment, a blank line and a CRLF ending are mixed in and must not take a turn. The
        // ports end in 1, 2 and 3, so the last character of a listed proxy tells which one the
        // account got.
        writeFile(file,
            QByteArrayLiteral("# pool\nsocks5://u1:s1@127.0.0.1:1081\n\nhttp://u2:s2@127.0.0.1:1082\r\n"
                              "https://127.0.0.1:1083\n"));
        const CliProcess::Result result = scene.cli.run({ QStringLiteral("import-proxies"), file,
            QStringLiteral("--group"), QStringLiteral("代理账号"), QStringLiteral("--per"), per });
        QVERIFY2(result.code == 0, qPrintable(result.errText()));
        QVERIFY(!result.outText().contains(QStringLiteral("s1")));
        QStringList got;
        for (const QStringList &row : scene.cli.run({ QStringLiteral("accounts") }).rows())
            got << row.value(5).right(1);
        QCOMPARE(got.join(QLatin1Char('|')), shares);

        // A line that is not a proxy changes nothing.
        writeFile(file, QByteArrayLiteral("socks5://127.0.0.1:2001\nsocks4://127.0.0.1:2002\n"));
        // The good line comes first on purpose: were it handed to all five accounts before the
        // second was refused, the first data row would read 1|1|1|1|1 instead of 1|2|3|1|2.
        const CliProcess::Result refused = scene.cli.run(
            { QStringLiteral("import-proxies"), file, QStringLiteral("--group"), QStringLiteral("代理账号") });
        QVERIFY(refused.code != 0);
        QVERIFY2(refused.errText().contains(QStringLiteral("第 2 行")), qPrintable(refused.errText()));
        QStringList after;
        for (const QStringList &row : scene.cli.run({ QStringLiteral("accounts") }).rows())
            after << row.value(5).right(1);
        QCOMPARE(after.join(QLatin1Char('|')), shares);
    }
};

POSTLOOM_TEST(CliProxyTest)
#include "CliProxyTest.moc"
