// The send job with one lane per site type: each site type's posts keep the schedule's order
// and waits, the lanes really run side by side, the setting off keeps the one sequence, and a
// stop ends every lane, whether it is inside a post or inside a wait.

#include "SendingFakes.h"

#include "sdk/Helper/Cancellation.h"
#include "sending/SendJob.h"
#include "sending/SendJobController.h"
#include "sending/SendSchedule.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/FakeService.h"
#include "support/FaultSupport.h"
#include "support/InstalledJobs.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using Harbek::Helper::Cancellation;
using Harbek::Helper::Cancelled;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {

constexpr auto Patience = std::chrono::seconds(20);

// Posting routines for site types `lane_<key>`, each recording its calls (type, login, title,
// thread). A routine may wait inside its post until some other site type has a post under
// way too (proof that the lanes overlap), or until the job is stopped.
class LaneSites final
{
public:
    struct Call
    {
        QString webType;
        QString login;
        QString title;
        std::thread::id thread;
    };

    explicit LaneSites(const QStringList &keys)
        : m_keys(keys)
    {
        for (const QString &key : m_keys) {
            const QString type = typeOf(key);
            m_fakes.push_back(std::make_unique<TestSupport::InstalledFake>(
                type, [this, type](const WebUserParam &user, const WebDataParam &data) -> PostOutcome {
                    std::unique_lock lock(m_mutex);
                    m_calls.push_back({ type, user.UserName, data.DataTile, std::this_thread::get_id() });
                    ++m_inFlight[type];
                    m_changed.notify_all();
                    bool stopped = false;
                    if (answerWhenInFlight > 0) {
                        // Answers only once that many posts are with the services at once; the
                        // first to see it runs the hook, before any of them answers.
                        m_changed.wait_for(
                            lock, Patience, [&] { return m_allInFlightSeen || totalInFlight() >= answerWhenInFlight; });
                        if (!m_allInFlightSeen) {
                            m_allInFlightSeen = true;
                            if (onAllInFlight)
                                onAllInFlight();
                        }
                    }
                    if (beforeAnswer) {
                        lock.unlock();
                        beforeAnswer();
                        lock.lock();
                    }
                    if (waitForOthers) {
                        // Returns once two site types have had a post in flight at the same time.
                        m_changed.wait_for(lock, Patience, [&] {
                            m_overlapped = m_overlapped || othersInFlight(type);
                            return m_overlapped;
                        });
                    }
                    if (blockUntilStop) {
                        lock.unlock();
                        std::mutex mutex;
                        std::condition_variable_any never;
                        std::unique_lock wait(mutex);
                        never.wait_for(wait, Cancellation::current(), Patience, [] { return false; });
                        stopped = Cancellation::stopRequested();
                        lock.lock();
                    }
                    --m_inFlight[type];
                    m_changed.notify_all();
                    if (blockUntilStop && stopped)
                        throw Cancelled();
                    if (blockUntilStop)
                        throw std::runtime_error("the job was never stopped");
                    return PostOutcome::ok(
                        QStringLiteral("https://%1.example/%2/%3").arg(type, user.UserName).arg(m_calls.size()));
                }));
        }
    }
    LaneSites(const LaneSites &) = delete;
    LaneSites &operator=(const LaneSites &) = delete;

    static QString typeOf(const QString &key) { return QStringLiteral("lane_") + key; }

    std::vector<Call> calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool overlapped() const
    {
        const std::lock_guard lock(m_mutex);
        return m_overlapped;
    }
    // Waits until `count` posts are in flight at once.
    bool waitInFlight(int count) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return totalInFlight() >= count; });
    }

    bool waitForOthers = false;
    bool blockUntilStop = false;
    int answerWhenInFlight = 0;
    std::function<void()> onAllInFlight; // runs under the routines' lock
    std::function<void()> beforeAnswer; // runs on the lane's thread in each post, before it answers

private:
    int totalInFlight() const
    {
        int total = 0;
        for (const auto &[type, n] : m_inFlight)
            total += n;
        return total;
    }

    bool othersInFlight(const QString &type) const
    {
        for (const auto &[other, n] : m_inFlight) {
            if (other != type && n > 0)
                return true;
        }
        return false;
    }

    QStringList m_keys;
    std::vector<std::unique_ptr<TestSupport::InstalledFake>> m_fakes;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::map<QString, int> m_inFlight;
    bool m_overlapped = false;
    bool m_allInFlightSeen = false;
};

// One account per entry, of site type lane_<key>.
QList<WebUserParam> accounts(const QStringList &keys)
{
    QList<WebUserParam> list;
    for (qsizetype i = 0; i < keys.size(); ++i)
        list.append(
            { QString(), QStringLiteral("用户%1").arg(i + 1), QStringLiteral("pw"), LaneSites::typeOf(keys[i]) });
    return storedAccounts(list);
}

QList<WebDataParam> articles(int count)
{
    QList<WebDataParam> list;
    for (int i = 1; i <= count; ++i)
        list.append(
            { QString::number(i), QStringLiteral("文章%1").arg(i), QStringLiteral("<p>正文。</p>"), QString() });
    return list;
}

// The (login, title) pairs of the single sequence, in order, that go to `type`.
QList<std::pair<QString, QString>> planned(
    const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool full, const QString &type)
{
    QList<std::pair<QString, QString>> pairs;
    SendSchedule::walk(users.size(), articles.size(), full, [&](const SendSchedule::Step &step) {
        if (step.kind == SendSchedule::Step::Post && users[step.user].WebType == type)
            pairs.append({ users[step.user].UserName, articles[step.article].DataTile });
    });
    return pairs;
}

SendJobResult runJob(const QList<WebUserParam> &users, const QList<WebDataParam> &articles, bool lanes)
{
    SendJobRequest request;
    request.users = users;
    request.articles = articles;
    request.lanes = lanes;
    request.seed = 7;
    request.dataFolder = GlobalConfig::dataFolder();
    std::stop_source stop;
    SendJobController jobs; // what the job reports to, and pauses on
    return SendJob::run(stop.get_token(), request, jobs);
}

} // namespace

class LanesTest final : public QObject
{
    Q_OBJECT

    std::optional<TempDataFolder> m_folder;
    std::optional<LogCapture> m_log;

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void init()
    {
        m_folder.emplace();
        m_log.emplace();
        m_jobs = std::make_unique<InstalledJobs>();
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(0);
        GlobalConfig::config.setLanes(false);
    }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
        GlobalConfig::config.setLanes(false);
        m_log.reset();
        m_folder.reset();
    }

    void eachSiteTypeKeepsItsOrderAndWaits_data()
    {
        QTest::addColumn<QStringList>("keys"); // one account per entry
        QTest::addColumn<int>("articleCount");
        QTest::addColumn<bool>("full");
        QTest::newRow("rotating, 3 site types") << QStringList { "a", "b", "a", "c", "b" } << 11 << false;
        QTest::newRow("full, 2 site types") << QStringList { "a", "b", "a" } << 3 << true;
        QTest::newRow("rotating, one site type") << QStringList { "a", "a" } << 4 << false;
    }
    void eachSiteTypeKeepsItsOrderAndWaits()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, articleCount);
        QFETCH(bool, full);
        GlobalConfig::config.setA3(full ? 1 : 0);
        // Negative waits do not pause, and they tell the a1 lines from the a2 lines.
        GlobalConfig::config.setA1(-1);
        GlobalConfig::config.setA2(-2);
        LaneSites sites({ "a", "b", "c" });
        const QList<WebUserParam> users = accounts(keys);
        const QList<WebDataParam> list = articles(articleCount);
        const SendJobResult result = runJob(users, list, true);
        QVERIFY(result.complete());

        const std::vector<LaneSites::Call> calls = sites.calls();
        const qsizetype total = SendSchedule::postCount(users.size(), list.size(), full);
        QCOMPARE(qsizetype(calls.size()), total);
        QCOMPARE(result.sent, int(total));
        QCOMPARE(SqlHelper::getUrls(QString()).size(), int(total));
        std::map<QString, std::thread::id> threadOf;
        for (const QString &key : QSet<QString>(keys.cbegin(), keys.cend())) {
            const QString type = LaneSites::typeOf(key);
            QList<std::pair<QString, QString>> seen;
            for (const LaneSites::Call &call : calls) {
                if (call.webType != type)
                    continue;
                seen.append({ call.login, call.title });
                // One lane per site type: all of a type's posts on one thread.
                if (!threadOf.count(type))
                    threadOf[type] = call.thread;
                QVERIFY(threadOf[type] == call.thread);
            }
            QCOMPARE(seen, planned(users, list, full, type));
        }
        std::set<std::thread::id> threads;
        for (const auto &[type, thread] : threadOf)
            threads.insert(thread);
        QCOMPARE(threads.size(), threadOf.size());

        // Every post is followed by its waits, as in the single sequence.
        int postWaits = 0, accountWaits = 0, rotatingWaits = 0;
        SendSchedule::walk(users.size(), list.size(), full, [&](const SendSchedule::Step &step) {
            postWaits += step.kind == SendSchedule::Step::PostWait ? 1 : 0;
            accountWaits += step.kind == SendSchedule::Step::AccountWait ? 1 : 0;
            rotatingWaits += step.kind == SendSchedule::Step::RotatingWait ? 1 : 0;
        });
        QCOMPARE(int(m_log->withLabel(SendLabel::PostWait).size()), postWaits);
        QCOMPARE(int(m_log->withLabel(SendLabel::AccountWait).size()), accountWaits);
        QCOMPARE(int(m_log->withLabel(SendLabel::RotatingWait).size()), rotatingWaits);
        for (const LogCapture::Line &line : m_log->withLabel(SendLabel::PostWait))
            QVERIFY2(line.line.contains(QStringLiteral("-1")), qPrintable(line.line));
        for (const LogCapture::Line &line : m_log->withLabel(SendLabel::AccountWait))
            QVERIFY2(line.line.contains(QStringLiteral("-2")), qPrintable(line.line));
        QCOMPARE(int(m_log->withLabel(SendLabel::JobEnd).size()), 1);
        QCOMPARE(int(m_log->withLabel(SendLabel::LanesStart).size()), threadOf.size() > 1 ? 1 : 0);
    }

    // More site types than lanes: they share the 16 lanes, and every post is still sent once.
    void atMostSixteenLanes()
    {
        QStringList keys;
        for (int i = 0; i < SendJob::MaxLanes + 2; ++i)
            keys << QString::number(i);
        LaneSites sites(keys);
        const QList<WebUserParam> users = accounts(keys);
        const SendJobResult result = runJob(users, articles(2 * int(keys.size())), true);
        QVERIFY(result.complete());
        QCOMPARE(result.sent, 2 * int(keys.size()));
        std::set<std::thread::id> threads;
        for (const LaneSites::Call &call : sites.calls())
            threads.insert(call.thread);
        QCOMPARE(int(threads.size()), SendJob::MaxLanes);
        for (const QString &key : std::as_const(keys)) {
            QList<std::pair<QString, QString>> seen;
            for (const LaneSites::Call &call : sites.calls()) {
                if (call.webType == LaneSites::typeOf(key))
                    seen.append({ call.login, call.title });
            }
            QCOMPARE(seen, planned(users, articles(2 * int(keys.size())), false, LaneSites::typeOf(key)));
        }
    }

    // Each post of one site type waits inside the service until another site type's post is
    // under way: only lanes that run side by side get through without waiting that out.
    void lanesRunSideBySide()
    {
        LaneSites sites({ "a", "b" });
        sites.waitForOthers = true;
        const QList<WebUserParam> users = accounts({ "a", "b" });
        const SendJobResult result = runJob(users, articles(2), true);
        QVERIFY(result.complete());
        QVERIFY(sites.overlapped());
    }

    // Three lanes whose posts the services confirm at the same moment, when the database has
    // just been locked by another program: the job stops, and every confirmed post is named
    // with its address, not only the first lane's.
    void storageFailureNamesEveryConfirmedPost()
    {
        LaneSites sites({ "a", "b", "c" });
        std::optional<FaultSupport::DatabaseLock> lock;
        sites.answerWhenInFlight = 3;
        sites.onAllInFlight = [&lock] { lock.emplace(); };
        // Every thread that writes the ledger meets the lock for a moment, not for the
        // helper's five seconds: the lanes' own connections, and this one (the job's end).
        sites.beforeAnswer = [] { FaultSupport::shortenBusyTimeout(100); };
        const QList<WebUserParam> users = accounts({ "a", "b", "c" });
        FaultSupport::shortenBusyTimeout(100);
        const SendJobResult result = runJob(users, articles(6), true);
        lock.reset();
        QVERIFY(result.ledgerFailed);
        QCOMPARE(sites.calls().size(), size_t(3)); // nothing went out after the failure
        QString said;
        for (const LogCapture::Line &line : m_log->withLabel(SendLabel::JobError))
            said += line.line + QLatin1Char('\n');
        for (const QString &type : { QStringLiteral("lane_a"), QStringLiteral("lane_b"), QStringLiteral("lane_c") })
            QVERIFY2(said.contains(QStringLiteral("https://%1.example/").arg(type)), qPrintable(said));
    }

    // The setting off: one sequence in the schedule's order on the job's own thread, with the
    // log lines of the single sequence.
    void offKeepsTheSingleSequence()
    {
        GlobalConfig::config.setA2(-1); // a wait line after each post, without a pause
        LaneSites sites({ "a", "b", "c" });
        const QList<WebUserParam> users = accounts({ "a", "b", "c" });
        const QList<WebDataParam> list = articles(6);
        const SendJobResult result = runJob(users, list, false);
        QVERIFY(result.complete());
        const std::vector<LaneSites::Call> calls = sites.calls();
        QCOMPARE(calls.size(), size_t(6));
        for (size_t k = 0; k < calls.size(); ++k) {
            QCOMPARE(calls[k].login, users[qsizetype(k) % 3].UserName);
            QCOMPARE(calls[k].title, list[qsizetype(k)].DataTile);
            QVERIFY(calls[k].thread == std::this_thread::get_id());
        }
        QStringList expected { SendLabel::RotatingStart };
        for (int k = 0; k < 6; ++k)
            expected << SendLabel::PostStart << SendLabel::PostSuccess << SendLabel::RotatingWait;
        expected << SendLabel::JobEnd;
        QCOMPARE(m_log->labels(), expected);
    }

    // A stop reaches every lane: the ones inside a post give it up, the one inside a long
    // wait leaves it; the job ends stopped, every open post still planned for a resume.
    void stopEndsEveryLane()
    {
        GlobalConfig::config.setLanes(true);
        GlobalConfig::config.setA2(3600);
        LaneSites blocking({ "a", "b", "c" });
        blocking.blockUntilStop = true;
        FakeSites quick; // fake_ok: posts at once, then waits an hour
        QList<WebUserParam> users = accounts({ "a", "b", "c" });
        users
            += storedAccounts({ { QString(), QStringLiteral("快"), QStringLiteral("pw"), QStringLiteral("fake_ok") } });
        QVERIFY(ThreadRun::Send(users, articles(8), 5));
        QVERIFY(blocking.waitInFlight(3));
        QVERIFY(quick.waitForCalls(1));
        QVERIFY(m_log->waitFor(SendLabel::RotatingWait));
        QElapsedTimer timer;
        timer.start();
        ThreadRun::Stop();
        // A generous bound: a lane that sat out its wait would take an hour.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        const SendJobResult result = jobs().lastResult();
        QVERIFY(result.stopped);
        QCOMPARE(result.sent, 1);
        QCOMPARE(result.planned, 7);
        QCOMPARE(Ledger::job(result.jobId)->state, Ledger::JobState::Stopped);
        QCOMPARE(int(m_log->withLabel(SendLabel::JobStopped).size()), 1);
        QVERIFY(m_log->withLabel(SendLabel::JobEnd).empty());
    }
};

POSTLOOM_TEST(LanesTest)
#include "LanesTest.moc"
