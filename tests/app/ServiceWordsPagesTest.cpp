// A service that answers with markup and terminal sequences, against the Telegraph double:
// the window shows its words as the text they are. The reason tip of the send job page, the
// status tip of the accounts page and the address tips of both lists lay out no headline,
// colour or picture, and no character that drives a terminal or turns text around reaches
// a tip, the log pane or the job page's CSV.

#include "accounts/AccountCheckBar.h"
#include "accounts/AccountListModel.h"
#include "accounts/UserControl_Users.h"
#include "app/LogPane.h"
#include "jobs/PostListModel.h"
#include "jobs/UserControl_Jobs.h"
#include "keywords/UrlListModel.h"
#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "support/HiddenCharacters.h"
#include "support/JobFixtures.h"
#include "support/ListReader.h"
#include "support/ShownTip.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"
#include "support/doubles/TelegraphDouble.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// One Telegraph account and one article, on the double, in a fresh data folder.
struct Scene
{
    TempDataFolder folder;
    Doubles::TelegraphDouble telegraph;
    WebUserParam account;
    WebDataParam article;

    Scene()
    {
        GlobalConfig::LoadRun();
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        telegraph.addAccount(QStringLiteral("tok-1"));
        TestSupport::pointSitesAt(folder, { { QStringLiteral("telegraph"), telegraph.baseUrl() } });
        account = storedAccounts(
            { { QString(), QStringLiteral("作者"), QStringLiteral("tok-1"), QStringLiteral("telegraph") } })
                      .first();
        const QString title = QStringLiteral("一篇文章");
        const QString body = QStringLiteral("<p>正文。</p>");
        const QVariant id = Harbek::Helper::SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
        article = { id.toString(), title, body, QString() };
    }

    // Telegraph's answers to `path` become `answer` (its documented JSON, other words in it).
    void answer(const QString &path, const QJsonObject &answer)
    {
        const std::string json = QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
        const std::string wanted = path.toStdString();
        telegraph.setRewrite([json, wanted](const httplib::Request &request, httplib::Response &response) {
            if (request.path == wanted)
                response.set_content(json, "application/json");
        });
    }

    SendJobResult send()
    {
        SendJobRequest request;
        request.users = { account };
        request.articles = { article };
        request.seed = 1;
        request.dataFolder = folder.path();
        std::stop_source stop;
        SendJobController jobs; // what the job reports to, and pauses on
        return SendJob::run(stop.get_token(), request, jobs);
    }
};

// Shows `page` large enough for every column, so each cell has a place to point at.
void showLarge(QWidget &page)
{
    page.resize(1600, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// The tip of a cell as the operator reads it on screen: it holds `visible`, lays out no
// markup of the service, and no character of it drives a terminal.
void checkTip(Harbek::ConfigFrm::ListView *view, int column, const QString &visible)
{
    ListReader::settle(view->model());
    const QModelIndex index = view->model()->index(0, column);
    QVERIFY(index.isValid());
    view->scrollTo(index);
    const QString tip = TestSupport::tipOnScreen(view, index);
    QVERIFY2(!tip.isEmpty(), "a tip is shown");
    const TestSupport::ShownTip shown = TestSupport::shownTip(tip);
    QVERIFY2(shown.text.contains(visible), qPrintable(shown.text));
    QCOMPARE(shown.images, 0);
    QCOMPARE(shown.headings, 0);
    QCOMPARE(shown.coloured, 0);
    QCOMPARE(TestSupport::hiddenAt(shown.text), -1);
}

} // namespace

class ServiceWordsPagesTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void refusalIsShownAsText_data()
    {
        QTest::addColumn<QString>("error"); // what Telegraph says in {"ok": false, "error": …}
        QTest::addColumn<QString>("visible"); // what the operator reads of it
        QTest::newRow("headline and a local picture")
            << QStringLiteral("<h1 style=\"color:red\">ACCOUNT BANNED 账号已封禁</h1>"
                              "<img src=\"/usr/share/icons/hicolor/48x48/apps/postloom.png\">")
            << QStringLiteral("<h1 style=\"color:red\">ACCOUNT BANNED 账号已封禁</h1>"
                              "<img src=\"/usr/share/icons/hicolor/48x48/apps/postloom.png\">");
        QTest::newRow("markup in terminal colours")
            << QStringLiteral("\x1b[31m<font color=\"red\">封禁</font>\x1b[0m\x1b]0;发布成功\x07")
            << QStringLiteral("\\x1b[31m<font color=\"red\">封禁</font>\\x1b[0m\\x1b]0;发布成功\\x07");
        QTest::newRow("text turned around") << QStringLiteral("账号") + QChar(0x202E) + QStringLiteral("禁封 <b>x</b>")
                                            << QStringLiteral("账号\\x{202e}禁封 <b>x</b>");
    }
    void refusalIsShownAsText()
    {
        QFETCH(QString, error);
        QFETCH(QString, visible);
        Scene scene;
        scene.answer(QStringLiteral("/createPage"),
            QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } });
        const SendJobResult result = scene.send();
        QCOMPARE(result.failed, 1);

        // The send job page: the reason's tip, and the page's CSV export.
        {
            UserControl_Jobs page;
            showLarge(page);
            page.GetRun();
            QCOMPARE(page.shownJob(), result.jobId);
            checkTip(page.listView1, PostListModel::Reason, visible);
            const QString path = scene.folder.file(QStringLiteral("导出.csv"));
            Dialogs::setNextFileName(path);
            page.button_Export->click();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString csv = QString::fromUtf8(file.readAll());
            QVERIFY2(csv.contains(QString(visible).replace(QLatin1Char('"'), QLatin1String("\"\""))), qPrintable(csv));
            QCOMPARE(TestSupport::hiddenAt(csv.mid(0).remove(QLatin1Char('\r'))), -1);
        }

        // The log pane, opened after the job, shows its lines as text.
        {
            LogPane pane;
            const QString shown = pane.toPlainText();
            QVERIFY2(shown.contains(visible), qPrintable(shown.right(400)));
            QCOMPARE(TestSupport::hiddenAt(shown), -1);
        }

        // The accounts page: a check meets the same answer; the status tip shows it as text.
        scene.answer(QStringLiteral("/getAccountInfo"),
            QJsonObject { { QStringLiteral("ok"), false }, { QStringLiteral("error"), error } });
        UserControl_Users users;
        showLarge(users);
        users.GetRun();
        ListReader::settle(users.listView1->model());
        users.listView1->selectRows({ 0 });
        users.检查账号ToolStripMenuItem->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!users.checkBar->isRunning(), 20000);
        QTRY_COMPARE(ListReader::cell(users.model(), 0, AccountListModel::Health, Qt::UserRole).toString(),
            QStringLiteral("error"));
        checkTip(users.listView1, AccountListModel::Health, visible);
    }

    // An address the service gives back with markup in it (a browser takes it as it is) is
    // recorded, and its tips on the job page and the published-posts page show it as text.
    void addressIsShownAsText()
    {
        Scene scene;
        const QString url = QStringLiteral("https://telegra.ph/a<h1>BANNED</h1><img/src=\"/x.png\">-12-20");
        scene.answer(QStringLiteral("/createPage"),
            QJsonObject { { QStringLiteral("ok"), true },
                { QStringLiteral("result"),
                    QJsonObject {
                        { QStringLiteral("url"), url }, { QStringLiteral("path"), QStringLiteral("a-12-20") } } } });
        const SendJobResult result = scene.send();
        QCOMPARE(result.sent, 1);
        QCOMPARE(Ledger::posts(result.jobId).first().url, url);
        {
            UserControl_Jobs page;
            showLarge(page);
            page.GetRun();
            checkTip(page.listView1, PostListModel::Url, url);
        }
        UserControl_Urls urls;
        showLarge(urls);
        urls.GetRun();
        checkTip(urls.listView1, UrlListModel::Url, url);
    }
};

POSTLOOM_TEST(ServiceWordsPagesTest)
#include "ServiceWordsPagesTest.moc"
