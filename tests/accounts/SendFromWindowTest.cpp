#include "AccountsTestSupport.h"

#include "app/Form1.h"
#include "app/LogPane.h"
#include "articles/FormSelectArticle.h"
#include "articles/UserControl_Article.h"
#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/GlobalConfig.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/JobLock.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "support/FakeService.h"
#include "support/ListReader.h"
#include "support/ModalDriver.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>

#include <atomic>
#include <mutex>

using namespace AccountTest;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// Both the accounts' web type and the key the fake routine is registered under; the two must
// agree, or the job would not reach the fake.
const QString kKey = QStringLiteral("mataroa");

struct Post
{
    QString user;
    QString password;
    QString title;
};

// What the fake posting routine saw, from the send thread.
struct Posts
{
    // Held by the routine while it appends on the send thread and by the test while it reads.
    std::mutex mutex;
    // In call order, which the test uses to check which account got which article.
    QList<Post> seen;
};

} // namespace

class SendFromWindowTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Harbek::ConfigFrm::Dialogs::setNonInteractive(true); }
    void cleanup()
    {
        ThreadRun::Stop(); // none is installed once the window has gone; a no-op then
        Harbek::GlobalConfig::LogConsole = false; // the window's start-up switched it on
        m_fake.reset(); // the real service back, for the tests after this one
    }

    void selectedAccountsPublishThePickedArticles()
    {
        Fixture f;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);

        const QString users = addGroup(QStringLiteral("账号组"));
        addUser(QStringLiteral("writer1"), QStringLiteral("secret-one"), kKey, users);
        addUser(QStringLiteral("writer2"), QStringLiteral("secret-two"), kKey, users);
        addUser(QStringLiteral("idle"), QStringLiteral("secret-idle"), kKey, users);
        const QString articles = addGroup(QStringLiteral("文章组"), GlobalConfig::gtype::Articles);
        for (const QString &title : { QStringLiteral("第一篇"), QStringLiteral("第二篇") })
            Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
                { title, QString(QStringLiteral("<p>") + title + QStringLiteral("的正文</p>")), QStringLiteral("标签"),
                    articles.toLongLong() });

        auto posts = std::make_shared<Posts>();
        m_fake = std::make_unique<TestSupport::InstalledFake>(
            kKey, [posts](const WebUserParam &user, const WebDataParam &data) {
                {
                    const std::lock_guard lock(posts->mutex);
                    posts->seen.append({ user.UserName, user.UserPass, data.DataTile });
                }
                return Harbek::WebSubmit::PostOutcome::ok(
                    QStringLiteral("https://mataroa.example/%1/%2").arg(user.UserName, data.DataId));
            });

        Form1 window;
        window.show();
        QTRY_VERIFY(window.startedUp());
        UserControl_Users *page = window.userControl_Users1;
        QTRY_COMPARE(ListReader::rows(page->listView1->model()), 3);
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

        {
            const std::lock_guard lock(posts->mutex);
            QCOMPARE(posts->seen.size(), 2);
            QCOMPARE(posts->seen.at(0).user, QStringLiteral("writer1"));
            QCOMPARE(posts->seen.at(0).password, QStringLiteral("secret-one"));
            QCOMPARE(posts->seen.at(0).title, QStringLiteral("第一篇"));
            QCOMPARE(posts->seen.at(1).user, QStringLiteral("writer2"));
            QCOMPARE(posts->seen.at(1).title, QStringLiteral("第二篇"));
        }
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM urls WHERE webtype = ?"), { kKey }).toInt(), 2);

        // The operator's view: the send line and the job's end line, and no password anywhere.
        QTRY_VERIFY(window.logPane->toPlainText().contains(QStringLiteral("准备发送：账号 2 个，文章 2 篇")));
        QTRY_VERIFY(window.logPane->toPlainText().contains(SendLabel::JobEnd));
        QVERIFY(!window.logPane->toPlainText().contains(QStringLiteral("secret-")));

        window.tabControl1->setCurrentIndex(2);
        QAbstractItemModel *urls = window.userControl_Urls1->listView1->model();
        QCOMPARE(ListReader::rows(urls), 2);
        QStringList shown;
        for (int c = 0; c < urls->columnCount(); ++c)
            shown << ListReader::column(urls, c);
        QVERIFY(shown.contains(QStringLiteral("第一篇")));
        QCOMPARE(shown.filter(QStringLiteral("https://mataroa.example/writer2/")).size(), 1);
    }

    // While another job (a command, as far as the window knows) holds the data folder's lock,
    // 开始发送 starts nothing and says which process holds it.
    void refusedWhileAnotherJobHoldsTheLock()
    {
        Fixture f;
        const QString users = addGroup(QStringLiteral("账号组"));
        addUser(QStringLiteral("writer1"), QStringLiteral("secret-one"), kKey, users);
        const QString articles = addGroup(QStringLiteral("文章组"), GlobalConfig::gtype::Articles);
        Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
            { QStringLiteral("第一篇"), QStringLiteral("<p>正文</p>"), QString(), articles.toLongLong() });
        auto calls = std::make_shared<std::atomic_int>(0);
        m_fake
            = std::make_unique<TestSupport::InstalledFake>(kKey, [calls](const WebUserParam &, const WebDataParam &) {
                  ++*calls;
                  return Harbek::WebSubmit::PostOutcome::ok(QString());
              });

        QString refusal;
        std::unique_ptr<JobLock> held = JobLock::acquire(GlobalConfig::dataFolder(), &refusal);
        QVERIFY(held);

        Form1 window;
        window.show();
        QTRY_VERIFY(window.startedUp());
        UserControl_Users *page = window.userControl_Users1;
        QTRY_COMPARE(ListReader::rows(page->listView1->model()), 1);
        page->listView1->selectRows({ 0 });
        Harbek::ConfigFrm::Dialogs::clearShown();
        // Refused before the article picker opens.
        QVERIFY(!opensModal<FormSelectArticle>([page] { page->button_Send->click(); }));
        QCOMPARE(window.jobs().jobsStarted(), 0);
        QCOMPARE(Harbek::ConfigFrm::Dialogs::shown().size(), 1);
        QCOMPARE(Harbek::ConfigFrm::Dialogs::shown().last().icon, Harbek::ConfigFrm::Dialogs::Icon::Warning);
        QVERIFY(Harbek::ConfigFrm::Dialogs::shown().last().text.contains(
            QString::number(QCoreApplication::applicationPid())));
        QCOMPARE(calls->load(), 0);

        // Once the other job has ended, the same click sends.
        held.reset();
        whenModalShown<FormSelectArticle>([](FormSelectArticle *d) {
            QTRY_COMPARE(ListReader::rows(d->userControl_Article1->listView1->model()), 1);
            d->userControl_Article1->listView1->selectRows({ 0 });
            AccountTest::acceptSendPlan();
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
        });
        GlobalConfig::config.setA2(0);
        page->button_Send->click();
        QVERIFY(window.jobs().jobsStarted() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.jobs().isRunning(), 20000);
        QCOMPARE(calls->load(), 1);
        QVERIFY(!QFileInfo::exists(GlobalConfig::dataFolder() + QLatin1Char('/') + JobLock::FileName()));
    }

private:
    std::unique_ptr<TestSupport::InstalledFake> m_fake;
};

POSTLOOM_TEST(SendFromWindowTest)
#include "SendFromWindowTest.moc"
