#pragma once

#include "sdk/WebSubmit/routines/Service.h"

#include <functional>
#include <memory>
#include <utility>

// A service of a benchmark's own, put in the place of a site type's while the object lives:
// its post is the benchmark's function; it finds nothing, its check passes, and the
// addresses it gives are on the reserved test hosts or loopback.
class BenchService final : public Harbek::WebSubmit::Service
{
public:
    using Post = std::function<Harbek::WebSubmit::SendOutcome(
        const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::WebDataParam &)>;

    explicit BenchService(Post post)
        : m_post(std::move(post))
    { }

    Harbek::WebSubmit::SendOutcome post(
        const Harbek::WebSubmit::WebUserParam &account, const Harbek::WebSubmit::WebDataParam &article) const override
    {
        return m_post(account, article);
    }
    bool canFind() const override { return false; }
    std::optional<QString> find(
        const Harbek::WebSubmit::WebUserParam &, const Harbek::WebSubmit::FindQuery &) const override
    {
        return std::nullopt;
    }
    Harbek::WebSubmit::AccountHealth check(const Harbek::WebSubmit::WebUserParam &) const override
    {
        return Harbek::WebSubmit::AccountHealth::ok();
    }
    QStringList addressHosts(const Harbek::WebSubmit::WebUserParam &) const override
    {
        return { QStringLiteral("example"), QStringLiteral("127.0.0.1") };
    }

    // Installs a service posting by `post` under `key` until the returned object ends.
    static std::unique_ptr<Harbek::WebSubmit::ServiceRegistry::Override> install(const QString &key, Post post)
    {
        return std::make_unique<Harbek::WebSubmit::ServiceRegistry::Override>(
            key, std::make_shared<const BenchService>(std::move(post)));
    }

private:
    Post m_post;
};
