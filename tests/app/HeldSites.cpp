#include "HeldSites.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/ClassHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/StoredAccounts.h"

using Harbek::Helper::ClassHelper;

namespace {

const QString kPost = QStringLiteral("Post");
const QString kFind = QStringLiteral("Find");

QString className(const char *key)
{
    return QStringLiteral("WebSubmit_") + QLatin1String(key);
}

} // namespace

HeldSites::HeldSites()
{
    const auto publish = [this](QVariantList &args) {
        const std::lock_guard lock(m_mutex);
        args[2] = QStringLiteral("https://held.example/ok/%1").arg(++m_posts);
        return true;
    };
    ClassHelper::Register(className("held_ok"), kPost, publish);
    ClassHelper::Register(className("held_find"), kPost, publish);
    ClassHelper::Register(className("held_fail"), kPost, [](QVariantList &args) {
        args[2] = QStringLiteral("拒绝");
        return false;
    });
    ClassHelper::Register(className("held_gate"), kPost, [this](QVariantList &args) {
        std::unique_lock lock(m_mutex);
        ++m_held;
        const bool through = m_wake.wait(lock, Harbek::Helper::Cancellation::current(), [this] { return m_open; });
        --m_held;
        if (!through)
            throw Harbek::Helper::Cancelled();
        args[2] = QStringLiteral("https://held.example/gate/%1").arg(++m_posts);
        return true;
    });
    ClassHelper::Register(className("held_find"), kFind, [this](QVariantList &args) {
        const std::lock_guard lock(m_mutex);
        args[2] = QStringLiteral("https://held.example/found/%1").arg(++m_finds);
        return true;
    });
}

HeldSites::~HeldSites()
{
    open();
    for (const char *key : { "held_ok", "held_find", "held_fail", "held_gate" })
        ClassHelper::Unregister(className(key), kPost);
    ClassHelper::Unregister(className("held_find"), kFind);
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
