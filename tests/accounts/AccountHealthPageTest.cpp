// The accounts page's check with fake Check routines: the health column fills in as results
// arrive (only the checked rows change), the cap per site type holds, cancel stops the run
// and leaves the unchecked rows blank, and the list filters by health.

#include "AccountsTestSupport.h"

#include "accounts/AccountCheckBar.h"
#include "accounts/AccountListModel.h"
#include "accounts/FormUserEdit.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "storage/HealthRows.h"
#include "support/FakeService.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace AccountTest;
using Harbek::ConfigFrm::Dialogs;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::Routines;
using Harbek::WebSubmit::WebUserParam;

namespace {

// A fake Check for one site type: counts the checks under way, answers by the password.
struct FakeCheck
{
    std::atomic<int> active { 0 };
    std::atomic<int> peak { 0 };
    std::atomic<int> calls { 0 };
    std::atomic<bool> hang { false };
    std::unique_ptr<TestSupport::InstalledFake> fake;

    void install(const QString &key)
    {
        fake = std::make_unique<TestSupport::InstalledFake>(key, TestSupport::FakeService::Publish(),
            TestSupport::FakeService::Look(), [this](const WebUserParam &user) {
                ++calls;
                const int now = ++active;
                for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) { }
                std::mutex m;
                std::condition_variable_any cv;
                std::unique_lock lock(m);
                const std::stop_token stop = Harbek::Helper::Cancellation::current();
                cv.wait_for(
                    lock, stop, hang ? std::chrono::seconds(30) : std::chrono::milliseconds(20), [] { return false; });
                --active;
                if (stop.stop_requested())
                    throw Harbek::Helper::Cancelled();
                return user.UserPass == QLatin1String("bad")
                    ? AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("密码不对"))
                    : AccountHealth::ok();
            });
    }
};

// Gives -1 for a name the list does not show at the moment, so look rows up before a filter hides
// them.
int rowOf(const UserControl_Users &page, const QString &name)
{
    return column(page, AccountListModel::UserName).indexOf(name);
}

} // namespace

class AccountHealthPageTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void checkFillsTheColumnWithinTheCap()
    {
        Fixture f;
        GlobalConfig::config.setCheckConcurrency(2);
        FakeCheck devto;
        FakeCheck ghost;
        devto.install(QStringLiteral("devto"));
        ghost.install(QStringLiteral("ghost"));
        // The types alternate in the list: dev0 is row 0, gh0 row 1, and dev2, the one with the
        // bad password, row 4.
        for (int i = 0; i < 6; ++i) {
            addUser(QStringLiteral("dev%1").arg(i), i == 2 ? QStringLiteral("bad") : QStringLiteral("pw"),
                QStringLiteral("devto"), QString());
            addUser(QStringLiteral("gh%1").arg(i), QStringLiteral("pw"), QStringLiteral("ghost"), QString());
        }
        addUser(QStringLiteral("unchecked"), QStringLiteral("pw"), QStringLiteral("devto"), QString());

        UserControl_Users page;
        page.GetRun();
        QCOMPARE(column(page, AccountListModel::Health).count(QString()), 13); // never checked: blank
        page.listView1->selectRows({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
        // Set up after the first load, so that GetRun() does not add to the count.
        QSignalSpy changed(page.model(), &QAbstractItemModel::dataChanged);
        page.检查账号ToolStripMenuItem->trigger();
        QVERIFY(page.checkBar->isVisible() || page.checkBar->isRunning());
        QCOMPARE(page.checkBar->progress->maximum(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(!page.checkBar->isRunning(), 10000);
        QVERIFY(!page.checkBar->isVisible());
        QCOMPARE(page.checkBar->progress->value(), 12);
        QCOMPARE(devto.calls + ghost.calls, 12);
        QVERIFY2(devto.peak <= 2 && ghost.peak <= 2, "no more than checkConcurrency per site type");
        // Results came row by row, never as a reload of the whole list.
        QCOMPARE(changed.count(), 12);
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const QModelIndex topLeft = signal.at(0).toModelIndex();
            const QModelIndex bottomRight = signal.at(1).toModelIndex();
            QCOMPARE(topLeft.row(), bottomRight.row());
        }
        QCOMPARE(cell(page, rowOf(page, QStringLiteral("dev2")), AccountListModel::Health).toString(),
            AccountHealth::label(AccountHealth::Kind::BadCredentials));
        QVERIFY(cell(page, rowOf(page, QStringLiteral("dev2")), AccountListModel::Health, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("密码不对")));
        QCOMPARE(cell(page, rowOf(page, QStringLiteral("dev2")), AccountListModel::Health, Qt::DecorationRole)
                     .value<QColor>(),
            AccountListModel::healthColour(AccountHealth::Kind::BadCredentials));
        QCOMPARE(cell(page, rowOf(page, QStringLiteral("gh3")), AccountListModel::Health).toString(),
            AccountHealth::label(AccountHealth::Kind::Ok));
        QCOMPARE(cell(page, rowOf(page, QStringLiteral("unchecked")), AccountListModel::Health).toString(), QString());

        // The filter by health.
        page.ComboBox_Health->setCurrentIndex(page.ComboBox_Health->findData(QStringLiteral("bad_credentials")));
        QTRY_COMPARE(column(page, AccountListModel::UserName), QStringList { QStringLiteral("dev2") });
        page.ComboBox_Health->setCurrentIndex(page.ComboBox_Health->findData(QStringLiteral("ok")));
        // Twelve checked rows less dev2; the unchecked account has no health and matches neither
        // filter.
        QTRY_COMPARE(column(page, AccountListModel::UserName).size(), 11);
        page.ComboBox_Health->setCurrentIndex(0);
        QTRY_COMPARE(column(page, AccountListModel::UserName).size(), 13);
        // The configuration is shared with the other tests.
        GlobalConfig::config.setCheckConcurrency(configParam::DefaultCheckConcurrency);
    }

    void cancelStopsTheRun()
    {
        Fixture f;
        GlobalConfig::config.setCheckConcurrency(3);
        FakeCheck devto;
        devto.hang = true;
        devto.install(QStringLiteral("devto"));
        for (int i = 0; i < 8; ++i)
            addUser(QStringLiteral("dev%1").arg(i), QStringLiteral("pw"), QStringLiteral("devto"), QString());
        UserControl_Users page;
        page.GetRun();
        page.listView1->selectAll();
        page.检查账号ToolStripMenuItem->trigger();
        // Waits until the cap of three is filled, which fixes the number of calls before the
        // cancel: five of the eight accounts are still queued.
        QTRY_COMPARE(int(devto.active), 3);
        QVERIFY(page.checkBar->isRunning());
        // A second check while one runs is refused with a message.
        page.检查账号ToolStripMenuItem->setEnabled(true);
        // An explicitly disabled QAction ignores trigger(), so it was enabled by hand first; that
        // way the page's own refusal is reached.
        page.检查账号ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        page.checkBar->button_Cancel->click();
        // The checks hang for 30 seconds, so an end within 10 shows that the stop request woke
        // them.
        QTRY_VERIFY_WITH_TIMEOUT(!page.checkBar->isRunning(), 10000);
        QCOMPARE(int(devto.calls), 3);
        // Three checks threw before giving a verdict and five did not start, so eight cells stay
        // blank.
        QCOMPARE(column(page, AccountListModel::Health).count(QString()), 8);
        QVERIFY(page.检查账号ToolStripMenuItem->isEnabled());
        GlobalConfig::config.setCheckConcurrency(configParam::DefaultCheckConcurrency);
    }

    // An account the operator corrects in the editor is unchecked again, so the next send
    // includes it; moving it to another group changes nothing the check judged.
    void anEditedAccountIsUncheckedAgain_data()
    {
        QTest::addColumn<QString>("field"); // what the editor changes
        QTest::addColumn<bool>("cleared");
        QTest::newRow("password") << QStringLiteral("password") << true;
        QTest::newRow("login name") << QStringLiteral("login") << true;
        QTest::newRow("site type") << QStringLiteral("type") << true;
        QTest::newRow("group only") << QStringLiteral("group") << false;
        QTest::newRow("saved unchanged") << QString() << false;
    }
    void anEditedAccountIsUncheckedAgain()
    {
        QFETCH(QString, field);
        QFETCH(bool, cleared);
        Fixture f;
        const QString one = addGroup(QStringLiteral("一组"));
        const QString two = addGroup(QStringLiteral("二组"));
        const qint64 id
            = addUser(QStringLiteral("dev"), QStringLiteral("old"), QStringLiteral("devto"), one).toLongLong();
        addUser(QStringLiteral("other"), QStringLiteral("pw"), QStringLiteral("devto"), one);
        const AccountHealth refused
            = AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("密码不对"));
        HealthRows::save(
            { { id, refused, QDateTime::currentDateTimeUtc() }, { id + 1, refused, QDateTime::currentDateTimeUtc() } });
        UserControl_Users page;
        page.GetRun();
        const int row = rowOf(page, QStringLiteral("dev"));
        QCOMPARE(cell(page, row, AccountListModel::Health).toString(), AccountHealth::label(refused.kind));

        bool edited = false;
        whenModalShown<FormUserEdit>([&](FormUserEdit *d) {
            if (field == QLatin1String("password"))
                d->textBox2->setText(QStringLiteral("new"));
            else if (field == QLatin1String("login"))
                d->textBox1->setText(QStringLiteral("dev-renamed"));
            else if (field == QLatin1String("type"))
                d->ComboBox_WebType->setCurrentText(webTypeLabel(QStringLiteral("ghost")));
            else if (field == QLatin1String("group"))
                d->ComboBox_Group->setCurrentText(GlobalConfig::MakeLabel(QStringLiteral("二组"), two));
            edited = true;
            d->button1->click();
        });
        page.listView1->selectRows({ row });
        page.findChild<QAction *>(QStringLiteral("编辑账号ToolStripMenuItem"))->trigger();
        QVERIFY(edited);

        const QHash<qint64, HealthRows::Entry> stored = HealthRows::read({ id, id + 1 });
        QCOMPARE(stored.contains(id), !cleared);
        QVERIFY(stored.contains(id + 1)); // the other account keeps its check
        QCOMPARE(scalar(QStringLiteral("SELECT health_reason IS NULL AND health_checked IS NULL FROM users "
                                       "WHERE userid = ?1"),
                     { id })
                     .toBool(),
            cleared);
        // The row says so at once: blank is never checked.
        QTRY_COMPARE(cell(page, row, AccountListModel::Health).toString(),
            cleared ? QString() : AccountHealth::label(refused.kind));
        QCOMPARE(storedPassword(QString::number(id)),
            field == QLatin1String("password") ? QStringLiteral("new") : QStringLiteral("old"));
    }

    void nothingSelectedSaysSo()
    {
        Fixture f;
        // One account is there, so the message comes from the missing selection and not from an
        // empty list.
        addUser(QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("devto"), QString());
        UserControl_Users page;
        page.GetRun();
        page.检查账号ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY(!page.checkBar->isRunning());
    }
};

POSTLOOM_TEST(AccountHealthPageTest)
#include "AccountHealthPageTest.moc"
