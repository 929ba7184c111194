#include "sdk/WebSubmit/routines/Service.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/http/SiteScope.h"
#include "sdk/WebSubmit/routines/OutcomeRules.h"
#include "sdk/WebSubmit/routines/Routines.h"

#include <QHash>
#include <QUrl>

#include <mutex>
#include <shared_mutex>

namespace Harbek::WebSubmit {

Service::~Service() = default;

namespace {

// What the requests of one call came to. The HTTP layer counts per thread; the count is
// started when the call begins and read before it returns, so no caller ever sees another
// call's requests.
class CallWire final
{
public:
    CallWire() { HttpClient::resetJournal(); }
    HttpJournal seen() const { return HttpClient::journal(); }
};

} // namespace

RoutineService::RoutineService(QString key, QStringList domains)
    : m_key(std::move(key))
    , m_domains(std::move(domains))
{ }

// Every request a call makes is its site type's (SiteScope) and its account's (AccountProxy::Scope),
// so the site type's settings (its private CA) and the account's own proxy apply to all of them:
// a login, a token refresh, a discovery step and the post alike.

SendOutcome RoutineService::post(const WebUserParam &account, const WebDataParam &article) const
{
    const SiteScope scope(m_key);
    const AccountProxy::Scope route(account.Proxy);
    const CallWire wire;
    PostOutcome outcome;
    std::optional<AccountHealth::Kind> refused;
    try {
        try {
            outcome = publish(account, article);
        } catch (const ServiceFault &fault) {
            outcome = PostOutcome::failed(fault.message());
            // A rate refusal is that, whatever else the rule would read in it.
            if (!fault.retryAfter())
                refused = refusal(fault);
        }
    } catch (const Helper::Cancelled &e) {
        SendOutcome stopped = wire.seen().deliveredPublishing > 0 ? SendOutcome::unknown(QString::fromUtf8(e.what()))
                                                                  : SendOutcome::failed(QString::fromUtf8(e.what()));
        stopped.stopped = true;
        return stopped;
    } catch (const std::exception &e) {
        return OutcomeRules::fromFailure(QString::fromUtf8(e.what()), wire.seen());
    } catch (...) {
        return OutcomeRules::fromFailure(QStringLiteral("未知错误"), wire.seen());
    }
    if (outcome.published)
        return SendOutcome::sent(outcome.text);
    // A refusal may quote the service in words no request of ours went through (a field of
    // its answer): it leaves as every service text does.
    SendOutcome result
        = OutcomeRules::fromResult(false, Redaction::clean(outcome.text, { account.UserPass }), wire.seen());
    // The refusal is read by the rule a check files accounts by: a key or password refused
    // there marks the account, whatever status carried it (Mataroa's 403).
    if (result.kind == SendOutcome::Kind::Failed && refused == AccountHealth::Kind::BadCredentials)
        result = SendOutcome::badCredentials(result.reason);
    result.refusedAs = refused;
    return result;
}

std::optional<QString> RoutineService::find(const WebUserParam &account, const FindQuery &query) const
{
    const SiteScope scope(m_key);
    const AccountProxy::Scope route(account.Proxy);
    try {
        return lookFor(account, query);
    } catch (const ServiceFault &fault) {
        throw PostError(fault.message());
    }
}

AccountHealth RoutineService::check(const WebUserParam &account) const
{
    const SiteScope scope(m_key);
    const AccountProxy::Scope route(account.Proxy);
    const CallWire wire;
    AccountHealth health;
    try {
        health = inspect(account);
    } catch (const Helper::Cancelled &) {
        throw;
    } catch (const ServiceFault &fault) {
        const HttpJournal seen = wire.seen();
        if (fault.retryAfter() || seen.lastStatus == 429)
            health = AccountHealth::of(AccountHealth::Kind::RateLimited, fault.message());
        else if (const std::optional<AccountHealth::Kind> kind = refusal(fault))
            health = AccountHealth::of(*kind, fault.message());
        else if (seen.lastStatus == 401)
            health = AccountHealth::of(AccountHealth::Kind::BadCredentials, fault.message());
        else
            health = AccountHealth::of(AccountHealth::Kind::Error, fault.message());
    } catch (const HttpError &error) {
        const bool noAnswer = error.kind() == HttpError::Kind::Network || error.kind() == HttpError::Kind::Timeout;
        health
            = AccountHealth::of(noAnswer ? AccountHealth::Kind::Network : AccountHealth::Kind::Error, error.message());
    } catch (const std::exception &error) {
        const HttpJournal seen = wire.seen();
        AccountHealth::Kind kind = AccountHealth::Kind::Error;
        if (seen.lastStatus == 429 || (seen.lastStatus == 503 && seen.retryAfter))
            kind = AccountHealth::Kind::RateLimited;
        else if (seen.lastStatus == 401)
            kind = AccountHealth::Kind::BadCredentials;
        health = AccountHealth::of(kind, QString::fromUtf8(error.what()));
    }
    // The proxy failed the check, whatever the routine made of it: the account may be fine,
    // its route is not (never a refused login).
    if (const QString proxyFailure = wire.seen().proxyFailure; !proxyFailure.isEmpty())
        health = AccountHealth::of(AccountHealth::Kind::Proxy, proxyFailure);
    // A 404 names an address that is not there (a base_url pointing elsewhere, a blog or
    // user name the service does not know at that address): something to put right in the
    // settings, not proof that the key or password is wrong, so the account stays in plans.
    if (!health.isOk() && health.kind != AccountHealth::Kind::Network && health.kind != AccountHealth::Kind::Proxy
        && wire.seen().lastStatus == 404)
        health = AccountHealth::of(
            AccountHealth::Kind::Error, RoutineSupport::MissingAddress + QStringLiteral("：") + health.reason);
    // The reason is kept and shown like a post's refusal.
    health.reason = Redaction::clean(health.reason, { account.UserPass });
    return health;
}

QStringList RoutineService::addressHosts(const WebUserParam &account) const
{
    QStringList hosts = m_domains;
    // A service moved to another address (a self-hosted instance, a local double) publishes there.
    const SiteConfig config = SiteConfig::load();
    if (!config.value(m_key, QStringLiteral("base_url")).isEmpty()) {
        try {
            hosts << config.baseUrl(m_key, QUrl()).host();
        } catch (const PostError &) {
            // An address the routine itself could not have used: it published nothing there.
        }
    }
    hosts << accountHosts(account);
    return hosts;
}

QStringList RoutineService::accountHosts(const WebUserParam &) const
{
    return {};
}

namespace {

struct Overrides
{
    std::shared_mutex mutex;
    QHash<QString, std::shared_ptr<const Service>> services;
};

Overrides &overrides()
{
    static Overrides instance;
    return instance;
}

} // namespace

std::shared_ptr<const Service> ServiceRegistry::find(const QString &key)
{
    {
        std::shared_lock lock(overrides().mutex);
        const auto it = overrides().services.constFind(key);
        if (it != overrides().services.cend())
            return it.value();
    }
    const Routine *routine = Routines::find(key);
    return routine ? routine->service : nullptr;
}

ServiceRegistry::Override::Override(QString key, std::shared_ptr<const Service> service)
    : m_key(std::move(key))
{
    std::unique_lock lock(overrides().mutex);
    const auto it = overrides().services.constFind(m_key);
    if (it != overrides().services.cend()) {
        m_previous = it.value();
        m_hadPrevious = true;
    }
    overrides().services.insert(m_key, std::move(service));
}

ServiceRegistry::Override::~Override()
{
    std::unique_lock lock(overrides().mutex);
    if (m_hadPrevious)
        overrides().services.insert(m_key, m_previous);
    else
        overrides().services.remove(m_key);
}

bool hostIsOneOf(const QString &host, const QStringList &hosts)
{
    const QString name = host.toLower();
    if (name.isEmpty())
        return false;
    for (const QString &entry : hosts) {
        const QString own = entry.toLower();
        if (own.isEmpty())
            continue;
        if (name == own || name.endsWith(QLatin1Char('.') + own))
            return true;
    }
    return false;
}

QStringList hostsNamedIn(const QString &login)
{
    QStringList hosts;
    for (const QString &part : login.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString text = part.trimmed();
        if (text.contains(QLatin1String("://"))) {
            hosts << QUrl(text).host();
            continue;
        }
        for (const QString &piece : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!piece.contains(QLatin1Char('.')) || piece.contains(QLatin1Char('@')))
                continue;
            const QString host = QUrl(QStringLiteral("https://") + piece).host();
            if (!host.isEmpty())
                hosts << host;
        }
    }
    hosts.removeAll(QString());
    return hosts;
}

} // namespace Harbek::WebSubmit
