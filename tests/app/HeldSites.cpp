#include "HeldSites.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/StoredAccounts.h"

using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;
using TestSupport::InstalledFake;

HeldSites::HeldSites()
{
    const auto publish = [this](const WebUserParam &, const WebDataParam &) {
        const std::lock_guard lock(m_mutex);
        return PostOutcome::ok(QStringLiteral("https://held.example/ok/%1").arg(++m_posts));
    };
    m_fakes.push_back(std::make_unique<InstalledFake>(QStringLiteral("held_ok"), publish));
    m_fakes.push_back(std::make_unique<InstalledFake>(
        QStringLiteral("held_find"), publish, [this](const WebUserParam &, const FindQuery &) {
            const std::lock_guard lock(m_mutex);
            return std::optional<QString>(QStringLiteral("https://held.example/found/%1").arg(++m_finds));
        }));
    m_fakes.push_back(std::make_unique<InstalledFake>(QStringLiteral("held_fail"),
        [](const WebUserParam &, const WebDataParam &) { return PostOutcome::failed(QStringLiteral("拒绝")); }));
    m_fakes.push_back(std::make_unique<InstalledFake>(
        QStringLiteral("held_gate"), [this](const WebUserParam &, const WebDataParam &) {
            std::unique_lock lock(m_mutex);
            ++m_held;
            const bool through = m_wake.wait(lock, Harbek::Helper::Cancellation::current(), [this] { return m_open; });
            --m_held;
            if (!through)
                throw Harbek::Helper::Cancelled();
            return PostOutcome::ok(QStringLiteral("https://held.example/gate/%1").arg(++m_posts));
        }));
}

HeldSites::~HeldSites()
{
    open();
    m_fakes.clear();
}

void HeldSites::open()
{
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_wake.notify_all();
}

bool HeldSites::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held > 0;
}

int HeldSites::finds() const
{
    const std::lock_guard lock(m_mutex);
    return m_finds;
}

Harbek::WebSubmit::WebUserParam HeldSites::account(const QString &key)
{
    return storedAccounts({ { QString(), QStringLiteral("user_") + key, QStringLiteral("pw"), key } }).first();
}

Harbek::WebSubmit::WebDataParam HeldSites::article(const QString &title)
{
    const QString body = QStringLiteral("<p>%1的正文</p>").arg(title);
    const QVariant id = Harbek::Helper::SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertArticle, { title, body, QString(), QVariant() });
    return { id.toString(), title, body, QString() };
}
