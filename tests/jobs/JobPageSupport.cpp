/*
 * Stands in for a posting site in the job page's tests, with helpers that supply its accounts and
 * articles. Both installed fakes share one post routine, so permits, the call count and the
 * failure switch are common to both site types. A posting thread blocks in post() until the test
 * thread calls let(), and one mutex guards that shared state.
 */
#include "JobPageSupport.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Log/ReLog.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/StoredAccounts.h"

#include <chrono>

using Harbek::Helper::Cancellation;

const QString GateSite::Key = QStringLiteral("gate");
const QString GateSite::FailText = QStringLiteral("网站拒绝了这篇文章");

GateSite::GateSite()
{
    for (const QString &key : { QStringLiteral("gate"), QStringLiteral("gate2") })
        m_fakes.push_back(std::make_unique<TestSupport::InstalledFake>(key, publisher()));
}

GateSite::~GateSite() = default;

TestSupport::FakeService::Publish GateSite::publisher()
{
    // The closure keeps a bare this, so the GateSite must outlive every service given this
    // publisher.
    return [this](const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::WebDataParam &data) {
        return post(data);
    };
}

Harbek::WebSubmit::PostOutcome GateSite::post(const Harbek::WebSubmit::WebDataParam &data)
{
    std::unique_lock lock(m_mutex);
    // Bounded, so that a test that forgets to open the gate fails instead of hanging.
    const bool through
        = m_wake.wait_for(lock, Cancellation::current(), std::chrono::seconds(60), [this] { return m_permits > 0; });
    // False means a stop or the timeout came with no permit left; a permit already there wins even
    // over a stop.
    if (!through)
        throw Harbek::Helper::Cancelled();
    // Failed posts also use up a permit and a number: if call 2 fails, the next success is
    // published at /3.
    --m_permits;
    const int n = ++m_calls;
    if (m_failing && data.DataTile.contains(QStringLiteral("失败")))
        return Harbek::WebSubmit::PostOutcome::failed(FailText);
    return Harbek::WebSubmit::PostOutcome::ok(QStringLiteral("https://gate.example/%1").arg(n));
}

void GateSite::let(int count)
{
    {
        const std::lock_guard lock(m_mutex);
        m_permits += count;
    }
    // Wakes every waiter, since let(2) may release posts blocked in two lanes.
    m_wake.notify_all();
}

void GateSite::setFailing(bool failing)
{
    const std::lock_guard lock(m_mutex);
    m_failing = failing;
}

int GateSite::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

namespace JobPageSupport {

QList<Harbek::WebSubmit::WebUserParam> gateAccounts(int count, const QString &key)
{
    QList<Harbek::WebSubmit::WebUserParam> accounts;
    // Keeps names distinct across site types: "gate" gives 账号1, "gate2" gives gate2账号1.
    for (int i = 1; i <= count; ++i)
        accounts.append({ QString(), (key == GateSite::Key ? QString() : key) + QStringLiteral("账号%1").arg(i),
            QStringLiteral("pw"), key });
    return storedAccounts(accounts);
}

QList<Harbek::WebSubmit::WebDataParam> articles(int count, const QString &prefix)
{
    QList<Harbek::WebSubmit::WebDataParam> list;
    for (int i = 1; i <= count; ++i) {
        // The prefix can decide the outcome: 失败 gives the title 失败1, which post() rejects while
        // failures are on.
        const QString title = prefix + QString::number(i);
        const QString body = QStringLiteral("<p>%1 的正文</p>").arg(title);
        const QVariant id = Harbek::Helper::SQLiteHelper::ExecuteScalar(
            GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
        list.append({ id.toString(), title, body, QString() });
    }
    return list;
}

bool logged(const QString &text)
{
    for (const auto &entry : Harbek::Log::ReLog::Backlog()) {
        if (entry.line.contains(text))
            return true;
    }
    return false;
}

} // namespace JobPageSupport
