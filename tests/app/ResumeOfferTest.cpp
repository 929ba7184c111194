// The window at start-up with a job a crash cut off: the question names the job's counts;
// Yes resumes it under its id and sends only what is left, No leaves it for later, and a job
// whose lock another process holds is alive, so nothing is asked.

#include "app/Form1.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sending/JobLock.h"
#include "sending/SendJobController.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Ledger.h"
#include "support/FakeService.h"
#include "support/StoredAccounts.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>

using Harbek::ConfigFrm::Dialogs;

namespace {

std::atomic_int g_posts { 0 };

Harbek::WebSubmit::PostOutcome postOk(const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::WebDataParam &)
{
    return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://resume.example/%1").arg(++g_posts));
}

// A job of two posts, the first sent, then cut off while running.
qint64 cutOffJob()
{
    const Harbek::WebSubmit::WebUserParam account = storedAccounts(
        { { QString(), QStringLiteral("续发账号"), QStringLiteral("pw"),
            QStringLiteral("resume_ok") } }).first();
    Ledger::PlannedPost post { account.UserId.toLongLong(), account.UserName, account.WebType, 0, QString(),
        QString() };
    QList<Ledger::PlannedPost> plan;
    for (int i = 1; i <= 2; ++i) {
        post.title = QStringLiteral("续发文章%1").arg(i);
        post.articleId = Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
            { post.title, QStringLiteral("<p>正文</p>"), QString(), QVariant() })
                             .toLongLong();
        plan << post;
    }
    const qint64 job = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{\"a1\":0,\"a2\":0}"), plan);
    Ledger::Post first = Ledger::posts(job).first();
    Ledger::markSending(first.id, first.title, QString());
    first.state = Ledger::State::Sending;
    Ledger::markSent(first, QStringLiteral("https://resume.example/0"));
    return job;
}

void showAndSettle(Form1 &window)
{
    window.show();
    QTRY_VERIFY(window.startedUp());
    window.jobs().wait();
}

} // namespace

class ResumeOfferTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fake = std::make_unique<TestSupport::InstalledFake>(QStringLiteral("resume_ok"), &postOk);
        Dialogs::setNonInteractive(true);
    }
    void cleanupTestCase() { m_fake.reset(); }
    void cleanup() { Dialogs::clearShown(); }

    void yesResumesTheJob()
    {
        TempDataFolder folder;
        const qint64 job = cutOffJob();
        g_posts = 0;
        Dialogs::setNextAnswer(QMessageBox::Yes);
        Form1 window;
        showAndSettle(window);
        QCOMPARE(Dialogs::shown().size(), 1);
        const QString asked = Dialogs::shown().first().text;
        QVERIFY2(asked.contains(QString::number(job)) && asked.contains(QStringLiteral("共 2 篇"))
                && asked.contains(QStringLiteral("已发布 1 篇")) && asked.contains(QStringLiteral("待发送 1 篇")),
            qPrintable(asked));
        QCOMPARE(g_posts.load(), 1); // only the post that was left
        const Ledger::Job after = *Ledger::job(job);
        QCOMPARE(after.state, Ledger::JobState::Finished);
        QCOMPARE(after.sent, 2);
        QCOMPARE(Ledger::jobs().size(), 1); // resumed under its own id
    }

    void noLeavesItInterrupted()
    {
        TempDataFolder folder;
        const qint64 job = cutOffJob();
        g_posts = 0;
        Dialogs::setNextAnswer(QMessageBox::No);
        Form1 window;
        showAndSettle(window);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(g_posts.load(), 0);
        QCOMPARE(Ledger::job(job)->state, Ledger::JobState::Interrupted);
    }

    void discardGivesUpTheRest()
    {
        TempDataFolder folder;
        const qint64 job = cutOffJob();
        // A third post was on its way when the process died.
        const Ledger::PlannedPost extra { Ledger::posts(job).first().userId, QStringLiteral("续发账号"),
            QStringLiteral("resume_ok"), 0, QStringLiteral("续发文章3"), QString() };
        const qint64 other = Ledger::createJob(QStringLiteral("window"), 0, QStringLiteral("{}"), { extra });
        Ledger::markSending(Ledger::posts(other).first().id, extra.title, QString());
        Ledger::setJobState(other, Ledger::JobState::Interrupted);
        g_posts = 0;
        Dialogs::setNextAnswer(QMessageBox::Discard);
        Form1 window;
        showAndSettle(window);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Discard);
        QCOMPARE(g_posts.load(), 0);
        // The newest interrupted job was offered: its post on the way may exist, so it is unknown.
        const Ledger::Job given = *Ledger::job(other);
        QCOMPARE(given.state, Ledger::JobState::Stopped);
        QCOMPARE(given.unknown, 1);
        QCOMPARE(given.sending, 0);
        QVERIFY(!given.ended.isEmpty());
        // The older one is left as it was, for the send job page.
        QCOMPARE(Ledger::job(job)->state, Ledger::JobState::Interrupted);

        // Once given up, the job is not offered again; the older one is.
        Dialogs::clearShown();
        Dialogs::setNextAnswer(QMessageBox::Discard);
        Form1 again;
        showAndSettle(again);
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY(Dialogs::shown().first().text.contains(QStringLiteral("任务 %1").arg(job)));
        const Ledger::Job older = *Ledger::job(job);
        QCOMPARE(older.state, Ledger::JobState::Stopped);
        QCOMPARE(older.sent, 1); // what was sent stays sent
        QCOMPARE(older.skipped, 1);
        QCOMPARE(older.planned, 0);
    }

    void aJobWhoseLockIsHeldIsNotAsked()
    {
        TempDataFolder folder;
        const qint64 job = cutOffJob();
        QString refusal;
        const std::unique_ptr<JobLock> held = JobLock::acquire(GlobalConfig::dataFolder(), &refusal);
        QVERIFY(held);
        Form1 window;
        showAndSettle(window);
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(Ledger::job(job)->state, Ledger::JobState::Running);
    }

private:
    std::unique_ptr<TestSupport::InstalledFake> m_fake;
};

POSTLOOM_TEST(ResumeOfferTest)
#include "ResumeOfferTest.moc"
