// What a campaign costs to plan and to run. Planning a campaign of 10,000 accounts over five
// site types, each of 10 articles to every account (100,000 posts: the rotation, the sent-
// before look, the placement in the window under the daily limits), in memory and then written
// to the ledger. Goal: the planning in at most 500 ms.
//
// And the runner's reads of every pass (the posts due now, the next due time, the accounts in
// flight, the posts made today) with 100,000 posts planned, then again after 1,000,000
// finished posts joined the ledger: the partial indexes hold only what is still to do, so
// the reads must stay flat (goal: at most twice as long with the history).
//
// The data folder is made under POSTLOOM_BENCH_DIR, else /var/tmp.

#include "BenchCheck.h"
#include "BenchFolder.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "sending/CampaignRun.h"
#include "state/GlobalConfig.h"
#include "storage/CampaignStore.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using Harbek::Helper::SQLiteHelper;

namespace {

constexpr int Accounts = 10'000;
constexpr int Articles = 10;
constexpr int History = 1'000'000;
constexpr int Looks = 30;
constexpr double PlanGoalMs = 500;
constexpr double FlatGoal = 2;

// The median time of the runner's reads of one pass, in microseconds; `due` is how many
// posts the due query found.
double passReads(int *due)
{
    std::vector<double> times;
    for (int i = 0; i < Looks; ++i) {
        times.push_back(1000 * BenchCheck::millis([&] {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            *due = int(CampaignStore::dueBy(now, 200).size());
            BenchCheck::check(CampaignStore::nextDue().has_value(), "a next due time");
            BenchCheck::check(CampaignStore::busyAccounts().isEmpty(), "no account in flight");
            BenchCheck::check(CampaignStore::madeSince(now.addDays(-2)).byUser.isEmpty(), "nothing made lately");
        }));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bench::DataFolder folder("campaign-bench");
    if (!folder.isValid())
        return 1;
    SQLiteHelper::ExecuteScript(GlobalConfig::dbConn,
        QString::fromLatin1(R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO users (username, userpass, groupid, webtype)
    SELECT 'account' || i, '', 1, CASE i %% 5 WHEN 0 THEN 'ghost' WHEN 1 THEN 'telegraph' WHEN 2 THEN 'devto'
        WHEN 3 THEN 'writeas' ELSE 'mataroa' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2)
INSERT INTO articles (title, content, tags, groupid) SELECT 'article ' || i, '<p>body</p>', '', 2 FROM n;
COMMIT;
)")
            .arg(Accounts)
            .arg(Articles)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        false);

    CampaignStore::Rules rules;
    rules.userGroups = { 1 };
    rules.articleGroup = 2;
    rules.perArticle = 0; // every account
    rules.perAccountDay = 2;
    rules.perTypeDay = 0;
    rules.windowStart = 0;
    rules.windowEnd = 24 * 60;
    rules.start = QDate::currentDate().addDays(-1);
    rules.timeZone = QStringLiteral("Asia/Shanghai");
    CampaignRunner::Options options;
    options.dataFolder = folder.path();
    CampaignRunner runner(options);

    CampaignPreview preview;
    const double planMs = BenchCheck::millis([&] {
        preview = runner.plan(CampaignStore::Campaign { 0, QStringLiteral("bench"), CampaignStore::State::Active, rules,
                                  0, 0, QString() },
            false);
    });
    BenchCheck::check(preview.newPosts == Accounts * Articles, "every pair planned");
    BenchCheck::check(preview.perDay.size() == Articles / 2, "two posts a day per account");

    const qint64 id = CampaignStore::add(QStringLiteral("bench"), rules);
    const double writeMs = BenchCheck::millis([&] { runner.plan(*CampaignStore::byId(id), true); });
    const qint64 job = CampaignStore::byId(id)->jobId;
    BenchCheck::check(Ledger::job(job)->planned == Accounts * Articles, "every post in the ledger");

    int dueEmpty = 0;
    const double emptyUs = passReads(&dueEmpty);
    BenchCheck::check(dueEmpty == 200, "200 due posts");

    // A million finished posts, from long ago (so none counts for today).
    SQLiteHelper::ExecuteScript(GlobalConfig::dbConn,
        QString::fromLatin1(R"(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO posts (jobid, ord, userid, username, webtype, aid, title, state, url, changed, sending_at, due)
    SELECT %2, 1000000 + i, 1 + i %% %3, 'account', 'ghost', 100 + i, 'old', 'sent', 'https://x.example/' || i,
        '2025-01-01T00:00:00Z', strftime('%%Y-%%m-%%dT%%H:%%M:%%fZ', '2025-01-01', '+' || (i / 100) || ' minutes'),
        strftime('%%Y-%%m-%%dT%%H:%%M:%%fZ', '2025-01-01', '+' || (i / 100) || ' minutes')
    FROM n;
COMMIT;
)")
            .arg(History)
            .arg(job)
            .arg(Accounts)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        false);
    BenchCheck::check(Ledger::job(job)->sent == History, "a million finished posts");
    int dueFull = 0;
    const double fullUs = passReads(&dueFull);
    BenchCheck::check(dueFull == 200, "200 due posts with the history");

    std::printf("BENCH campaign_plan_100k_posts_ms %.0f ms\n", planMs);
    std::printf("BENCH campaign_plan_and_write_100k_posts_ms %.0f ms\n", writeMs);
    std::printf("BENCH campaign_pass_reads_empty_us %.0f us\n", emptyUs);
    std::printf("BENCH campaign_pass_reads_1m_us %.0f us\n", fullUs);
    BenchCheck::ratio("campaign_plan_100k_vs_goal", planMs / PlanGoalMs, "<=", 1);
    BenchCheck::ratio("due_query_1m_vs_empty", fullUs / emptyUs, "<=", FlatGoal);
    BenchCheck::check(planMs <= PlanGoalMs, "planning within its goal");
    BenchCheck::check(fullUs / emptyUs <= FlatGoal, "the due query flat with history");
    return BenchCheck::exitCode();
}
