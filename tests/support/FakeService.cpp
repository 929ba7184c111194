/*
 * Lets a test's own callables stand in for a posting service's steps. FakeService stores them and
 * forwards each step to its callable, and InstalledFake registers such a service under a key
 * through its Override member.
 */
#include "support/FakeService.h"

#include "sdk/WebSubmit/http/PostError.h"

namespace TestSupport {

using Harbek::WebSubmit::AccountHealth;
using Harbek::WebSubmit::FindQuery;
using Harbek::WebSubmit::PostOutcome;
using Harbek::WebSubmit::ServiceFault;
using Harbek::WebSubmit::WebDataParam;
using Harbek::WebSubmit::WebUserParam;

const QStringList FakeService::TestHosts { QStringLiteral("example"), QStringLiteral("example.com"),
    QStringLiteral("example.org"), QStringLiteral("example.net"), QStringLiteral("test"), QStringLiteral("localhost"),
    QStringLiteral("127.0.0.1") };

FakeService::FakeService(QString key, Publish publish, Look look, Inspect inspect, QStringList hosts)
    : RoutineService(std::move(key), {})
    , m_publish(std::move(publish))
    , m_look(std::move(look))
    , m_inspect(std::move(inspect))
    , m_hosts(std::move(hosts))
{ }

PostOutcome FakeService::publish(const WebUserParam &account, const WebDataParam &article) const
{
    // Calling an empty std::function would raise std::bad_function_call; testing it first gives a
    // PostError that says which step is absent.
    if (!m_publish)
        throw Harbek::WebSubmit::PostError(QStringLiteral("测试服务没有发布方法"));
    return m_publish(account, article);
}

std::optional<QString> FakeService::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    // canFind() tests this same member, so the throw is reached only by a caller that did not heed
    // it.
    if (!m_look)
        throw Harbek::WebSubmit::PostError(QStringLiteral("测试服务没有查找方法"));
    return m_look(account, query);
}

AccountHealth FakeService::inspect(const WebUserParam &account) const
{
    if (!m_inspect)
        throw Harbek::WebSubmit::PostError(QStringLiteral("测试服务没有检查方法"));
    return m_inspect(account);
}

std::optional<AccountHealth::Kind> FakeService::refusal(const ServiceFault &) const
{
    // No fault maps to an account kind, whatever it holds.
    return std::nullopt;
}

// `service` must not be null. It is copied, not moved, because argument order is unspecified and a
// move could empty it before key() is read.
InstalledFake::InstalledFake(std::shared_ptr<const FakeService> service)
    : m_override(service->key(), service)
{ }

InstalledFake::InstalledFake(const QString &key, FakeService::Publish publish, FakeService::Look look,
    FakeService::Inspect inspect, QStringList hosts)
    : m_override(key,
        std::make_shared<const FakeService>(
            key, std::move(publish), std::move(look), std::move(inspect), std::move(hosts)))
{ }

} // namespace TestSupport
