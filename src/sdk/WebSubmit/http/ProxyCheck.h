#pragma once

#include <QString>
#include <QUrl>

namespace Harbek::WebSubmit {

// The account editor's 测试: whether a proxy lets this machine reach a service, without the
// account (no login, nothing sent but one HEAD request for the service's address).
struct ProxyCheck final
{
    struct Result
    {
        bool usable = false;
        QString text; // the operator's line: what answered, or why the proxy failed
    };

    // One HEAD request for `target` through `proxyUrl` (AccountProxy's forms), on the calling
    // thread (it may take the connect timeout). Any HTTP answer of the service means the proxy
    // works; a failure at the proxy is "代理不可用：…"; a failure beyond it (the service's
    // address unreachable through it, a TLS failure) is not the proxy's fault and is said so.
    static Result run(const QString &proxyUrl, const QUrl &target);

    // Where a site type's service answers: its `sites.ini` base_url when one is set, else the
    // service's public address; an empty URL for a site type that has none of its own (Ghost,
    // which every account names itself). Throws PostError for a base_url the policy refuses.
    static QUrl serviceAddress(const QString &siteKey);
};

} // namespace Harbek::WebSubmit
