// The authorisation's wait takes an address the operator pastes as the browser's return
// (a browser on another machine cannot reach this machine's loopback port): judged by the
// same rule as the redirect, so only this authorisation's return ends the wait; anything
// else is refused with a reason and the wait goes on, to the next paste or the browser.

#include "sdk/WebSubmit/auth/LoopbackRedirect.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <thread>

using Harbek::WebSubmit::LoopbackRedirect;
using Harbek::WebSubmit::PastedRedirects;

namespace {

const QString State = QStringLiteral("st-42");

// The rule of an authorisation whose request carried State.
LoopbackRedirect::Page judge(const LoopbackRedirect::Query &q)
{
    if (q.value(QStringLiteral("state")) != State)
        return { false, QStringLiteral("state 不符"), false };
    return { true, QStringLiteral("好") };
}

} // namespace

class PastedRedirectTest final : public QObject
{
    Q_OBJECT
private slots:
    void pastedAddressEndsTheWaitOnlyWhenItIsTheReturn_data()
    {
        QTest::addColumn<QStringList>("pastes"); // %1 is the callback address
        QTest::addColumn<QString>("code"); // the code the wait returns with
        QTest::addColumn<int>("refusals");

        QTest::newRow("the whole address") << QStringList { QStringLiteral("%1?code=c1&state=st-42") } << "c1" << 0;
        QTest::newRow("with spaces and a fragment")
            << QStringList { QStringLiteral("  %1?state=st-42&code=c%2F2#_=_ ") } << "c/2" << 0;
        QTest::newRow("the query alone") << QStringList { QStringLiteral("code=c3&state=st-42") } << "c3" << 0;
        QTest::newRow("another authorisation's, then this one")
            << QStringList { QStringLiteral("%1?code=evil&state=other"), QStringLiteral("%1?code=c4&state=st-42") }
            << "c4" << 1;
        QTest::newRow("the consent page's address, then the return")
            << QStringList { QStringLiteral("https://accounts.example/o/oauth2/v2/auth?client_id=x&state=st-42"),
                   QStringLiteral("%1?code=c5&state=st-42") }
            << "c5" << 1;
        QTest::newRow("no query at all, then the return")
            << QStringList { QStringLiteral("%1"), QStringLiteral("hello"), QStringLiteral("%1?code=c6&state=st-42") }
            << "c6" << 2;
    }
    void pastedAddressEndsTheWaitOnlyWhenItIsTheReturn()
    {
        QFETCH(QStringList, pastes);
        QFETCH(QString, code);
        QFETCH(int, refusals);
        QStringList refused;
        PastedRedirects pasted([&refused](const QString &why) { refused << why; });
        LoopbackRedirect redirect;
        const QString callback = redirect.uri().toString();
        for (const QString &text : std::as_const(pastes))
            pasted.paste(QString(text).replace(QLatin1String("%1"), callback));
        const LoopbackRedirect::Query query = redirect.wait(std::chrono::minutes(10), judge, &pasted);
        QCOMPARE(query.value(QStringLiteral("code")), code);
        QCOMPARE(refused.size(), refusals);
    }

    // Pasted from another thread while the wait runs, as the command's reader of stdin does.
    void pasteFromAnotherThreadWakesTheWait()
    {
        QStringList refused;
        PastedRedirects pasted([&refused](const QString &why) { refused << why; });
        LoopbackRedirect redirect;
        const QString callback = redirect.uri().toString();
        std::thread paster([&] {
            pasted.paste(callback + QStringLiteral("?code=bad&state=nope"));
            pasted.paste(callback + QStringLiteral("?code=c7&state=st-42"));
        });
        const LoopbackRedirect::Query query = redirect.wait(std::chrono::minutes(10), judge, &pasted);
        paster.join();
        QCOMPARE(query.value(QStringLiteral("code")), QStringLiteral("c7"));
        QCOMPARE(refused, QStringList { QStringLiteral("state 不符") });
    }
};

POSTLOOM_TEST(PastedRedirectTest)
#include "PastedRedirectTest.moc"
