// Secrets out of sight: a whole working session from the main window (an account typed into
// the editor, the captcha key into its dialog, the send settings saved, two send jobs
// through four real routines and their doubles, one of them refused for a wrong password)
// with known passwords, tokens and a captcha key; then none of them, nor a session token a
// service handed out, may stand in plain form in the log file, the log pane, any message
// shown, the settings file, the captcha settings, the login cache or the database.

#include "AccountsTestSupport.h"

#include "accounts/FormUserEdit.h"
#include "app/Form1.h"
#include "app/LogPane.h"
#include "articles/FormSelectArticle.h"
#include "articles/UserControl_Article.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/FrmVerCode.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "settings/dialog/FormConfig.h"
#include "support/FaultSupport.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"
#include "support/doubles/LjDouble.h"
#include "support/doubles/MetaWeblogDouble.h"
#include "support/doubles/TelegraphDouble.h"
#include "support/doubles/WriteFreelyDouble.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;

namespace {

const QString WordPressPassword = QStringLiteral("Wp-pa55-SECRET-1");
const QString DreamwidthPassword = QStringLiteral("Dw-pa55-SECRET-2");
const QString CnblogsToken = QStringLiteral("Cn-tok3n-SECRET-3");
const QString TelegraphToken = QStringLiteral("Tg-acc3ss-SECRET-4");
const QString CaptchaKey = QStringLiteral("Captcha-KEY-SECRET-5");
const QString WrongPassword = QStringLiteral("Lj-wrong-SECRET-6");
const QString WriteAsPassword = QStringLiteral("Wf-pa55-SECRET-7");

// Every plain form a secret could take on its way somewhere: its UTF-8 and UTF-16 bytes,
// its Base64 (not a seal) and its URL encoding; for a password, the MD5 a protocol may
// derive from it.
QList<QByteArray> plainForms(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    return { utf8, QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2), utf8.toBase64(),
        QUrl::toPercentEncoding(secret), QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex() };
}

// The tokens and session cookies the login cache holds (opened with the key): what the
// services handed out during the session, stored as they came or inside a small record.
QStringList cachedSecrets(const QString &path)
{
    QStringList values;
    const QByteArray plain = Harbek::Helper::MySecurity::OpenBytes(FaultSupport::fileBytes(path));
    for (const QJsonValue &entry : QJsonDocument::fromJson(plain).object().value(QStringLiteral("entries")).toArray()) {
        const QString value = entry.toObject().value(QStringLiteral("value")).toString();
        const QJsonObject record = QJsonDocument::fromJson(value.toUtf8()).object();
        if (record.isEmpty()) {
            values << value;
            continue;
        }
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            if (it.key().contains(QLatin1String("token")) || it.key().contains(QLatin1String("session")))
                values << it.value().toString();
        }
    }
    values.removeAll(QString());
    return values;
}

// Every account publishes the article at `row` of the picker.
void sendEverything(UserControl_Users *page, int row)
{
    page->全部选中ToolStripMenuItem->trigger();
    whenModalShown<FormSelectArticle>([row](FormSelectArticle *d) {
        QTRY_COMPARE(ListReader::rows(d->userControl_Article1->listView1->model()), 2);
        d->userControl_Article1->listView1->selectRows({ row });
        AccountTest::acceptSendPlan();
        d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
    });
    page->button_Send->click();
    QVERIFY(ThreadRun::controller()); // the window's, installed while the window lives
    QVERIFY(ThreadRun::controller()->jobsStarted() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!ThreadRun::controller()->isRunning(), 30000);
}

} // namespace

class SecretsTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void cleanup()
    {
        ThreadRun::Stop(); // none is installed once the window has gone; a no-op then
        Harbek::GlobalConfig::LogConsole = false;
    }

    void noSecretIsLeftInPlainSight()
    {
        Fixture f;
        Dialogs::clearShown();
        Doubles::MetaWeblogDouble wordpress(Doubles::MetaWeblogDouble::Flavor::WordPress);
        wordpress.addUser(QStringLiteral("wpuser"), WordPressPassword);
        wordpress.addSite(QStringLiteral("wpuser"), QStringLiteral("wpuser.wordpress.com"), QStringLiteral("7"));
        Doubles::MetaWeblogDouble cnblogs(Doubles::MetaWeblogDouble::Flavor::Cnblogs);
        cnblogs.addBlog(QStringLiteral("cnuser"), CnblogsToken, QStringLiteral("cnuser"), QStringLiteral("42"));
        Doubles::LjDouble dreamwidth(Doubles::LjDouble::Flavor::Dreamwidth);
        dreamwidth.addUser(QStringLiteral("dwuser"), DreamwidthPassword);
        Doubles::LjDouble livejournal(Doubles::LjDouble::Flavor::LiveJournal);
        livejournal.addUser(QStringLiteral("ljother"), QStringLiteral("the-right-one"));
        Doubles::WriteFreelyDouble writeas;
        writeas.addUser(QStringLiteral("wfuser"), WriteAsPassword);
        Doubles::TelegraphDouble telegraph;
        telegraph.addAccount(TelegraphToken);
        writeFile(f.folder.file(QStringLiteral("sites.ini")),
            QStringLiteral("[wordpress_com]\nbase_url=%1\n[cnblogs]\nbase_url=%2/metaweblog\n"
                           "[livejournal]\nbase_url=%3\n[telegraph]\nbase_url=%4\n[dreamwidth]\nbase_url=%5\n"
                           "[writeas]\nbase_url=%6\n")
                .arg(wordpress.baseUrl(), cnblogs.baseUrl(), livejournal.baseUrl(), telegraph.baseUrl(),
                    dreamwidth.baseUrl(), writeas.baseUrl())
                .toUtf8());

        const QString users = addGroup(QStringLiteral("账号组"));
        addUser(QStringLiteral("cnuser"), CnblogsToken, QStringLiteral("cnblogs"), users);
        addUser(QStringLiteral("dwuser"), DreamwidthPassword, QStringLiteral("dreamwidth"), users);
        addUser(QStringLiteral("wfuser"), WriteAsPassword, QStringLiteral("writeas"), users);
        addUser(QStringLiteral("ljother"), WrongPassword, QStringLiteral("livejournal"), users);
        addUser(QStringLiteral("作者"), TelegraphToken, QStringLiteral("telegraph"), users);
        const QString articles = addGroup(QStringLiteral("文章组"), GlobalConfig::gtype::Articles);
        for (const QString &title : { QStringLiteral("公开的标题"), QStringLiteral("另一篇") })
            scalar(Catalogue::InsertArticle,
                { title, QStringLiteral("<p>公开的正文。</p>"), QStringLiteral("标签"), articles.toLongLong() });
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(1); // every account publishes the article

        Form1 window;
        window.show();
        QTRY_VERIFY(window.startedUp());
        UserControl_Users *page = window.userControl_Users1;
        QTRY_COMPARE(ListReader::rows(page->listView1->model()), 5);

        // The captcha key and an account typed in by hand, the settings saved.
        whenModalShown<Harbek::ConfigFrm::FrmVerCode>([](Harbek::ConfigFrm::FrmVerCode *d) {
            d->softId->setValue(4321);
            d->softKey->setText(CaptchaKey);
            d->button_Save->click();
        });
        page->button_VerCode->click();
        QCOMPARE(Harbek::GlobalConfig::VerCode.softKey(), CaptchaKey);
        whenModalShown<FormUserEdit>([&users](FormUserEdit *d) {
            d->textBox1->setText(QStringLiteral("wpuser"));
            d->textBox2->setText(WordPressPassword);
            choose(d->ComboBox_WebType, webTypeLabel(QStringLiteral("wordpress_com")));
            choose(d->ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("账号组"), users));
            d->button1->click();
        });
        page->button_Add->click();
        QCOMPARE(ListReader::rows(page->listView1->model()), 6);
        whenModalShown<FormConfig>([](FormConfig *d) { d->button_Save->click(); });
        page->button_Config->click();

        // Two jobs: the second one through the logins the first one left in the cache.
        sendEverything(page, 0);
        sendEverything(page, 1);
        QCOMPARE(wordpress.posts().size(), 2);
        QCOMPARE(cnblogs.posts().size(), 2);
        QCOMPARE(dreamwidth.entries().size(), 2);
        QCOMPARE(telegraph.pages().size(), 2);
        QCOMPARE(writeas.posts().size(), 2);
        QCOMPARE(writeas.logins(), 1); // the second job posted with the token the first one got
        // The secrets are the ones in use: the service saw the password the editor took.
        QVERIFY(wordpress.requests().front().body.contains(WordPressPassword.toUtf8()));
        QTRY_VERIFY(window.logPane->toPlainText().contains(SendLabel::PostFailure)
            || window.logPane->toPlainText().contains(SendLabel::PostException)); // ljother was refused

        const QString cache = f.folder.file(QStringLiteral("logins.dat"));
        const QStringList sessions = cachedSecrets(cache);
        QVERIFY2(sessions.size() >= 2, qPrintable(sessions.join(QLatin1Char(' '))));
        Harbek::Helper::SQLiteHelper::CloseThreadConnections();

        // Where the session leaves its traces.
        QList<std::pair<QString, QByteArray>> places;
        QDirIterator logs(f.folder.file(QStringLiteral("logs")), QDir::Files);
        while (logs.hasNext()) {
            const QString path = logs.next();
            places.append({ path, FaultSupport::fileBytes(path) });
        }
        QVERIFY2(!places.isEmpty(), "no log file was written");
        places.append({ QStringLiteral("the log pane"), window.logPane->toPlainText().toUtf8() });
        QByteArray messages;
        for (const Dialogs::Shown &shown : Dialogs::shown())
            messages += shown.text.toUtf8() + '\n';
        QVERIFY2(!messages.isEmpty(), "no message was shown");
        places.append({ QStringLiteral("the messages shown"), messages });
        for (const QString &name : { QStringLiteral("postloom.cfg"), QStringLiteral("captcha.ini"),
                 QStringLiteral("logins.dat"), QStringLiteral("postloom.db"), QStringLiteral("postloom.db-wal") }) {
            const QString path = f.folder.file(name);
            if (name != QLatin1String("postloom.db-wal"))
                QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            places.append({ path, FaultSupport::fileBytes(path) });
        }

        QStringList secrets = { WordPressPassword, DreamwidthPassword, CnblogsToken, TelegraphToken, CaptchaKey,
            WrongPassword, WriteAsPassword };
        secrets += sessions;
        for (const QString &secret : std::as_const(secrets)) {
            for (const QByteArray &form : plainForms(secret)) {
                for (const auto &[place, bytes] : std::as_const(places))
                    QVERIFY2(!bytes.contains(form), qPrintable(QStringLiteral("%1 in %2").arg(secret, place)));
            }
        }
    }
};

POSTLOOM_TEST(SecretsTest)
#include "SecretsTest.moc"
