// The accounts' own proxies in the window: the editor's proxy fields (the password masked
// and kept apart from the URL, a wrong URL refused), its 测试 against a real proxy, the
// page's 代理 column that never shows credentials, and 分配代理 handing a list out in turn.

#include "AccountsTestSupport.h"

#include "accounts/AccountListModel.h"
#include "accounts/FormUserEdit.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmInputStr_More.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "storage/HealthRows.h"
#include "support/TestRegistry.h"
#include "support/doubles/BrokenServers.h"
#include "support/doubles/EchoDouble.h"
#include "support/doubles/ProxyDouble.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace AccountTest;
using Doubles::ProxyDouble;
using Harbek::ConfigFrm::Dialogs;
using Harbek::ConfigFrm::FrmInputStr_More;

namespace {

QString storedProxy(const QString &userid)
{
    return scalar(
        QStringLiteral("SELECT ifnull(proxy, '') || '|' || ifnull(proxy_pass, '') FROM users WHERE userid = ?"),
        { userid.toLongLong() })
        .toString();
}

} // namespace

class AccountProxyPageTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void editorKeepsTheProxyPasswordMasked()
    {
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        const QString id = addUser(QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("devto"), g);
        UserControl_Users page;
        page.GetRun();
        page.listView1->selectRows({ 0 });
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            QCOMPARE(d->textBoxProxy->text(), QString());
            QCOMPARE(d->textBoxProxyPass->echoMode(), QLineEdit::Password);
            d->textBoxProxy->setText(QStringLiteral(" socks5h://ann@127.0.0.1:1080 "));
            d->textBoxProxyPass->setText(QStringLiteral("p:w@x"));
            d->button1->click();
        });
        page.findChild<QAction *>(QStringLiteral("编辑账号ToolStripMenuItem"))->trigger();
        const QString stored = storedProxy(id);
        QVERIFY2(stored.startsWith(QStringLiteral("socks5h://ann@127.0.0.1:1080|")), qPrintable(stored));
        QVERIFY(!stored.contains(QStringLiteral("p:w@x"))); // sealed
        QCOMPARE(SqlHelper::getAccount(id.toLongLong())->proxyPassword, std::optional(QStringLiteral("p:w@x")));
        QTRY_COMPARE(cell(page, 0, AccountListModel::Proxy).toString(), QStringLiteral("socks5h://127.0.0.1:1080"));

        // Opened again: the URL without the password, the password in the masked field; emptied,
        // the account has none.
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            QCOMPARE(d->textBoxProxy->text(), QStringLiteral("socks5h://ann@127.0.0.1:1080"));
            QCOMPARE(d->textBoxProxyPass->text(), QStringLiteral("p:w@x"));
            d->textBoxProxy->clear();
            d->button1->click();
        });
        page.findChild<QAction *>(QStringLiteral("编辑账号ToolStripMenuItem"))->trigger();
        QCOMPARE(storedProxy(id), QStringLiteral("|"));
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void editorRefusesAProxyItCannotUse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("why");
        QTest::newRow("no port") << "http://proxy.example"
                                 << ""
                                 << "缺少端口";
        QTest::newRow("unknown scheme") << "socks4://proxy.example:1080"
                                        << ""
                                        << "socks5h://";
        QTest::newRow("a password without a user") << "http://proxy.example:3128"
                                                   << "secret"
                                                   << "没有用户名";
    }
    void editorRefusesAProxyItCannotUse()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(QString, why);
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        FormUserEdit form(QStringLiteral("n"), QStringLiteral("p"), webTypeLabel(QStringLiteral("devto")),
            GlobalConfig::MakeLabel(QStringLiteral("组"), g));
        form.show();
        form.textBoxProxy->setText(url);
        form.textBoxProxyPass->setText(password);
        form.button1->click();
        QVERIFY(form.isVisible());
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        QVERIFY2(Dialogs::shown().first().text.contains(why), qPrintable(Dialogs::shown().first().text));
        QVERIFY(!Dialogs::shown().first().text.contains(QStringLiteral("secret")));
    }

    // 测试 asks the service's address through the proxy alone: no login, the account's own
    // fields untouched.
    void testButtonTriesTheProxyAlone_data()
    {
        QTest::addColumn<QString>("offered"); // user:password in the URL
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("says");
        QTest::newRow("right credentials") << "ann:right" << true << true << "代理可用";
        QTest::newRow("wrong credentials") << "ann:wrong" << true << false << "代理不可用";
        QTest::newRow("nothing listens") << "ann:right" << false << false << "代理不可用";
    }
    void testButtonTriesTheProxyAlone()
    {
        QFETCH(QString, offered);
        QFETCH(bool, listening);
        QFETCH(bool, usable);
        QFETCH(QString, says);
        Fixture f;
        Doubles::EchoDouble service;
        writeFile(f.folder.file(QStringLiteral("sites.ini")),
            QStringLiteral("[devto]\nbase_url=%1\n").arg(service.baseUrl()).toUtf8());
        Harbek::WebSubmit::SiteConfig::readAgain();
        ProxyDouble proxy(ProxyDouble::Protocol::Socks5, QStringLiteral("ann"), QStringLiteral("right"));
        const int port = listening ? proxy.port() : Doubles::refusingPort();
        FormUserEdit form;
        form.show();
        choose(form.ComboBox_WebType, webTypeLabel(QStringLiteral("devto")));
        form.textBoxProxy->setText(QStringLiteral("socks5h://%1@127.0.0.1:%2").arg(offered).arg(port));
        form.button_TestProxy->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, usable ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
        QVERIFY2(Dialogs::shown().first().text.startsWith(says), qPrintable(Dialogs::shown().first().text));
        QCOMPARE(service.requestCount(), usable ? 1 : 0);
        QCOMPARE(proxy.admitted().size(), usable ? 1 : 0);
        if (usable)
            QCOMPARE(service.requests().first().method, QByteArray("HEAD"));
        QVERIFY(form.isVisible()); // a test saves nothing and closes nothing
    }

    // An account its proxy failed shows so, and the health filter finds it apart from a refused
    // login.
    void proxyHealthIsShownAndFiltered()
    {
        using Harbek::WebSubmit::AccountHealth;
        Fixture f;
        const qint64 viaProxy
            = addUser(QStringLiteral("经代理"), QStringLiteral("p"), QStringLiteral("devto"), QString()).toLongLong();
        const qint64 refused
            = addUser(QStringLiteral("登录失败"), QStringLiteral("p"), QStringLiteral("devto"), QString()).toLongLong();
        addUser(QStringLiteral("未检查"), QStringLiteral("p"), QStringLiteral("devto"), QString());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        HealthRows::save(
            { { viaProxy, AccountHealth::of(AccountHealth::Kind::Proxy, QStringLiteral("代理不可用：无法连接代理")),
                  now },
                { refused, AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("401")), now } });
        UserControl_Users page;
        page.GetRun();
        QCOMPARE(cell(page, 0, AccountListModel::Health).toString(), QStringLiteral("代理不可用"));
        QVERIFY(cell(page, 0, AccountListModel::Health, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("代理不可用：")));
        QVERIFY(!AccountHealth::keepsFromSending(AccountHealth::Kind::Proxy)); // the proxy may come back
        const int index = page.ComboBox_Health->findData(QStringLiteral("proxy"));
        QVERIFY(index > 0);
        QCOMPARE(page.ComboBox_Health->itemText(index), QStringLiteral("代理不可用"));
        page.ComboBox_Health->setCurrentIndex(index);
        QTRY_COMPARE(column(page, AccountListModel::UserName), QStringList { QStringLiteral("经代理") });
        page.ComboBox_Health->setCurrentIndex(page.ComboBox_Health->findData(QStringLiteral("bad_credentials")));
        QTRY_COMPARE(column(page, AccountListModel::UserName), QStringList { QStringLiteral("登录失败") });
    }

    void proxyListIsHandedOutInTurn()
    {
        Fixture f;
        const QString g = addGroup(QStringLiteral("组"));
        QStringList ids;
        for (const char *name : { "a", "b", "c", "d", "e" })
            ids << addUser(QString::fromLatin1(name), QStringLiteral("p"), QStringLiteral("ghost"), g);
        const QString file = f.folder.file(QStringLiteral("proxies.txt"));
        writeFile(file, QByteArrayLiteral("socks5://u:s1@127.0.0.1:1081\n# spare\nhttp://127.0.0.1:1082\n"));
        UserControl_Users page;
        page.GetRun();
        page.listView1->selectRows({ 0, 1, 2, 4 }); // d keeps none
        Dialogs::setNextFileName(file);
        whenModalShown<FrmInputStr_More>([](FrmInputStr_More *d) {
            d->textBox1->setPlainText(QStringLiteral("2"));
            d->button_Ok->click();
        });
        page.findChild<QAction *>(QStringLiteral("分配代理ToolStripMenuItem"))->trigger();
        QTRY_COMPARE(column(page, AccountListModel::Proxy),
            (QStringList { QStringLiteral("socks5://127.0.0.1:1081"), QStringLiteral("socks5://127.0.0.1:1081"),
                QStringLiteral("http://127.0.0.1:1082"), QString(), QStringLiteral("http://127.0.0.1:1082") }));
        QCOMPARE(SqlHelper::getAccount(ids[0].toLongLong())->proxyPassword, std::optional(QStringLiteral("s1")));
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY2(Dialogs::shown().first().text.contains(QStringLiteral("已为 4 个账号")),
            qPrintable(Dialogs::shown().first().text));

        // A list with a line that is no proxy changes nothing.
        Dialogs::clearShown();
        writeFile(file, QByteArrayLiteral("socks5://127.0.0.1:2001\nftp://127.0.0.1:21\n"));
        page.listView1->selectRows({ 0 });
        Dialogs::setNextFileName(file);
        page.findChild<QAction *>(QStringLiteral("分配代理ToolStripMenuItem"))->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
        QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral("第 2 行")));
        QCOMPARE(column(page, AccountListModel::Proxy).first(), QStringLiteral("socks5://127.0.0.1:1081"));
    }
};

POSTLOOM_TEST(AccountProxyPageTest)
#include "AccountProxyPageTest.moc"
