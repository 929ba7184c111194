// Takes the README's pictures from the real windows: the first start on an empty data
// folder, then a throw-away data folder filled with a few sample records, the main window on
// each tab (the send job page over a job stopped part way), the send settings dialog, the
// account editor and the send plan, each saved as a PNG. Run through tools/screenshots (under
// Xvfb, with a CJK font).

#include "accounts/FormSendPlan.h"
#include "accounts/FormUserEdit.h"
#include "accounts/UserControl_Users.h"
#include "app/Form1.h"
#include "app/Translations.h"
#include "campaigns/FormCampaignEdit.h"
#include "campaigns/UserControl_Campaigns.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "sending/CampaignRun.h"
#include "settings/dialog/FormConfig.h"
#include "state/GlobalConfig.h"
#include "state/Startup.h"
#include "storage/CampaignStore.h"
#include "storage/Catalogue.h"
#include "storage/HealthRows.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using Harbek::Helper::SQLiteHelper;

namespace {

// Inserts a group of the given kind and hands back the scalar the insert yields, which the callers
// use as the new group's id. It travels as text, so each caller turns it back with toLongLong()
// before binding it to a row.
QString group(const QString &name, GlobalConfig::gtype kind)
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(kind) }).toString();
}

// Fills the fresh database with groups, accounts, articles, keywords and published posts. Run it
// once, on an empty data folder: later steps name rows by fixed numbers (accounts 1 to 6, articles
// 1 to 4, user group 1), which hold only while ids start at 1 and follow the insertion order here.
// Moving or adding an entry means checking those numbers in seedJob(), seedCampaign() and main().
void seed()
{
    const QString conn = GlobalConfig::dbConn;
    const QString users = group(QStringLiteral("主力账号"), GlobalConfig::gtype::Users);
    const QString spare = group(QStringLiteral("备用账号"), GlobalConfig::gtype::Users);
    const struct
    {
        const char *name;
        const char *type;
        // A reference to one of the two ids above, so those strings must outlive the array; as
        // locals of the same function they do.
        const QString &group;
    } accounts[] = {
        { "writer.lin", "wordpress_com", users },
        { "lin_notes", "livejournal", users },
        { "linwrites", "cnblogs", users },
        { "lin-dev", "devto", spare },
        { "lin.blog", "writeas", spare },
        { "linhatena", "hatena", spare },
    };
    for (const auto &a : accounts)
        SQLiteHelper::ExecuteScalar(conn, Catalogue::InsertAccount,
            { QString::fromUtf8(a.name), SqlHelper::sealPassword(QStringLiteral("secret")), a.group.toLongLong(),
                QString::fromUtf8(a.type) });
    // Two of the spare accounts leave through a proxy of their own.
    SqlHelper::setAccountProxy(4, QStringLiteral("socks5h://lin@10.0.8.21:1080"), QStringLiteral("secret"));
    // Account 5 is lin.blog, the fifth row of the array, as 4 above is lin-dev. This proxy address
    // carries no user name, so its password is empty.
    SqlHelper::setAccountProxy(5, QStringLiteral("http://10.0.8.22:3128"), QString());
    // What a check run left: most accounts usable, one refused, one left unchecked.
    using Harbek::WebSubmit::AccountHealth;
    const QDateTime checked = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Account 6, linhatena, gets no row, and that is what leaves it unchecked. The rows share one
    // check time, an hour before the run.
    HealthRows::save({
        { 1, AccountHealth::of(AccountHealth::Kind::Ok, QString()), checked },
        { 2, AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("LiveJournal：密码错误")), checked },
        { 3, AccountHealth::of(AccountHealth::Kind::Ok, QString()), checked },
        { 4, AccountHealth::of(AccountHealth::Kind::Ok, QString()), checked },
        { 5, AccountHealth::of(AccountHealth::Kind::RateLimited, QStringLiteral("请求过于频繁，稍后再试")), checked },
    });

    const QString tech = group(QStringLiteral("科技评测"), GlobalConfig::gtype::Articles);
    const QString life = group(QStringLiteral("生活随笔"), GlobalConfig::gtype::Articles);
    // Inserted in this order, the articles become ids 1 to 4, the numbers seedJob() gives its
    // posts. The titles there are typed out again, so a change here has to be made in both places.
    const struct
    {
        const char *title;
        const char *tags;
        const QString &group;
    } articles[] = {
        { "手机续航实测：五款旗舰一周体验", "手机,评测", tech },
        { "家用路由器怎么选才不踩坑", "路由器,网络", tech },
        { "周末在城郊徒步的一天", "徒步,周末", life },
        { "一碗好面的十个细节", "美食", life },
    };
    for (const auto &a : articles)
        SQLiteHelper::ExecuteScalar(conn, Catalogue::InsertArticle,
            { QString::fromUtf8(a.title), QStringLiteral("<p>正文……</p>"), QString::fromUtf8(a.tags),
                a.group.toLongLong() });

    const QString words = group(QStringLiteral("站内链接"), GlobalConfig::gtype::words);
    SQLiteHelper::ExecuteScalar(conn, Catalogue::InsertKeyword,
        { QStringLiteral("手机评测"), QStringLiteral("https://example.com/phones"), words.toLongLong() });
    SQLiteHelper::ExecuteScalar(conn, Catalogue::InsertKeyword,
        { QStringLiteral("路由器推荐"), QStringLiteral("https://example.com/routers"), words.toLongLong() });
    // The times are fixed text, so these dates stay the same from run to run, while the health
    // rows and the campaign are dated from the current day.
    const struct
    {
        const char *title;
        const char *url;
        const char *type;
        const char *time;
    } posts[] = {
        { "手机续航实测：五款旗舰一周体验", "https://writerlin.wordpress.com/2026/12/19/phone-battery/",
            "wordpress_com", "2026-12-19 20:14:03" },
        { "家用路由器怎么选才不踩坑", "https://www.cnblogs.com/linwrites/p/18650231", "cnblogs",
            "2026-12-19 20:14:41" },
        { "周末在城郊徒步的一天", "https://lin-notes.livejournal.com/1024.html", "livejournal", "2026-12-20 08:02:55" },
    };
    for (const auto &p : posts)
        SQLiteHelper::ExecuteNonQuery(conn, Catalogue::InsertUrl,
            { QString::fromUtf8(p.title), QString::fromUtf8(p.url), QString::fromUtf8(p.type),
                QString::fromUtf8(p.time) });
}

// A job stopped part way: some posts sent, one refused, one without an answer, the rest to do.
void seedJob()
{
    // Built account by account with the four articles inside, giving 3 x 4 = 12 posts: indexes 0
    // to 3 are writer.lin, 4 to 7 lin_notes, 8 to 11 linwrites. The loop over the stored posts
    // relies on this order.
    QList<Ledger::PlannedPost> plan;
    const char *titles[] = { "手机续航实测：五款旗舰一周体验", "家用路由器怎么选才不踩坑", "周末在城郊徒步的一天",
        "一碗好面的十个细节" };
    // The ids, names and types repeat the first three accounts of seed() and must agree with them.
    const struct
    {
        qint64 id;
        const char *name;
        const char *type;
    } accounts[]
        = { { 1, "writer.lin", "wordpress_com" }, { 2, "lin_notes", "livejournal" }, { 3, "linwrites", "cnblogs" } };
    for (const auto &a : accounts)
        for (int i = 0; i < 4; ++i)
            plan.append({ a.id, QString::fromUtf8(a.name), QString::fromUtf8(a.type), qint64(i + 1),
                QString::fromUtf8(titles[i]), QString() });
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 1, QStringLiteral("{\"a1\":60,\"a2\":300}"), plan);
    const QList<Ledger::Post> posts = Ledger::posts(job);
    // Seven of the twelve posts are touched. Indexes 0 to 3 and 5 end as sent, 4 as failed and 6
    // as unknown, while 7 to 11 keep the state createJob() gave them. Index 4 is the first
    // lin_notes post, which is why the refusal text speaks of LiveJournal.
    for (int i = 0; i < 7; ++i) {
        Ledger::Post post = posts[i];
        Ledger::markSending(post.id, post.title, QString());
        if (i == 4) {
            Ledger::markState(
                post.id, Ledger::State::Failed, QStringLiteral("LiveJournal：登录失败（错误 101：Invalid password）"));
        } else if (i == 6) {
            Ledger::markState(post.id, Ledger::State::Unknown, QStringLiteral("发送中途停止，服务可能已收到"));
        } else {
            // The list was read before markSending(), so this copy still holds the earlier state;
            // it is brought up to date by hand before the whole post goes to markSent().
            post.state = Ledger::State::Sending;
            Ledger::markSent(post, QStringLiteral("https://blog.example/%1/%2").arg(post.userName).arg(i + 1));
        }
    }
    Ledger::setJobState(job, Ledger::JobState::Stopped);
}

// A campaign a week in: a serial of 24 articles, one a day per account, the posts of the
// last six days sent (their marks moved back to those days), the rest planned ahead.
CampaignStore::Rules seedCampaign()
{
    const QString serial = group(QStringLiteral("连载文章"), GlobalConfig::gtype::Articles);
    for (int i = 1; i <= 24; ++i)
        SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
            { QStringLiteral("装修日记（%1）").arg(i), QStringLiteral("<p>正文……</p>"), QString(),
                serial.toLongLong() });
    CampaignStore::Rules rules;
    // Group 1 is the first group seed() inserts, the one holding writer.lin, lin_notes and
    // linwrites.
    rules.userGroups = { 1 };
    rules.articleGroup = serial.toLongLong();
    rules.perArticle = 1;
    rules.perAccountDay = 1;
    rules.perTypeDay = 0;
    // Minutes after midnight: 9 * 60 = 540 is 09:00, and 22 * 60 + 30 = 1350 is 22:30.
    rules.windowStart = 9 * 60;
    rules.windowEnd = 22 * 60 + 30;
    rules.start = QDate::currentDate().addDays(-6);
    rules.timeZone = QStringLiteral("Asia/Shanghai");
    const qint64 id = CampaignStore::add(QStringLiteral("装修日记每日一篇"), rules);
    CampaignRunner::Options options;
    options.dataFolder = GlobalConfig::dataFolder();
    CampaignRunner runner(options);
    runner.plan(*CampaignStore::byId(id), true);
    // Read again from the store, because the campaign passed to plan() was fetched before the
    // planning and the job id is wanted as it stands afterwards.
    const qint64 job = CampaignStore::byId(id)->jobId;
    const QList<Ledger::Post> posts = Ledger::posts(job);
    // The second condition keeps the loop inside the list when the plan holds fewer than twelve
    // posts.
    for (int i = 0; i < 12 && i < posts.size(); ++i) {
        // Two posts a day: i = 0 and 1 fall six days ago at 10:15 and 13:15, i = 2 and 3 five days
        // ago, and i = 11 yesterday at 13:15. None lands on today.
        const QDateTime at = QDateTime(QDate::currentDate().addDays(-6 + i / 2), QTime(10 + 3 * (i % 2), 15));
        // Written straight to the table so that sending_at can lie in the past. The time is stored
        // as UTC text with milliseconds.
        SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn,
            QStringLiteral("UPDATE posts SET state = 'sent', sending_at = ?2, url = ?3 WHERE postid = ?1"),
            { posts[i].id, at.toUTC().toString(Qt::ISODateWithMs),
                QStringLiteral("https://blog.example/%1").arg(i + 1) });
    }
    runner.changeRules(id, rules); // the rest placed from today on
    // The lambda runs at once and its result is the argument. It changes a copy, so the rules
    // returned below stay those of the first campaign. This second campaign is added but not
    // planned here, and it starts two days from now.
    CampaignStore::add(QStringLiteral("评测文章补发"), [&] {
        CampaignStore::Rules other = rules;
        // The group id was local to seed(), so it is looked up by name; the text must match the
        // one used there.
        other.articleGroup = SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn,
            QStringLiteral("SELECT groupid FROM groups WHERE gname = ?1"), { QStringLiteral("科技评测") })
                                 .toLongLong();
        other.start = QDate::currentDate().addDays(2);
        return other;
    }());
    return rules;
}

// Renders the widget with its children into a pixmap, without the window manager's frame, and lets
// the .png suffix choose the format. A failure is printed and returned, so the caller can count it
// and go on with the next picture.
bool save(QWidget *widget, const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

// Exits with 0 when all pictures were saved, and with 1 when the start-up failed or at least one
// picture could not be written. The optional first argument is the output folder; the default is
// relative to the working directory.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Translations::installQtChinese(&app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    // Deletes the folder when it goes out of scope. Declared before the window, it is destroyed
    // after it, so the data files outlast the windows that use them.
    QTemporaryDir data;
    Harbek::Helper::UserKey::inject(QByteArray(32, '\x42')); // never the operator's own key
    Harbek::ConfigFrm::Dialogs::setNonInteractive(true);
    QString message;
    if (!Startup::prepare(data.path(), &message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }

    Form1 window;
    window.resize(1000, 640);
    window.show();
    int failures = 0;
    // Fires once exec() is running, half a second after the window is shown. The whole series runs
    // inside this one callback, so the event loop does not turn by itself in between: each change
    // needs processEvents() before its picture, or pending layout and painting could be missing.
    // The captured locals stay alive because main() is still waiting in exec().
    QTimer::singleShot(500, [&] {
        // The first start: nothing stored yet, the empty list says where to begin.
        failures += save(&window, out, QStringLiteral("first-start.png")) ? 0 : 1;
        seed();
        window.userControl_Users1->GetRun();
        QCoreApplication::processEvents();
        seedJob();
        // Position in this list is the tab index, so reordering the tabs would put pictures under
        // the wrong names. Tab 5, the campaigns, is taken separately below, after its data exists.
        const char *names[] = { "accounts.png", "articles.png", "published-urls.png", "keywords.png", "send-job.png" };
        for (int i = 0; i < 5; ++i) {
            window.tabControl1->setCurrentIndex(i);
            QCoreApplication::processEvents();
            failures += save(&window, out, QString::fromLatin1(names[i])) ? 0 : 1;
        }
        // Seeded after the first five pictures, so the 24 serial articles do not crowd
        // articles.png.
        const CampaignStore::Rules campaign = seedCampaign();
        window.tabControl1->setCurrentIndex(5);
        window.userControl_Campaigns1->listView1->setCurrentIndex(
            window.userControl_Campaigns1->listView1->model()->index(0, 0));
        QCoreApplication::processEvents();
        failures += save(&window, out, QStringLiteral("campaigns.png")) ? 0 : 1;
        FormCampaignEdit campaignEditor(
            &window,
            [](const QString &name, const CampaignStore::Rules &rules) {
                // A trial run for the preview text: the campaign has id 0 and is not in the store,
                // and plan() gets false where seedCampaign() passes true.
                CampaignRunner::Options options;
                options.dataFolder = GlobalConfig::dataFolder();
                return describePreview(name,
                    CampaignRunner(options).plan(
                        CampaignStore::Campaign { 0, name, CampaignStore::State::Active, rules, 0, 0, QString() },
                        false));
            },
            true);
        campaignEditor.setValues(QStringLiteral("装修日记每日一篇"), campaign);
        campaignEditor.show();
        // click() runs the connected slots before it returns, so the preview is requested before
        // the picture. The button is found by object name; a renamed one would give a null pointer
        // here.
        campaignEditor.findChild<QPushButton *>(QStringLiteral("button_Preview"))->click();
        QCoreApplication::processEvents();
        failures += save(&campaignEditor, out, QStringLiteral("campaign-editor.png")) ? 0 : 1;
        campaignEditor.close();
        // Opened with show(), since exec() would block in the dialog and the picture could not be
        // taken from here.
        FormConfig settings(&window);
        settings.show();
        QCoreApplication::processEvents();
        failures += save(&settings, out, QStringLiteral("send-settings.png")) ? 0 : 1;
        settings.close();
        FormUserEdit editor(&window);
        editor.show();
        // The entry is found by its full label, built with MakeLabel(). Without a match findText()
        // gives -1, which would leave the box with nothing selected.
        editor.ComboBox_WebType->setCurrentIndex(editor.ComboBox_WebType->findText(
            GlobalConfig::MakeLabel(GlobalConfig::WebTypes.name(QStringLiteral("ghost")), QStringLiteral("ghost"))));
        editor.textBox1->setText(QStringLiteral("lin.ghost.io"));
        QCoreApplication::processEvents();
        failures += save(&editor, out, QStringLiteral("account-editor.png")) ? 0 : 1;
        editor.close();
        QList<Harbek::WebSubmit::WebUserParam> users;
        // The id and type come from the list's size before each append: size 0 gives id 1 and
        // wordpress_com, size 1 gives id 2 and livejournal, size 2 gives id 3 and cnblogs,
        // matching the seeded accounts.
        for (const char *name : { "writer.lin", "lin_notes", "linwrites" })
            users.append({ QString::number(users.size() + 1), QString::fromUtf8(name), QString(),
                users.isEmpty()         ? QStringLiteral("wordpress_com")
                    : users.size() == 1 ? QStringLiteral("livejournal")
                                        : QStringLiteral("cnblogs") });
        QList<Harbek::WebSubmit::WebDataParam> articles;
        for (const char *title : { "手机续航实测：五款旗舰一周体验", "家用路由器怎么选才不踩坑" })
            articles.append({ QString::number(articles.size() + 1), QString::fromUtf8(title), QString(), QString() });
        GlobalConfig::config.setA3(1);
        FormSendPlan plan(users, articles, &window);
        plan.show();
        QCoreApplication::processEvents();
        failures += save(&plan, out, QStringLiteral("send-plan.png")) ? 0 : 1;
        plan.close();
        // Ends exec() once this callback returns; without it the program would stay open after the
        // last picture.
        app.quit();
    });
    QApplication::exec();
    return failures == 0 ? 0 : 1;
}
