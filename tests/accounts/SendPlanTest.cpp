// The send command's plan, before a job starts: the shared plan's posts, skipped pairs and
// waits; the plan dialog's counts, its repeat choice and its cancel; 停止发送 beside
// 开始发送; and 开始发送 while the window's job runs, which can open the send job page.

#include "AccountsTestSupport.h"

#include "accounts/AccountCheckBar.h"
#include "app/Form1.h"
#include "app/LogPane.h"
#include "articles/FormSelectArticle.h"
#include "articles/UserControl_Article.h"
#include "jobs/UserControl_Jobs.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/SendJobController.h"
#include "sending/SendPlan.h"
#include "sending/ThreadRun.h"
#include "storage/HealthRows.h"
#include "storage/Ledger.h"
#include "support/FakeService.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

// The web type of every Scene account and of the earlier posts written to the ledger, and the key
// the fake routines are registered under.
const QString kKey = QStringLiteral("mataroa");

// Ids count from 1 and the web type alternates: people(2) gives account 1 on telegraph and account
// 2 on devto, so the counts per type have two types to add up.
QList<WebUserParam> people(int count)
{
    QList<WebUserParam> users;
    for (int i = 1; i <= count; ++i)
        users.append({ QString::number(i), QStringLiteral("作者%1").arg(i), QString(),
            i % 2 ? QStringLiteral("telegraph") : QStringLiteral("devto") });
    return users;
}

// Ids start at 11, so an account id and an article id cannot be confused in the expected strings:
// "2.12" is account 2 with article 12.
QList<WebDataParam> texts(int count)
{
    QList<WebDataParam> articles;
    for (int i = 1; i <= count; ++i)
        articles.append({ QString::number(10 + i), QStringLiteral("文章%1").arg(i), QString(), QString() });
    return articles;
}

// The fake in the place of kKey's service for the test under way; the real one again after.
std::unique_ptr<TestSupport::InstalledFake> g_fake;

void install(TestSupport::FakeService::Publish publish, TestSupport::FakeService::Inspect inspect = {})
{
    g_fake.reset();
    g_fake = std::make_unique<TestSupport::InstalledFake>(
        kKey, std::move(publish), TestSupport::FakeService::Look(), std::move(inspect));
}

// A routine that holds each post until the job is stopped (as a transfer cut by the stop).
void registerHolding(std::shared_ptr<std::atomic_int> calls)
{
    install([calls](const WebUserParam &, const WebDataParam &) -> Harbek::WebSubmit::PostOutcome {
        ++*calls;
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, Harbek::Helper::Cancellation::current(), std::chrono::seconds(60), [] { return false; });
        throw Harbek::Helper::Cancelled();
    });
}

// A window with `users` accounts and `articles` articles, all selected on the accounts page.
struct Scene
{
    // Declared before the window, so it is built first and destroyed last: the window is gone
    // before the data it works on.
    Fixture f;
    std::unique_ptr<Form1> window;
    // Owned by the window; valid only as long as the window lives.
    UserControl_Users *page = nullptr;

    Scene(int users, int articles)
    {
        // No waits and the rotating schedule to begin with. A test that wants other values must
        // set them after building its Scene, or they are overwritten here.
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        // Inserted in order, since the tests that write ledger entries take writer1 and 篇1 to have
        // id 1.
        for (int i = 1; i <= users; ++i)
            addUser(QStringLiteral("writer%1").arg(i), QStringLiteral("pw"), kKey, QString());
        for (int i = 1; i <= articles; ++i)
            Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
                { QStringLiteral("篇%1").arg(i), QStringLiteral("<p>正文</p>"), QString(), QVariant() });
        window = std::make_unique<Form1>();
        window->show();
        QTRY_VERIFY(window->startedUp());
        page = window->userControl_Users1;
        // Awaited before the selection below, which names rows that have to exist by then.
        QTRY_COMPARE(ListReader::rows(page->listView1->model()), users);
        page->listView1->selectRows([users] {
            QList<int> rows;
            for (int i = 0; i < users; ++i)
                rows << i;
            return rows;
        }());
    }

    // 开始发送, every article picked, then `onPlan` inside the plan dialog.
    void send(std::function<void(FormSendPlan *)> onPlan)
    {
        // Two handlers, one inside the other: the picker's is queued before the click, and the
        // plan dialog's inside it just before the trigger. onPlan is captured by value because it
        // runs later, from within the picker's handler.
        whenModalShown<FormSelectArticle>([onPlan](FormSelectArticle *d) {
            const int rows = ListReader::rows(d->userControl_Article1->listView1->model());
            QList<int> all;
            for (int i = 0; i < rows; ++i)
                all << i;
            d->userControl_Article1->listView1->selectRows(all);
            whenModalShown<FormSendPlan>(onPlan);
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
        });
        page->button_Send->click();
    }
};

// Publication records as earlier jobs leave them: "user:article" sent, "user:article~" held
// in flight by a post (not sent).
void recordPublications(const QString &pairs)
{
    for (const QString &pair : pairs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool held = pair.endsWith(QLatin1Char('~'));
        const QStringList ids = QString(pair).remove(QLatin1Char('~')).split(QLatin1Char(':'));
        Harbek::Helper::SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("INSERT INTO publications (userid, aid, sent, postid, changed) VALUES (?1, ?2, ?3, ?4, '')"),
            { ids.at(0).toLongLong(), ids.at(1).toLongLong(), held ? 0 : 1, held ? QVariant(77) : QVariant() });
    }
}

// user.article of each post, * for skipped.
QString orderOf(const SendPlan &plan, const QList<WebUserParam> &users, const QList<WebDataParam> &articles)
{
    QStringList shown;
    for (const SendPlan::Post &post : plan.posts)
        shown << (post.skipped ? QStringLiteral("*") : QString()) + users[post.user].UserId + QLatin1Char('.')
                + articles[post.article].DataId;
    return shown.join(QLatin1Char(' '));
}

} // namespace

class SendPlanTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void cleanup()
    {
        ThreadRun::Stop(); // none is installed once the window has gone; a no-op then
        Dialogs::clearShown();
        Harbek::GlobalConfig::LogConsole = false;
        g_fake.reset(); // the real service back, for the tests after this one
    }

    // Rotating gives each article to the next account in turn and waits a2 between posts. Full
    // gives every article to every account, waits a1 after each post and adds a2 after an
    // account's last one: 5 + 7 = 12.
    void thePlanFollowsTheSchedule_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("sentBefore"); // "user:article" pairs, by id
        QTest::addColumn<QString>("order"); // user.article of each post, * for skipped
        QTest::addColumn<QString>("waits"); // wait before each post that is sent
        // The sum of the waits column: for "full", 5 + 5 + 12 + 5 + 5 = 32.
        QTest::addColumn<qint64>("between");
        // The wait still due after the last post sent, kept apart from the sum: 7 when rotating,
        // 12 when full.
        QTest::addColumn<qint64>("afterLast");
        // a1 = 5, a2 = 7; two accounts, three articles.
        QTest::newRow("rotating") << false << QString() << QStringLiteral("1.11 2.12 1.13") << QStringLiteral("0 7 7")
                                  << qint64(14) << qint64(7);
        // Account 2's only turn falls away, and the two remaining posts stay 7 apart instead of
        // 14.
        QTest::newRow("rotating, middle skipped")
            << false << QStringLiteral("2:12") << QStringLiteral("1.11 *2.12 1.13") << QStringLiteral("0 7")
            << qint64(7) << qint64(7);
        QTest::newRow("full") << true << QString() << QStringLiteral("1.11 1.12 1.13 2.11 2.12 2.13")
                              << QStringLiteral("0 5 5 12 5 5") << qint64(32) << qint64(12);
        // The account's last post that is sent carries its account wait.
        QTest::newRow("full, an account's last skipped")
            << true << QStringLiteral("1:13") << QStringLiteral("1.11 1.12 *1.13 2.11 2.12 2.13")
            << QStringLiteral("0 5 12 5 5") << qint64(27) << qint64(12);
        // An account with nothing to send waits for nothing.
        QTest::newRow("full, an account wholly skipped")
            << true << QStringLiteral("1:11 1:12 1:13") << QStringLiteral("*1.11 *1.12 *1.13 2.11 2.12 2.13")
            << QStringLiteral("0 5 5") << qint64(10) << qint64(12);
    }

    // Turns the plan back into the strings of the table, so a mismatch shows the whole order or
    // all the waits at once.
    void thePlanFollowsTheSchedule()
    {
        QFETCH(bool, full);
        QFETCH(QString, sentBefore);
        QFETCH(QString, order);
        QFETCH(QString, waits);
        QFETCH(qint64, between);
        QFETCH(qint64, afterLast);
        // Without SkipEmptyParts an empty column would split into one empty pair, and the skipped
        // count expected below would be 1 instead of 0.
        const QStringList pairs = sentBefore.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QList<WebUserParam> users = people(2);
        const QList<WebDataParam> articles = texts(3);
        // The callback is asked with ids, not list positions, so account 1 and article 13 are
        // looked up as "1:13".
        const SendPlan plan = SendPlan::make(users, articles, full, 5, 7, [&pairs](qint64 user, qint64 article) {
            return pairs.contains(QStringLiteral("%1:%2").arg(user).arg(article));
        });
        QStringList shownOrder;
        QStringList shownWaits;
        // post.user and post.article are positions in the two lists: position 1 in both gives
        // "2.12".
        for (const SendPlan::Post &post : plan.posts) {
            shownOrder << (post.skipped ? QStringLiteral("*") : QString()) + users[post.user].UserId + QLatin1Char('.')
                    + articles[post.article].DataId;
            // A skipped post stays in the order, with its star, but adds no entry to the waits.
            if (!post.skipped)
                shownWaits << QString::number(post.waitBefore);
        }
        QCOMPARE(shownOrder.join(QLatin1Char(' ')), order);
        QCOMPARE(shownWaits.join(QLatin1Char(' ')), waits);
        QCOMPARE(plan.waitBetween, between);
        QCOMPARE(plan.waitAfterLast, afterLast);
        // Holds because every pair in the table is also one the schedule would have sent.
        QCOMPARE(plan.skipped, qsizetype(pairs.size()));
        QCOMPARE(plan.toSend(), plan.posts.size() - qsizetype(pairs.size()));
        // The counts per type must cover the posts to send and leave out the skipped ones: with
        // the middle one skipped, two for telegraph and none for devto.
        qsizetype perType = 0;
        for (qsizetype n : plan.perType)
            perType += n;
        QCOMPARE(perType, plan.toSend());
    }

    void theDialogShowsThePlanAndItsSkippedPairs()
    {
        Scene scene(2, 2);
        GlobalConfig::config.setA3(1);
        GlobalConfig::config.setA1(30);
        GlobalConfig::config.setA2(90);
        // writer1 sent 篇1 in an earlier job.
        const Ledger::PlannedPost earlier { 1, QStringLiteral("writer1"), kKey, 1, QStringLiteral("篇1"), QString() };
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 1, QStringLiteral("{}"), { earlier });
        Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, post.title, QString());
        Ledger::markSent(post, QStringLiteral("https://mataroa.example/1"));
        Ledger::setJobState(job, Ledger::JobState::Finished);

        bool seen = false;
        scene.send([&seen](FormSendPlan *d) {
            seen = true;
            QVERIFY(d->label_Schedule->text().contains(QStringLiteral("全部发送")));
            QCOMPARE(d->list_Users->model()->rowCount(), 2);
            QCOMPARE(d->list_Articles->count(), 2);
            QCOMPARE(d->table_Types->rowCount(), 1);
            QCOMPARE(d->table_Types->item(0, 0)->text(), GlobalConfig::WebTypes.name(kKey));
            QCOMPARE(d->table_Types->item(0, 1)->text(), QStringLiteral("3"));
            // Waits: 30 after each of the three posts, 90 after each account: 3 × 30 + 2 × 90.
            QVERIFY2(d->label_Summary->text().contains(QStringLiteral("共发布 3 篇，跳过 1 篇")),
                qPrintable(d->label_Summary->text()));
            QVERIFY2(d->label_Summary->text().contains(QStringLiteral("等待合计 4分30秒")),
                qPrintable(d->label_Summary->text()));
            d->checkBox_AllowRepeat->setChecked(true);
            QVERIFY(d->label_Summary->text().contains(QStringLiteral("共发布 4 篇。")));
            QCOMPARE(d->table_Types->item(0, 1)->text(), QStringLiteral("4"));
            d->checkBox_AllowRepeat->setChecked(false);
            d->button_Cancel->click();
        });
        QTRY_VERIFY(seen);
        // 取消: no job.
        QCOMPARE(scene.window->jobs().jobsStarted(), 0);
        QCOMPARE(Ledger::jobs().size(), 1);
    }

    // A job cut off with a post in flight: the dialog names it and says this job checks those
    // pairs on their services first; without one the line is hidden.
    void theDialogNamesAnInterruptedJob()
    {
        Scene scene(1, 1);
        bool clean = false;
        scene.send([&clean](FormSendPlan *d) {
            clean = d->label_Interrupted->isHidden();
            d->button_Cancel->click();
        });
        QTRY_VERIFY(clean);

        const Ledger::PlannedPost cut { 1, QStringLiteral("writer1"), kKey, 1, QStringLiteral("篇1"), QString() };
        const qint64 job = Ledger::createJob(QStringLiteral("cli"), 0, QStringLiteral("{}"), { cut });
        const Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, post.title, QString());
        QCOMPARE(Ledger::interruptRunning(), 1);
        QString said;
        scene.send([&said](FormSendPlan *d) {
            said = d->label_Interrupted->isHidden() ? QStringLiteral("hidden") : d->label_Interrupted->text();
            d->button_Cancel->click();
        });
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.contains(QStringLiteral("任务 %1 中断，有 1 篇结果不明：postloom resume %1").arg(job))
                && said.contains(QStringLiteral("先在网站上核对")),
            qPrintable(said));
    }

    // The job leaves out an account whose last check refused its login before it draws the
    // schedule; the plan shows the job's counts, not the selection's.
    void theDialogLeavesOutWhatTheJobLeavesOut()
    {
        Scene scene(3, 2);
        const qint64 writer2 = Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
            QStringLiteral("SELECT userid FROM users WHERE username = ?1"), { QStringLiteral("writer2") })
                                   .toLongLong();
        HealthRows::save({ { writer2,
            Harbek::WebSubmit::AccountHealth::of(
                Harbek::WebSubmit::AccountHealth::Kind::BadCredentials, QStringLiteral("密码错误")),
            QDateTime::currentDateTimeUtc() } });
        for (const bool include : { false, true }) {
            GlobalConfig::config.setIncludeUnhealthy(include);
            bool seen = false;
            scene.send([&seen, include](FormSendPlan *d) {
                seen = true;
                QCOMPARE(d->list_Users->model()->rowCount(), include ? 3 : 2);
                QCOMPARE(d->label_Summary->text().contains(QStringLiteral("未列入 1 个账号")), !include);
                d->button_Cancel->click();
            });
            QTRY_VERIFY(seen);
        }
        GlobalConfig::config.setIncludeUnhealthy(false);
    }

    // Posts a service will refuse for a reason known beforehand are counted apart, per site
    // type, with the reason and the article: Qiita refuses an article without tags, Telegraph
    // (no tags at all) takes it.
    void theDialogCountsKnownRefusalsApart_data()
    {
        QTest::addColumn<QStringList>("types"); // of the two accounts
        QTest::addColumn<QStringList>("refused"); // per site type in the table, "" for none
        QTest::newRow("qiita twice") << QStringList { QStringLiteral("qiita"), QStringLiteral("qiita") }
                                     << QStringList { QStringLiteral("2") };
        QTest::newRow("one of each") << QStringList { QStringLiteral("qiita"), QStringLiteral("telegraph") }
                                     << QStringList { QStringLiteral("1"), QString() };
        QTest::newRow("telegraph twice") << QStringList { QStringLiteral("telegraph"), QStringLiteral("telegraph") }
                                         << QStringList { QString() };
    }

    void theDialogCountsKnownRefusalsApart()
    {
        QFETCH(QStringList, types);
        QFETCH(QStringList, refused);
        Fixture f;
        GlobalConfig::config.setA3(1); // each account each article
        QList<WebUserParam> users;
        for (int i = 0; i < types.size(); ++i)
            users.append(
                { addUser(QStringLiteral("w%1").arg(i), QStringLiteral("token0123abcd"), types.at(i), QString()),
                    QStringLiteral("w%1").arg(i), QString(), types.at(i) });
        const QList<WebDataParam> articles { { QStringLiteral("11"), QStringLiteral("有标签"),
                                                 QStringLiteral("<p>正文</p>"), QStringLiteral("Qt") },
            { QStringLiteral("12"), QStringLiteral("无标签"), QStringLiteral("<p>正文</p>"), QString() } };
        FormSendPlan d(users, articles);
        const qsizetype total = std::accumulate(refused.cbegin(), refused.cend(), qsizetype(0),
            [](qsizetype sum, const QString &n) { return sum + n.toLongLong(); });
        QCOMPARE(d.plan().refused, total);
        QCOMPARE(d.table_Types->rowCount(), refused.size());
        QStringList shown;
        for (int row = 0; row < d.table_Types->rowCount(); ++row)
            shown << d.table_Types->item(row, 2)->text();
        QCOMPARE(shown, refused);
        const QString summary = d.label_Summary->text();
        QVERIFY2(summary.startsWith(QStringLiteral("共发布 4 篇")), qPrintable(summary));
        QCOMPARE(summary.contains(QStringLiteral("（其中 %1 篇会被网站拒绝，见下）").arg(total)), total > 0);
        QCOMPARE(d.label_Refusals->isHidden(), total == 0);
        if (total > 0) {
            const QString said = d.label_Refusals->text();
            QVERIFY2(said.startsWith(QStringLiteral("Qiita 会拒绝 %1 篇（1 篇文章：“无标签”）：").arg(total))
                    && said.contains(QStringLiteral("至少要有一个标签")) && !said.contains(QStringLiteral("有标签”")),
                qPrintable(said));
        }
        // The job still tries them: 开始 is there for what goes out.
        QVERIFY(d.button_Start->isEnabled());
        GlobalConfig::config.setA3(0);
    }

    // The 未列入 line names the account left out for its last check and offers, right there,
    // to include it in this job or to check it again; the job follows what was chosen.
    void theLeftOutLineOffersIncludeAndCheck_data()
    {
        QTest::addColumn<QString>("action"); // include, check
        QTest::addColumn<bool>("checkPasses");
        QTest::addColumn<QString>("second"); // the account of the job's second post
        QTest::newRow("left out") << QString() << false << QStringLiteral("writer3");
        QTest::newRow("included") << QStringLiteral("include") << false << QStringLiteral("writer2");
        QTest::newRow("checked, now passes") << QStringLiteral("check") << true << QStringLiteral("writer2");
        QTest::newRow("checked, still refused") << QStringLiteral("check") << false << QStringLiteral("writer3");
    }

    void theLeftOutLineOffersIncludeAndCheck()
    {
        QFETCH(QString, action);
        QFETCH(bool, checkPasses);
        QFETCH(QString, second);
        Scene scene(3, 2);
        const qint64 writer2 = Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
            QStringLiteral("SELECT userid FROM users WHERE username = ?1"), { QStringLiteral("writer2") })
                                   .toLongLong();
        HealthRows::save({ { writer2,
            Harbek::WebSubmit::AccountHealth::of(
                Harbek::WebSubmit::AccountHealth::Kind::BadCredentials, QStringLiteral("密码错误")),
            QDateTime::currentDateTimeUtc() } });
        auto checked = std::make_shared<QStringList>();
        install(
            [](const WebUserParam &user, const WebDataParam &) {
                return Harbek::WebSubmit::PostOutcome::ok(
                    QStringLiteral("https://mataroa.example/%1").arg(user.UserName));
            },
            [checked, checkPasses](const WebUserParam &user) {
                checked->append(user.UserName);
                return checkPasses
                    ? Harbek::WebSubmit::AccountHealth::ok()
                    : Harbek::WebSubmit::AccountHealth::of(
                        Harbek::WebSubmit::AccountHealth::Kind::BadCredentials, QStringLiteral("还是不对"));
            });

        bool seen = false;
        scene.send([&](FormSendPlan *d) {
            seen = true;
            QVERIFY(d->panel_LeftOut->isVisible());
            QVERIFY2(d->label_LeftOut->text().contains(QStringLiteral("writer2（登录失败）")),
                qPrintable(d->label_LeftOut->text()));
            QVERIFY(d->checkBox_IncludeUnhealthy->isVisible() && !d->checkBox_IncludeUnhealthy->isChecked());
            QVERIFY(d->button_CheckLeftOut->isVisible());
            QCOMPARE(d->list_Users->model()->rowCount(), 2);
            if (action == QLatin1String("include")) {
                d->checkBox_IncludeUnhealthy->setChecked(true);
                QCOMPARE(d->list_Users->model()->rowCount(), 3);
                QVERIFY2(d->label_Summary->text().contains(QStringLiteral("包括 1 个上次检查异常的账号")),
                    qPrintable(d->label_Summary->text()));
            } else if (action == QLatin1String("check")) {
                d->button_CheckLeftOut->click();
                QVERIFY(!d->button_Start->isEnabled()); // the plan may still change
                QTRY_VERIFY_WITH_TIMEOUT(!d->checkBar->isRunning(), 10000);
                QCOMPARE(*checked, QStringList { QStringLiteral("writer2") }); // the left-out one alone
                QVERIFY2(d->label_LeftOut->text().startsWith(
                             QStringLiteral("检查完成：已检查 1 个，仍异常 %1 个。").arg(checkPasses ? 0 : 1)),
                    qPrintable(d->label_LeftOut->text()));
                QCOMPARE(d->list_Users->model()->rowCount(), checkPasses ? 3 : 2);
                QCOMPARE(d->label_Summary->text().contains(QStringLiteral("未列入")), !checkPasses);
                QCOMPARE(d->checkBox_IncludeUnhealthy->isVisible(), !checkPasses);
                QVERIFY(d->button_Start->isEnabled());
            }
            d->button_Start->click();
        });
        QTRY_VERIFY(seen);
        QTRY_VERIFY(scene.window->jobs().jobsStarted() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!scene.window->jobs().isRunning(), 20000);
        const QList<Ledger::Post> posts = Ledger::posts(Ledger::jobs().last().id);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).userName, QStringLiteral("writer1"));
        QCOMPARE(posts.at(1).userName, second);
        // The choice was this job's: the saved setting is as it was.
        QVERIFY(!GlobalConfig::config.includeUnhealthy());
    }

    void theJobFollowsTheRepeatChoice_data()
    {
        QTest::addColumn<bool>("allowRepeat");
        QTest::addColumn<int>("skipped");
        // One account with two articles, the first of them sent before: skipping leaves one post
        // to make, repeating makes both.
        QTest::newRow("skip what was sent") << false << 1;
        QTest::newRow("send it again") << true << 0;
    }

    void theJobFollowsTheRepeatChoice()
    {
        QFETCH(bool, allowRepeat);
        QFETCH(int, skipped);
        Scene scene(1, 2);
        auto calls = std::make_shared<std::atomic_int>(0);
        install([calls](const WebUserParam &, const WebDataParam &) {
            return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://mataroa.example/%1").arg(++*calls));
        });
        const Ledger::PlannedPost earlier { 1, QStringLiteral("writer1"), kKey, 1, QStringLiteral("篇1"), QString() };
        const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { earlier });
        Ledger::Post post = Ledger::posts(job).first();
        Ledger::markSending(post.id, post.title, QString());
        Ledger::markSent(post, QStringLiteral("https://mataroa.example/0"));
        Ledger::setJobState(job, Ledger::JobState::Finished);

        scene.send([allowRepeat](FormSendPlan *d) {
            d->checkBox_AllowRepeat->setChecked(allowRepeat);
            d->button_Start->click();
        });
        QTRY_VERIFY(scene.window->jobs().jobsStarted() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!scene.window->jobs().isRunning(), 20000);
        const Ledger::Job last = Ledger::jobs().last();
        QCOMPARE(last.skipped, skipped);
        QCOMPARE(calls->load(), 2 - skipped);
    }

    // The ledger's plan reads the sent pairs of the chosen articles at once; what it skips is
    // what the record says pair by pair (Ledger::pairSent), and what the case says.
    void theLedgersPlanSkipsWhatEachPairSays_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("records"); // recordPublications
        QTest::addColumn<QString>("order"); // two accounts (1, 2), three articles (11..13)
        QTest::newRow("nothing sent") << true << QString() << QStringLiteral("1.11 1.12 1.13 2.11 2.12 2.13");
        QTest::newRow("full, two sent") << true << QStringLiteral("1:12 2:13")
                                        << QStringLiteral("1.11 *1.12 1.13 2.11 2.12 *2.13");
        // Another account's record, another article's, a pair in flight: none is sent by this pair.
        QTest::newRow("others' records") << true << QStringLiteral("9:11 1:99 2:11~")
                                         << QStringLiteral("1.11 1.12 1.13 2.11 2.12 2.13");
        QTest::newRow("rotating, one on the schedule")
            << false << QStringLiteral("2:12 1:12") << QStringLiteral("1.11 *2.12 1.13");
        QTest::newRow("everything sent") << false << QStringLiteral("1:11 2:12 1:13 2:11 1:12 2:13")
                                         << QStringLiteral("*1.11 *2.12 *1.13");
    }

    void theLedgersPlanSkipsWhatEachPairSays()
    {
        QFETCH(bool, full);
        QFETCH(QString, records);
        QFETCH(QString, order);
        Fixture f;
        recordPublications(records);
        const QList<WebUserParam> users = people(2);
        const QList<WebDataParam> articles = texts(3);
        const SendPlan plan = SendPlan::fromLedger(users, articles, full, 5, 7, false);
        QCOMPARE(orderOf(plan, users, articles), order);
        const SendPlan perPair = SendPlan::make(users, articles, full, 5, 7, &Ledger::pairSent);
        QCOMPARE(orderOf(plan, users, articles), orderOf(perPair, users, articles));
        QCOMPARE(plan.skipped, perPair.skipped);
        QCOMPARE(plan.totalWait(), perPair.totalWait());
        // Repeats allowed: nothing is skipped whatever the record holds.
        QCOMPARE(SendPlan::fromLedger(users, articles, full, 5, 7, true).skipped, qsizetype(0));
    }

    // The plan tells how far it is and stops when told to, in the ledger's read or in the walk.
    void aPlanReportsProgressAndStopsWhenTold_data()
    {
        QTest::addColumn<int>("stopAt"); // the call that answers false; 0: none does
        QTest::newRow("to the end") << 0;
        QTest::newRow("in the record's read") << 1;
        QTest::newRow("in the walk") << 3;
    }

    void aPlanReportsProgressAndStopsWhenTold()
    {
        QFETCH(int, stopAt);
        Fixture f;
        const QList<WebUserParam> users = people(100);
        const QList<WebDataParam> articles = texts(200); // full: 20000 posts
        recordPublications(QStringLiteral("1:11 50:20 100:210"));
        int calls = 0;
        qsizetype lastDone = 0;
        qsizetype total = 0;
        const SendPlan::Progress progress = [&](qsizetype done, qsizetype of) {
            ++calls;
            if (of > 0) {
                if (done < lastDone)
                    return false; // would fail the comparison below
                lastDone = done;
                total = of;
            }
            return calls != stopAt;
        };
        if (stopAt == 0) {
            const SendPlan plan = SendPlan::fromLedger(users, articles, true, 0, 0, false, progress);
            QCOMPARE(plan.posts.size(), qsizetype(20000));
            QCOMPARE(total, qsizetype(20000));
            QCOMPARE(SendPlan::postsOf(users.size(), articles.size(), true), plan.posts.size());
            QCOMPARE(SendPlan::postsOf(users.size(), articles.size(), false),
                SendPlan::make(users, articles, false, 0, 0, {}).posts.size());
            QVERIFY(lastDone > 0 && lastDone <= total);
            QCOMPARE(plan.skipped, qsizetype(3));
        } else {
            QVERIFY_THROWS_EXCEPTION(
                Harbek::Helper::Cancelled, SendPlan::fromLedger(users, articles, true, 0, 0, false, progress));
            QCOMPARE(calls, stopAt);
            QCOMPARE(lastDone > 0, stopAt > 1); // the read tells no posts yet
        }
    }

    // A plan above the in-place limit is worked out off the window's thread: the dialog comes
    // up at once with its bar, 开始 waits, and then shows what the plan worked out in place shows.
    void aLargePlanIsWorkedOutOffTheWindowsThread()
    {
        Fixture f;
        GlobalConfig::config.setA3(1);
        QList<WebUserParam> users;
        for (int i = 1; i <= 4; ++i)
            users.append({ addUser(QStringLiteral("w%1").arg(i), QStringLiteral("pw"), kKey, QString()),
                QStringLiteral("w%1").arg(i), QString(), kKey });
        const QList<WebDataParam> articles = texts(2);
        recordPublications(users.at(1).UserId + QStringLiteral(":12"));
        // w4's last check refused its login: left out, on the plan's thread as well.
        HealthRows::save({ { users.at(3).UserId.toLongLong(),
            Harbek::WebSubmit::AccountHealth::of(
                Harbek::WebSubmit::AccountHealth::Kind::BadCredentials, QStringLiteral("密码错误")),
            QDateTime::currentDateTimeUtc() } });
        QString inPlaceSummary;
        QString inPlaceLeftOut;
        {
            const FormSendPlan inPlace(users, articles);
            QVERIFY(!inPlace.isPlanning());
            inPlaceSummary = inPlace.label_Summary->text();
            inPlaceLeftOut = inPlace.label_LeftOut->text();
            QCOMPARE(inPlace.list_Users->model()->rowCount(), 3);
        }
        QVERIFY2(inPlaceSummary.startsWith(QStringLiteral("共发布 5 篇，未列入 1 个账号")), qPrintable(inPlaceSummary));
        QVERIFY2(inPlaceSummary.contains(QStringLiteral("跳过 1 篇")), qPrintable(inPlaceSummary));
        const qsizetype limit = FormSendPlan::inPlaceLimit();
        const auto restore = qScopeGuard([limit] { FormSendPlan::setInPlaceLimit(limit); });
        FormSendPlan::setInPlaceLimit(0);
        FormSendPlan d(users, articles);
        QVERIFY(d.isPlanning());
        QVERIFY(!d.button_Start->isEnabled());
        QVERIFY(!d.panel_Planning->isHidden());
        QTRY_VERIFY(!d.isPlanning());
        QVERIFY(d.panel_Planning->isHidden());
        QCOMPARE(d.label_Summary->text(), inPlaceSummary);
        QCOMPARE(d.label_LeftOut->text(), inPlaceLeftOut);
        QCOMPARE(d.list_Users->model()->rowCount(), 3);
        QCOMPARE(d.plan().skipped, qsizetype(1));
        QVERIFY(d.button_Start->isEnabled());
        // Choices changed while it is worked out again: the last ones are what is shown.
        d.checkBox_AllowRepeat->setChecked(true);
        QVERIFY(d.isPlanning());
        d.checkBox_AllowRepeat->setChecked(false);
        d.checkBox_AllowRepeat->setChecked(true);
        d.checkBox_IncludeUnhealthy->setChecked(true);
        QTRY_VERIFY(!d.isPlanning());
        QCOMPARE(d.plan().skipped, qsizetype(0));
        QCOMPARE(d.list_Users->model()->rowCount(), 4);
        QVERIFY2(d.label_Summary->text().startsWith(QStringLiteral("共发布 8 篇，包括 1 个上次检查异常的账号")),
            qPrintable(d.label_Summary->text()));
        GlobalConfig::config.setA3(0);
    }

    // 取消 while the plan is worked out: the dialog ends at once, no job and no post is written.
    void cancellingWhilePlanningWritesNothing()
    {
        Scene scene(3, 2);
        const qsizetype limit = FormSendPlan::inPlaceLimit();
        const auto restore = qScopeGuard([limit] { FormSendPlan::setInPlaceLimit(limit); });
        FormSendPlan::setInPlaceLimit(0);
        bool seen = false;
        scene.send([&seen](FormSendPlan *d) {
            seen = true;
            d->button_Cancel->click();
            QVERIFY(!d->isPlanning());
        });
        QTRY_VERIFY(seen);
        QCOMPARE(scene.window->jobs().jobsStarted(), 0);
        QCOMPARE(Ledger::jobs().size(), 0);
        QCOMPARE(Harbek::Helper::SQLiteHelper::ExecuteScalar(
                     GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM posts"))
                     .toInt(),
            0);
    }

    // The accounts are a model the view pages through: one row per account, its text as the
    // list showed it, the rows following the include choice.
    void theAccountsListIsAModelOfThePlansAccounts()
    {
        Fixture f;
        QList<WebUserParam> users;
        for (int i = 1; i <= 3; ++i)
            users.append({ addUser(QStringLiteral("w%1").arg(i), QStringLiteral("pw"), kKey, QString()),
                QStringLiteral("w%1").arg(i), QString(), kKey });
        HealthRows::save({ { users.at(0).UserId.toLongLong(),
            Harbek::WebSubmit::AccountHealth::of(
                Harbek::WebSubmit::AccountHealth::Kind::BadCredentials, QStringLiteral("密码错误")),
            QDateTime::currentDateTimeUtc() } });
        FormSendPlan d(users, texts(1));
        const QAbstractItemModel *rows = d.list_Users->model();
        const QString type = GlobalConfig::WebTypes.nameOr(kKey, kKey);
        QStringList shown;
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->index(row, 0).data().toString();
        QCOMPARE(shown, (QStringList { QStringLiteral("w2（%1）").arg(type), QStringLiteral("w3（%1）").arg(type) }));
        QVERIFY(!rows->index(2, 0).data().isValid());
        d.checkBox_IncludeUnhealthy->setChecked(true);
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("w1（%1）").arg(type));
    }

    void stopSendEndsTheWindowsJob()
    {
        Scene scene(1, 2);
        auto calls = std::make_shared<std::atomic_int>(0);
        registerHolding(calls);
        QVERIFY(!scene.page->button_StopSend->isEnabled());
        scene.send([](FormSendPlan *d) { d->button_Start->click(); });
        QTRY_COMPARE(calls->load(), 1);
        QTRY_VERIFY(scene.page->button_StopSend->isEnabled());
        scene.page->button_StopSend->click();
        QVERIFY(!scene.window->jobs().isRunning());
        QTRY_VERIFY(!scene.page->button_StopSend->isEnabled());
        QCOMPARE(Ledger::jobs().last().state, Ledger::JobState::Stopped);
        QTRY_VERIFY(scene.window->logPane->toPlainText().contains(QStringLiteral("发布任务已停止：已完成 0 / 2")));
    }

    void sendWhileRunningCanOpenTheJobPage()
    {
        Scene scene(1, 1);
        auto calls = std::make_shared<std::atomic_int>(0);
        registerHolding(calls);
        scene.send([](FormSendPlan *d) { d->button_Start->click(); });
        QTRY_COMPARE(calls->load(), 1);
        Dialogs::clearShown();
        Dialogs::setNextAnswer(QMessageBox::Open);
        scene.page->button_Send->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Question);
        QCOMPARE(Dialogs::shown().first().buttons, QMessageBox::Yes | QMessageBox::Open | QMessageBox::No);
        QCOMPARE(scene.window->tabControl1->currentIndex(), 4); // the send job page
        QVERIFY(scene.window->jobs().isRunning()); // the job goes on
        QCOMPARE(scene.window->userControl_Jobs1->shownJob(), Ledger::jobs().last().id);

        // No: nothing changes either.
        Dialogs::setNextAnswer(QMessageBox::No);
        scene.page->button_Send->click();
        QVERIFY(scene.window->jobs().isRunning());
    }
};

POSTLOOM_TEST(SendPlanTest)
#include "SendPlanTest.moc"
