// Each schedule goes by one name: what the settings dialog calls it is what the plan dialog
// shows and what the job's start line says.

#include "AccountsTestSupport.h"

#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "sending/ThreadRun.h"
#include "settings/dialog/FormConfig.h"
#include "support/FakeService.h"
#include "support/InstalledJobs.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QRadioButton>

using namespace AccountTest;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

namespace {
const QString kKey = QStringLiteral("mataroa");
} // namespace

class ScheduleNamesTest final : public QObject
{
    Q_OBJECT

    // The test's own send job controller, installed in ThreadRun (made in init()).
    std::unique_ptr<InstalledJobs> m_jobs;
    SendJobController &jobs() { return **m_jobs; }

private slots:
    void init() { m_jobs = std::make_unique<InstalledJobs>(); }
    void initTestCase() { Harbek::ConfigFrm::Dialogs::setNonInteractive(true); }
    void cleanup()
    {
        m_jobs.reset(); // stops and joins its job, and uninstalls it
    }

    void oneNameForEachSchedule_data()
    {
        QTest::addColumn<int>("a3");
        QTest::addColumn<QString>("startLabel");
        QTest::newRow("rotating") << 0 << SendLabel::RotatingStart;
        QTest::newRow("full") << 1 << SendLabel::FullStart;
    }
    void oneNameForEachSchedule()
    {
        QFETCH(int, a3);
        QFETCH(QString, startLabel);
        Fixture f;
        GlobalConfig::config.setA1(0);
        GlobalConfig::config.setA2(0);
        GlobalConfig::config.setA3(a3);

        // The settings dialog's radio button: "<name>：<what it does>".
        QString name;
        {
            const FormConfig form;
            const QRadioButton *chosen = a3 == 1 ? form.A3_1 : form.A3_0;
            QVERIFY(chosen->isChecked());
            name = chosen->text().section(QChar(u'：'), 0, 0);
        }
        QVERIFY(!name.isEmpty() && name.size() < 8);

        const QString id = addUser(QStringLiteral("作者"), QStringLiteral("pw"), kKey, QString());
        const QString aid = scalar(
            Catalogue::InsertArticle, { QStringLiteral("篇一"), QStringLiteral("<p>正文</p>"), QString(), QVariant() })
                                .toString();
        const QList<WebUserParam> users { { id, QStringLiteral("作者"), QString(), kKey } };
        const QList<WebDataParam> articles { { aid, QStringLiteral("篇一"), QStringLiteral("<p>正文</p>"),
            QString() } };
        {
            const FormSendPlan plan(users, articles);
            QVERIFY2(plan.label_Schedule->text().startsWith(QStringLiteral("发送方式：") + name + QStringLiteral("（")),
                qPrintable(plan.label_Schedule->text()));
        }

        const TestSupport::InstalledFake fake(kKey, [](const WebUserParam &, const WebDataParam &) {
            return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://mataroa.example/1"));
        });
        LogRecorder log;
        QVERIFY(ThreadRun::Send(users, articles, 1));
        QTRY_VERIFY(!jobs().isRunning());
        QCOMPARE(startLabel, name);
        bool started = false;
        for (const auto &[label, line] : log.lines()) {
            if (label != startLabel)
                continue;
            started = true;
            QVERIFY2(line.startsWith(name + QStringLiteral("开始")), qPrintable(line));
        }
        QVERIFY(started);
    }
};

POSTLOOM_TEST(ScheduleNamesTest)
#include "ScheduleNamesTest.moc"
