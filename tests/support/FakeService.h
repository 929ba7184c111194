#pragma once

#include "sdk/WebSubmit/routines/Service.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace TestSupport {

// A service that exists only in a test, framed as the real routines are (RoutineService):
// what a step raises, or the refusal it returns, is sorted into an outcome exactly as a real
// routine's would be. A step left empty is one the service does not have: no Find
// (canFind false), or a check that comes to Error.
class FakeService final : public Harbek::WebSubmit::RoutineService
{
public:
    using Publish = std::function<Harbek::WebSubmit::PostOutcome(
        const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::WebDataParam &)>;
    using Look = std::function<std::optional<QString>(
        const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::FindQuery &)>;
    using Inspect = std::function<Harbek::WebSubmit::AccountHealth(const Harbek::WebSubmit::WebUserParam &)>;

    // The hosts the tests' fakes publish on: the reserved names of RFC 2606 and loopback.
    static const QStringList TestHosts;

    FakeService(QString key, Publish publish, Look look = {}, Inspect inspect = {}, QStringList hosts = TestHosts);

    bool canFind() const override { return bool(m_look); }
    QStringList addressHosts(const Harbek::WebSubmit::WebUserParam &) const override { return m_hosts; }

private:
    Harbek::WebSubmit::PostOutcome publish(
        const Harbek::WebSubmit::WebUserParam &account, const Harbek::WebSubmit::WebDataParam &article) const override;
    std::optional<QString> lookFor(
        const Harbek::WebSubmit::WebUserParam &account, const Harbek::WebSubmit::FindQuery &query) const override;
    Harbek::WebSubmit::AccountHealth inspect(const Harbek::WebSubmit::WebUserParam &account) const override;
    std::optional<Harbek::WebSubmit::AccountHealth::Kind> refusal(
        const Harbek::WebSubmit::ServiceFault &fault) const override;

    Publish m_publish;
    Look m_look;
    Inspect m_inspect;
    QStringList m_hosts;
};

// A fake put in the place of `key`'s service for the object's lifetime (ServiceRegistry);
// what served the key before serves it again afterwards.
class InstalledFake final
{
public:
    explicit InstalledFake(std::shared_ptr<const FakeService> service);
    InstalledFake(const QString &key, FakeService::Publish publish, FakeService::Look look = {},
        FakeService::Inspect inspect = {}, QStringList hosts = FakeService::TestHosts);

    InstalledFake(const InstalledFake &) = delete;
    InstalledFake &operator=(const InstalledFake &) = delete;

private:
    Harbek::WebSubmit::ServiceRegistry::Override m_override;
};

} // namespace TestSupport
