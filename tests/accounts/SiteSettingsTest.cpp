#include "AccountsTestSupport.h"

#include "accounts/FormAuthorizeWait.h"
#include "accounts/FormSiteConfig.h"
#include "app/Form1.h"
#include "articles/FormSelectArticle.h"
#include "articles/UserControl_Article.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/UserKey.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"
#include "support/doubles/GoogleDouble.h"
#include "support/doubles/PrivateCaTls.h"
#include "support/doubles/TestBrowser.h"
#include "support/doubles/TumblrDouble.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;
using Harbek::WebSubmit::SiteConfig;
using Harbek::WebSubmit::SitesIniFile;

namespace {

// The same values go into the doubles and into sites.ini, so both ends agree on them. The secrets
// are also searched for in the saved file, so they must be strings that would not turn up there by
// chance.
const QString kGoogleId = QStringLiteral("cid-9.apps.googleusercontent.com");
const QString kGoogleSecret = QStringLiteral("g-secret-Zk4");
const QString kTumblrKey = QStringLiteral("tumblr-ck");
const QString kTumblrSecret = QStringLiteral("t-secret-Rn8");

// A file that cannot be opened reads as an empty string, so a missing sites.ini shows up as a
// failed comparison in the calling test.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Looks a row up by the key in the user role of column 0, not by the visible name. Callers hand
// the result straight to item(), which gives null for -1, so the key has to be in the table.
int rowOf(const QTableWidget *table, const QString &key)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(Qt::UserRole).toString() == key)
            return row;
    }
    return -1;
}

// The two services' doubles, with sites.ini pointing at them.
struct OAuthServices
{
    Doubles::GoogleDouble google { kGoogleId, kGoogleSecret };
    Doubles::TumblrDouble tumblr { kTumblrKey, kTumblrSecret };
    Doubles::TestBrowser browser;

    // The doubles are members and so exist before this body runs, which lets it ask them for their
    // base URLs. Tests build this struct before their forms, so the form finds the addresses and
    // client keys in sites.ini.
    OAuthServices()
    {
        // The host of this blog address, alice.blogspot.com, is the login the tests give the
        // Blogger account; Tumblr accounts use the blog name alice-blog.
        google.addBlog(QStringLiteral("alice@gmail.com"), QStringLiteral("8070105920543249955"),
            QStringLiteral("https://alice.blogspot.com/"));
        // Consent is granted by default; a test that wants a refusal calls setConsent again before
        // it authorises.
        google.setConsent(QStringLiteral("alice@gmail.com"), true);
        tumblr.addUser(QStringLiteral("alice"), { QStringLiteral("alice-blog") });
        tumblr.setConsent(QStringLiteral("alice"), true);
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(QStringLiteral("blogger"), QStringLiteral("base_url"), google.baseUrl());
        ini.setValue(QStringLiteral("blogger"), QStringLiteral("client_id"), kGoogleId);
        ini.setSecret(QStringLiteral("blogger"), QStringLiteral("client_secret"), kGoogleSecret);
        ini.setValue(QStringLiteral("tumblr"), QStringLiteral("base_url"), tumblr.baseUrl());
        ini.setValue(QStringLiteral("tumblr"), QStringLiteral("consumer_key"), kTumblrKey);
        ini.setSecret(QStringLiteral("tumblr"), QStringLiteral("consumer_secret"), kTumblrSecret);
        ini.save();
        // The opener is static and so shared by all forms. The test browser records its visits,
        // which the tests count.
        FormSiteConfig::setBrowserOpener(browser.opener());
    }
    // A destructor body runs before the members are destroyed, so the opener is dropped while the
    // browser it came from still exists.
    ~OAuthServices() { FormSiteConfig::setBrowserOpener({}); }
};

} // namespace

class SiteSettingsTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }
    void cleanup()
    {
        ThreadRun::Stop(); // none is installed once the window has gone; a no-op then
        Harbek::GlobalConfig::LogConsole = false;
    }

    void relatedMenuOpensTheSiteSettings()
    {
        Fixture f;
        UserControl_Users page;
        page.GetRun();
        const QList<QAction *> entries = page.相关操作ToolStripMenuItem->menu()->actions();
        QCOMPARE(entries.last(), page.站点设置ToolStripMenuItem);
        QVERIFY(
            entries.indexOf(page.转移选中帐号分组ToolStripMenuItem) < entries.indexOf(page.站点设置ToolStripMenuItem));
        // Triggering the entry, instead of building the form directly, also covers the connection
        // between menu and form.
        QVERIFY(opensModal<FormSiteConfig>([&] { page.站点设置ToolStripMenuItem->trigger(); }));
    }

    // Takes a hand-written file through one load, edit and save, then checks the raw text, the
    // parsed values and a second form.
    void showsAndSavesTheSettings()
    {
        Fixture f;
        // The comment and the note key are content this test never edits; both must survive the
        // save. The ghost address and the proxy are there to be shown by the form.
        writeFile(f.folder.file(QStringLiteral("sites.ini")),
            "; written by "
            "hand\n[ghost]\nbase_url=https://"
            "ghost.example.org\nnote=keep\n[proxy]\ntype=http\nhost=10.1.1.1\nport=3128\n");
        FormSiteConfig form;
        QCOMPARE(form.tableEndpoints->rowCount(), GlobalConfig::WebTypes.size());
        // Rows are expected in the order of WebTypes, one for each entry; the first row stands for
        // the order.
        QCOMPARE(form.tableEndpoints->item(0, 0)->data(Qt::UserRole).toString(),
            GlobalConfig::WebTypes.entries().first().key);
        QCOMPARE(form.tableEndpoints->item(rowOf(form.tableEndpoints, QStringLiteral("ghost")), 1)->text(),
            QStringLiteral("https://ghost.example.org"));
        QCOMPARE(form.comboProxyType->currentData().toString(), QStringLiteral("http"));
        QCOMPARE(form.spinProxyPort->value(), 3128);

        // The blanks around the address must be gone when it is read back below. Plain http is
        // accepted for this loopback host, while the refusal test expects it to be turned down for
        // blog.example.org.
        form.tableEndpoints->item(rowOf(form.tableEndpoints, QStringLiteral("blogger")), 1)
            ->setText(QStringLiteral(" http://127.0.0.1:8089 "));
        // An emptied cell must clear the address, yet leave the rest of the section, such as
        // note=keep, in place.
        form.tableEndpoints->item(rowOf(form.tableEndpoints, QStringLiteral("ghost")), 1)->setText(QString());
        form.textProxyUser->setText(QStringLiteral("proxyuser"));
        form.textProxyPassword->setText(QStringLiteral("proxy-pw-1"));
        form.textGoogleClientId->setText(kGoogleId);
        form.textGoogleClientSecret->setText(kGoogleSecret);
        form.textTumblrConsumerKey->setText(kTumblrKey);
        form.textTumblrConsumerSecret->setText(kTumblrSecret);
        form.button_Save->click();
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QVERIFY(Dialogs::shown().isEmpty());

        // The raw text is needed here because parsed values would show neither a lost comment nor
        // a secret written in the clear.
        const QString text = fileText(SiteConfig::filePath());
        QVERIFY2(text.contains(QStringLiteral("; written by hand")) && text.contains(QStringLiteral("note=keep")),
            qPrintable(text));
        for (const QString &secret : { kGoogleSecret, kTumblrSecret, QStringLiteral("proxy-pw-1") })
            QVERIFY2(!text.contains(secret), qPrintable(text));
        // Loaded anew after the save, so these values come from what was stored and not from the
        // form's fields.
        const SiteConfig config = SiteConfig::load();
        QCOMPARE(config.value(QStringLiteral("blogger"), QStringLiteral("base_url")),
            QStringLiteral("http://127.0.0.1:8089"));
        // QString compares null and empty as equal, so this holds whether the key was removed or
        // left blank.
        QCOMPARE(config.value(QStringLiteral("ghost"), QStringLiteral("base_url")), QString());
        QCOMPARE(config.secret(QStringLiteral("blogger"), QStringLiteral("client_secret")), kGoogleSecret);
        QCOMPARE(config.secret(QStringLiteral("tumblr"), QStringLiteral("consumer_secret")), kTumblrSecret);
        QCOMPARE(config.value(QStringLiteral("tumblr"), QStringLiteral("consumer_key")), kTumblrKey);
        // Dereferencing proxy() relies on the type, host and port from the seeded file still being
        // there; only user and password were typed in.
        QCOMPARE(config.proxy()->password, QStringLiteral("proxy-pw-1"));
        QCOMPARE(config.proxy()->user, QStringLiteral("proxyuser"));

        // Opened again, it shows what it saved.
        FormSiteConfig again;
        QCOMPARE(again.textGoogleClientSecret->text(), kGoogleSecret);
        QCOMPARE(again.textProxyPassword->text(), QStringLiteral("proxy-pw-1"));
    }

    // A row fills either key and endpoint or proxyHost. An empty key leaves the table alone and a
    // null proxyHost leaves the proxy alone; says is text the warning must contain, so the
    // operator learns which entry is meant.
    void refusesWhatNoRoutineCouldUse_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("proxyHost");
        QTest::addColumn<QString>("says");
        QTest::newRow("plain http to another host")
            << QStringLiteral("ghost") << QStringLiteral("http://blog.example.org") << QString()
            << QStringLiteral("Ghost");
        QTest::newRow("no address") << QStringLiteral("tumblr") << QStringLiteral("blog example") << QString()
                                    << QStringLiteral("Tumblr");
        QTest::newRow("other scheme") << QStringLiteral("blogger") << QStringLiteral("ftp://example.org") << QString()
                                      << QStringLiteral("Blogger");
        // A single blank is not null, so it does get typed into the host field, and it must count
        // as no host.
        QTest::newRow("proxy without host")
            << QString() << QString() << QStringLiteral(" ") << QStringLiteral("代理主机");
    }
    // Each row spoils one setting in an otherwise valid form, then expects exactly one warning and
    // an unchanged file.
    void refusesWhatNoRoutineCouldUse()
    {
        QFETCH(QString, key);
        QFETCH(QString, endpoint);
        QFETCH(QString, proxyHost);
        QFETCH(QString, says);
        Fixture f;
        const QByteArray before = "[ghost]\nbase_url=https://ghost.example.org\n";
        writeFile(f.folder.file(QStringLiteral("sites.ini")), before);
        FormSiteConfig form;
        if (!key.isEmpty())
            form.tableEndpoints->item(rowOf(form.tableEndpoints, key), 1)->setText(endpoint);
        if (!proxyHost.isNull()) {
            // The type is looked up by its data, not by position or label. It is chosen first
            // because the host field is disabled while no proxy is selected.
            form.comboProxyType->setCurrentIndex(form.comboProxyType->findData(QStringLiteral("socks5")));
            form.textProxyHost->setText(proxyHost);
        }
        form.button_Save->click();
        QVERIFY(form.result() != Harbek::ConfigFrm::Yes);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().at(0).icon, Dialogs::Icon::Warning);
        QVERIFY2(Dialogs::shown().at(0).text.contains(says), qPrintable(Dialogs::shown().at(0).text));
        // Comparing the whole file shows that a refused save writes nothing at all, not even the
        // valid part.
        QCOMPARE(fileText(SiteConfig::filePath()).toUtf8(), before);
    }

    // A site type's private CA certificate: picked with the file dialog or typed, checked as
    // the requests will read it, saved as ca_file of that site type alone; a file that
    // cannot serve is refused with its name and nothing is written; a cleared cell removes it.
    void privateCaFileIsCheckedAndSaved_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<bool>("picked"); // through button_CaFile, else typed into the cell
        QTest::addColumn<bool>("saved");
        const QByteArray certificate = Doubles::TestAuthority(QStringLiteral("内部 CA")).certificatePem();
        QTest::newRow("a CA certificate, picked") << certificate << true << true;
        QTest::newRow("a CA certificate, typed") << certificate << false << true;
        QTest::newRow("a file without a certificate") << QByteArray("just text\n") << true << false;
        QTest::newRow("a file that is not there") << QByteArray() << false << false;
    }
    void privateCaFileIsCheckedAndSaved()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, picked);
        QFETCH(bool, saved);
        Fixture f;
        const QByteArray before = "[ghost]\nbase_url=https://ghost.example.org\n";
        writeFile(f.folder.file(QStringLiteral("sites.ini")), before);
        const QString path = f.folder.file(QStringLiteral("inhouse-ca.pem"));
        if (!content.isNull())
            writeFile(path, content);

        FormSiteConfig form;
        const int row = rowOf(form.tableEndpoints, QStringLiteral("ghost"));
        if (picked) {
            form.tableEndpoints->setCurrentCell(row, 1);
            Dialogs::setNextFileName(path);
            form.button_CaFile->click();
        } else {
            form.tableEndpoints->item(row, 2)->setText(path);
        }
        QCOMPARE(form.tableEndpoints->item(row, 2)->text(), path);
        form.button_Save->click();

        if (!saved) {
            QVERIFY(form.result() != Harbek::ConfigFrm::Yes);
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().at(0).icon, Dialogs::Icon::Warning);
            QVERIFY2(Dialogs::shown().at(0).text.contains(path), qPrintable(Dialogs::shown().at(0).text));
            QCOMPARE(fileText(SiteConfig::filePath()).toUtf8(), before);
            return;
        }
        QCOMPARE(form.result(), int(Harbek::ConfigFrm::Yes));
        QVERIFY(Dialogs::shown().isEmpty());
        const SiteConfig config = SiteConfig::load();
        QCOMPARE(config.value(QStringLiteral("ghost"), QStringLiteral("ca_file")), path);
        for (const auto &entry : GlobalConfig::WebTypes.entries()) {
            if (entry.key != QLatin1String("ghost"))
                QCOMPARE(config.value(entry.key, QStringLiteral("ca_file")), QString());
        }

        FormSiteConfig again;
        QCOMPARE(again.tableEndpoints->item(row, 2)->text(), path);
        again.tableEndpoints->item(row, 2)->setText(QString());
        QVERIFY(again.saveSettings());
        QVERIFY(!fileText(SiteConfig::filePath()).contains(QStringLiteral("ca_file")));
    }

    void noProxyRemovesTheProxyAndItsPassword()
    {
        Fixture f;
        SitesIniFile ini = SitesIniFile::load();
        ini.setValue(QStringLiteral("proxy"), QStringLiteral("type"), QStringLiteral("socks5"));
        ini.setValue(QStringLiteral("proxy"), QStringLiteral("host"), QStringLiteral("10.0.0.9"));
        ini.setValue(QStringLiteral("proxy"), QStringLiteral("port"), QStringLiteral("1080"));
        ini.setSecret(QStringLiteral("proxy"), QStringLiteral("password"), QStringLiteral("pw"));
        QVERIFY(ini.save());
        FormSiteConfig form;
        QVERIFY(form.textProxyHost->isEnabled());
        // Index 0 is the choice without a proxy: it disables the host field, and saving it must
        // drop the whole proxy.
        form.comboProxyType->setCurrentIndex(0);
        QVERIFY(!form.textProxyHost->isEnabled());
        QVERIFY(form.saveSettings());
        QVERIFY(!SiteConfig::load().proxy().has_value());
        // value() gives the stored entry as it stands, so a sealed password left behind would show
        // up here even though proxy() is already empty.
        QVERIFY(SitesIniFile::load().value(QStringLiteral("proxy"), QStringLiteral("password")).isEmpty());
    }

    // A secret sealed under another user's key cannot be opened here. The form must neither show
    // it nor wipe it on a save that leaves the field untouched.
    void secretOfAnotherUserStaysUntilReplaced()
    {
        Fixture f;
        // The other key is active only while the secret is sealed and saved. The test key has to
        // be back before the form is built, or the form could open the secret.
        Harbek::Helper::UserKey::inject(TempDataFolder::otherKey());
        SitesIniFile ini = SitesIniFile::load();
        ini.setSecret(QStringLiteral("blogger"), QStringLiteral("client_secret"), QStringLiteral("theirs"));
        QVERIFY(ini.save());
        const QString sealed = SitesIniFile::load().value(QStringLiteral("blogger"), QStringLiteral("client_secret"));
        Harbek::Helper::UserKey::inject(TempDataFolder::testKey());

        FormSiteConfig form;
        QVERIFY(form.textGoogleClientSecret->text().isEmpty());
        // The placeholder is what tells such a secret apart from one never entered, as the field
        // is empty in both cases.
        QVERIFY(!form.textGoogleClientSecret->placeholderText().isEmpty());
        // Saving with the field still empty must keep the sealed text exactly; an empty field here
        // means unchanged, not deleted.
        QVERIFY(form.saveSettings());
        QCOMPARE(SitesIniFile::load().value(QStringLiteral("blogger"), QStringLiteral("client_secret")), sealed);
        form.textGoogleClientSecret->setText(QStringLiteral("mine"));
        QVERIFY(form.saveSettings());
        QCOMPARE(SiteConfig::load().secret(QStringLiteral("blogger"), QStringLiteral("client_secret")),
            QStringLiteral("mine"));
    }

    void authorizingStoresTheCredentialAsThePassword_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("login");
        QTest::newRow("blogger") << QStringLiteral("blogger") << QStringLiteral("alice.blogspot.com");
        QTest::newRow("tumblr") << QStringLiteral("tumblr") << QStringLiteral("alice-blog");
    }
    // Runs a full authorisation for one account and checks that the credential obtained replaces
    // the placeholder password.
    void authorizingStoresTheCredentialAsThePassword()
    {
        QFETCH(QString, key);
        QFETCH(QString, login);
        Fixture f;
        OAuthServices services;
        const QString group = addGroup(QStringLiteral("组"));
        // Another account is added first, so the form passes only if it selects by the id it was
        // given and not simply the first entry.
        addUser(QStringLiteral("someone"), QStringLiteral("x"), QStringLiteral("blogger"), group);
        const QString id = addUser(login, QStringLiteral("待授权"), key, group);

        FormSiteConfig form(nullptr, id);
        QCOMPARE(form.comboAuthWebType->currentData().toString(), key);
        QCOMPARE(form.comboAuthAccount->currentData().toString(), id);
        QUrl shownUrl;
        // Registered before the click, because the waiting dialog opens during the click. The
        // address is polled for, since it may appear only after the dialog does.
        whenModalShown<FormAuthorizeWait>([&shownUrl](FormAuthorizeWait *d) {
            QTRY_VERIFY(!d->textUrl->text().isEmpty());
            shownUrl = QUrl(d->textUrl->text());
        });
        form.button_Authorize->click();

        QVERIFY(form.authorizedAny());
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().at(0).icon, Dialogs::Icon::Information);
        const QString password = storedPassword(id);
        QVERIFY(password != QStringLiteral("待授权"));
        if (key == QLatin1String("tumblr"))
            QVERIFY(password.contains(QLatin1Char(':')));
        // The address offered for copying must lead to the service from sites.ini, which shows
        // that base_url is honoured.
        QVERIFY(shownUrl.toString().startsWith(
            key == QLatin1String("blogger") ? services.google.baseUrl() : services.tumblr.baseUrl()));
        QCOMPARE(services.browser.visits().size(), 1);
    }

    void authorizationThatDoesNotEndWell_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("refused in the browser") << false;
        QTest::newRow("cancelled while waiting") << true;
    }
    // Both ways of failing must leave the stored password as it was; they differ in what the
    // operator is told.
    void authorizationThatDoesNotEndWell()
    {
        QFETCH(bool, cancel);
        Fixture f;
        OAuthServices services;
        services.google.setConsent(QStringLiteral("alice@gmail.com"), false);
        // Has to come after OAuthServices, whose constructor installs an opener of its own that
        // would answer.
        if (cancel)
            FormSiteConfig::setBrowserOpener([](const QUrl &) {}); // the operator never comes back
        const QString id = addUser(QStringLiteral("alice.blogspot.com"), QStringLiteral("待授权"),
            QStringLiteral("blogger"), addGroup(QStringLiteral("组")));
        FormSiteConfig form(nullptr, id);
        if (cancel) {
            whenModalShown<FormAuthorizeWait>([](FormAuthorizeWait *d) {
                QTRY_VERIFY(!d->textUrl->text().isEmpty());
                d->button_Cancel->click();
            });
        }
        form.button_Authorize->click();
        QVERIFY(!form.authorizedAny());
        QCOMPARE(storedPassword(id), QStringLiteral("待授权"));
        // Someone who cancelled already knows, so no box appears; a refusal comes from the service
        // and is reported in one warning.
        if (cancel) {
            QVERIFY(Dialogs::shown().isEmpty());
        } else {
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().at(0).icon, Dialogs::Icon::Warning);
            QVERIFY2(
                Dialogs::shown().at(0).text.contains(QStringLiteral("拒绝")), qPrintable(Dialogs::shown().at(0).text));
        }
    }

    // The whole way an operator goes: authorise a Blogger and a Tumblr account from the
    // accounts page, then send an article through both.
    void authorizedAccountsPublishInASendJob()
    {
        Fixture f;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        OAuthServices services;
        const QString group = addGroup(QStringLiteral("博客"));
        addUser(QStringLiteral("alice.blogspot.com"), QStringLiteral("待授权"), QStringLiteral("blogger"), group);
        addUser(QStringLiteral("alice-blog"), QStringLiteral("待授权"), QStringLiteral("tumblr"), group);
        const QString articles = addGroup(QStringLiteral("文章"), GlobalConfig::gtype::Articles);
        for (const QString &title : { QStringLiteral("春天"), QStringLiteral("夏天") })
            Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
                { title, QString(QStringLiteral("<p>") + title + QStringLiteral("来了</p>")), QStringLiteral("季节"),
                    articles.toLongLong() });

        Form1 window;
        window.show();
        QTRY_VERIFY(window.startedUp());
        UserControl_Users *page = window.userControl_Users1;
        QTRY_COMPARE(ListReader::rows(page->listView1->model()), 2);
        for (int row : { 0, 1 }) {
            page->listView1->selectRows({ row });
            whenModalShown<FormSiteConfig>([](FormSiteConfig *d) {
                d->button_Authorize->click();
                d->button_Cancel->click();
            });
            page->站点设置ToolStripMenuItem->trigger();
        }
        // The authorisations replaced the stored passwords (the page holds none).
        QCOMPARE(services.browser.visits().size(), 2);
        QVERIFY(storedPassword(ListReader::cell(page->listView1->model(), 0, 0).toString())
                    .startsWith(QStringLiteral("1//")));
        QVERIFY(storedPassword(ListReader::cell(page->listView1->model(), 1, 0).toString()).contains(QLatin1Char(':')));

        page->listView1->selectRows({ 0, 1 });
        whenModalShown<FormSelectArticle>([](FormSelectArticle *d) {
            QTRY_COMPARE(ListReader::rows(d->userControl_Article1->listView1->model()), 2);
            d->userControl_Article1->listView1->selectRows({ 0, 1 });
            AccountTest::acceptSendPlan();
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
        });
        page->button_Send->click();
        QVERIFY(window.jobs().jobsStarted() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.jobs().isRunning(), 20000);

        QCOMPARE(services.google.posts().size(), 1);
        QCOMPARE(services.tumblr.posts().size(), 1);
        // One article each, in turn.
        QCOMPARE(services.google.posts().at(0).title, QStringLiteral("春天"));
        QCOMPARE(services.tumblr.posts().at(0).fields.value(QStringLiteral("title")), QStringLiteral("夏天"));
        QCOMPARE(services.tumblr.posts().at(0).fields.value(QStringLiteral("tags")), QStringLiteral("季节"));
        const QStringList urls { services.google.posts().at(0).url, services.tumblr.posts().at(0).url };
        for (const QString &url : urls)
            QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM urls WHERE url = ?"), { url }).toInt(), 1);
    }
};

POSTLOOM_TEST(SiteSettingsTest)
#include "SiteSettingsTest.moc"
