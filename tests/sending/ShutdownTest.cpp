#include "sending/Shutdown.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"
#include "storage/SqlHelper.h"
#include "support/FakeService.h"
#include "support/InstalledJobs.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Harbek::WebSubmit;
using Harbek::Helper::Cancellation;

namespace {

// A routine that is still in its exchange when the program is closed: it tells the test it
// has started, waits for the job's stop, and then reports the post the service confirmed.
class ConfirmsAfterStop final
{
public:
    static constexpr auto Key = "quit_late";

    ConfirmsAfterStop()
        : m_fake(QLatin1String(Key), [this](const WebUserParam &, const WebDataParam &) {
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait_for(lock, Cancellation::current(), std::chrono::seconds(60), [] { return false; });
            return PostOutcome::ok(QStringLiteral("https://late.example/confirmed"));
        })
    { }

    bool waitStarted()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_started; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    TestSupport::InstalledFake m_fake; // last: gone before what its post uses
};

} // namespace

// Closing the program while a post is under way: the job is stopped and joined before the
// process tears anything down, and what the service confirmed meanwhile is kept.
class ShutdownTest final : public QObject
{
    Q_OBJECT

private slots:
    void shutdownStopsTheJobAndKeepsAConfirmedPost()
    {
        TempDataFolder folder;
        InstalledJobs owner;
        ConfirmsAfterStop routine;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA3(0);
        WebDataParam article;
        article.DataTile = QStringLiteral("关闭时的文章");
        article.DataContent = QStringLiteral("<p>正文</p>");
        ThreadRun::Send(storedAccounts({ WebUserParam { QString(), QStringLiteral("alice"), QStringLiteral("pw"),
                            QString::fromLatin1(ConfirmsAfterStop::Key) } }),
            { article }, 7);
        QVERIFY(routine.waitStarted());
        QVERIFY(owner->isRunning());

        Shutdown::run();

        // Nothing of the job is left to run during static destruction.
        QVERIFY(!owner->isRunning());
        const Harbek::Helper::DataTable urls = SqlHelper::getUrls(QString());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.Rows.at(0).value(QStringLiteral("url")), QStringLiteral("https://late.example/confirmed"));
        // The ledger is exact: the job stopped, its post sent once.
        const QList<Ledger::Job> jobs = Ledger::jobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().state, Ledger::JobState::Stopped);
        QCOMPARE(jobs.first().sent, 1);
        bool logged = false;
        for (const Harbek::Log::ReLog::Entry &entry : Harbek::Log::ReLog::Backlog())
            logged = logged
                || (entry.label == SendLabel::PostSuccess && entry.line.contains(QStringLiteral("关闭时的文章")));
        QVERIFY(logged);

        // The day file was closed with the success line in it; a second shutdown is harmless.
        Shutdown::run();
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QFile log(folder.file(QStringLiteral("logs/postloom-%1.log").arg(day)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("https://late.example/confirmed")));
    }

    void shutdownWithoutAJobDoesNothing()
    {
        TempDataFolder folder;
        {
            InstalledJobs jobs;
            Shutdown::run();
            QCOMPARE(jobs->jobsStarted(), 0);
            QVERIFY(!jobs->isRunning());
        }
        Shutdown::run(); // and with no controller installed at all
    }
};

POSTLOOM_TEST(ShutdownTest)
#include "ShutdownTest.moc"
