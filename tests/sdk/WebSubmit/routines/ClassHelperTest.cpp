/*
 * Calls a service's steps through ClassHelper::RunMethod, which takes a class name, a method name
 * and a list of QVariants in place of typed arguments. Each call's inputs sit in the leading
 * slots, the bool comes back as the return value, and the address or health is read from the last
 * slot of the same list. The fakes live in the registry only while their InstalledFake object
 * does, so a test has to hold one across the call.
 */
#include "sdk/WebSubmit/routines/ClassHelper.h"
#include "sdk/WebSubmit/AccountHealth.h"
#include "sdk/WebSubmit/FindQuery.h"
#include "sdk/WebSubmit/WebDataParam.h"
#include "sdk/WebSubmit/WebUserParam.h"
#include "support/FakeService.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <stdexcept>

using Harbek::Helper::ClassHelper;
using Harbek::Helper::RoutineNotFound;
using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using TestSupport::InstalledFake;

namespace {

// The second value is the UserName the fakes read, and the last matches the key "test" that most
// of the fakes are installed under.
const WebUserParam Alice { QStringLiteral("1"), QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("test") };

// A fake under the key "test" whose every step answers from what it was given.
InstalledFake answeringFake()
{
    // The steps are positional: post, find, check. The post step has to be given to reach the
    // other two, though the rows using this fake run only Find and Check.
    return InstalledFake(
        QStringLiteral("test"),
        [](const WebUserParam &user, const WebDataParam &data) {
            return PostOutcome::ok(
                QStringLiteral("https://example.test/") + user.UserName + QLatin1Char('/') + data.DataTile);
        },
        [](const WebUserParam &, const FindQuery &query) -> std::optional<QString> {
            // Only this exact title is found. Any other gives nullopt, which the by-name call has
            // to turn into false.
            if (query.title != QStringLiteral("有"))
                return std::nullopt;
            return QStringLiteral("https://example.test/found");
        },
        [](const WebUserParam &user) {
            // Only the name decides, so a row can choose the outcome through its login while the
            // password stays the same.
            return user.UserName == QLatin1String("alice")
                ? AccountHealth::ok()
                : AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("密码错误"));
        });
}

} // namespace

// The SDK's by-name call reaches the services the program uses (the registry), a fake put in
// place included, and says plainly when a name has none.
class ClassHelperTest final : public QObject
{
    Q_OBJECT

private slots:
    void runMethodCallsTheInstalledService()
    {
        {
            // The inner braces end the fake's life before the second call below. The class name is
            // "WebSubmit_" followed by the key, so "WebSubmit_test" reaches this fake.
            const InstalledFake fake(QStringLiteral("test"), [](const WebUserParam &user, const WebDataParam &data) {
                return PostOutcome::ok(
                    QStringLiteral("https://example.test/") + user.UserName + QLatin1Char('/') + data.DataTile);
            });
            WebDataParam data { QStringLiteral("7"), QStringLiteral("t"), QStringLiteral("<p>x</p>"), {} };
            QVariantList args { QVariant::fromValue(Alice), QVariant::fromValue(data), QString() };
            QVERIFY(ClassHelper::RunMethod(QStringLiteral("WebSubmit_test"), QStringLiteral("Post"), args));
            QCOMPARE(args[2].toString(), QStringLiteral("https://example.test/alice/t"));
        }
        // The fake's time is over: the name serves nothing again.
        QVariantList args { QVariant::fromValue(Alice), QVariant::fromValue(WebDataParam()), QString() };
        // The arguments are as well formed as in the first call, so what differs is that no
        // service holds the key any more.
        QVERIFY_THROWS_EXCEPTION(
            RoutineNotFound, ClassHelper::RunMethod(QStringLiteral("WebSubmit_test"), QStringLiteral("Post"), args));
    }

    // Find and Check by name give what the service's typed steps gave, in the documented slots.
    void findAndCheckByName_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("argument"); // the title looked for, or the login checked
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("slot"); // the address found, or the health's name
        QTest::newRow("found") << "Find"
                               << "有" << true << "https://example.test/found";
        // The slot also starts as an empty string, so in this row the false result carries the
        // answer.
        QTest::newRow("not found") << "Find"
                                   << "无" << false << "";
        QTest::newRow("check ok") << "Check"
                                  << "alice" << true << "ok";
        QTest::newRow("check refused") << "Check"
                                       << "bob" << false << "bad_credentials";
    }
    void findAndCheckByName()
    {
        QFETCH(QString, method);
        QFETCH(QString, argument);
        QFETCH(bool, result);
        QFETCH(QString, slot);
        const InstalledFake fake = answeringFake();
        QVariantList args;
        // Find uses three slots with the address in slot 2. Check uses two, and its health
        // replaces the default one in slot 1.
        if (method == QLatin1String("Find"))
            args = { QVariant::fromValue(Alice), QVariant::fromValue(FindQuery { argument, {}, {}, {} }), QString() };
        else
            args = { QVariant::fromValue(
                         WebUserParam { QStringLiteral("1"), argument, QStringLiteral("pw"), QStringLiteral("test") }),
                QVariant::fromValue(AccountHealth()) };
        QCOMPARE(ClassHelper::RunMethod(QStringLiteral("WebSubmit_test"), method, args), result);
        if (method == QLatin1String("Find"))
            QCOMPARE(args[2].toString(), slot);
        else
            QCOMPARE(AccountHealth::name(args[1].value<AccountHealth>().kind), slot);
    }

    void runMethodUnknownNameSaysWhich()
    {
        // Empty variants are enough here, because the name has to be refused before any argument
        // matters.
        QVariantList args { QVariant(), QVariant(), QString() };
        try {
            ClassHelper::RunMethod(QStringLiteral("WebSubmit_nosuch"), QStringLiteral("Post"), args);
            QFAIL("no failure raised");
        } catch (const RoutineNotFound &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("WebSubmit_nosuch.Post")));
        }
    }

    void runMethodPassesFailuresThrough()
    {
        // The user passed below still carries "test", yet this fake must be the one to run: the
        // class name picks the service, not the user's own key.
        const InstalledFake fake(QStringLiteral("throws"),
            [](const WebUserParam &, const WebDataParam &) -> PostOutcome { throw std::runtime_error("boom"); });
        QVariantList args { QVariant::fromValue(Alice), QVariant::fromValue(WebDataParam()), QString() };
        try {
            ClassHelper::RunMethod(QStringLiteral("WebSubmit_throws"), QStringLiteral("Post"), args);
            QFAIL("no failure raised");
        } catch (const std::runtime_error &e) {
            // The catch takes any runtime_error, so the unchanged text is what shows that the
            // fake's own exception came through.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("boom"));
        }
    }
};

POSTLOOM_TEST(ClassHelperTest)
#include "ClassHelperTest.moc"
