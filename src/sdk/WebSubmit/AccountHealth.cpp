#include "sdk/WebSubmit/AccountHealth.h"

namespace Harbek::WebSubmit {

namespace {

struct Names
{
    AccountHealth::Kind kind;
    const char *name;
    const char *label;
};

constexpr Names names[] = {
    { AccountHealth::Kind::Ok, "ok", "正常" },
    { AccountHealth::Kind::BadCredentials, "bad_credentials", "登录失败" },
    { AccountHealth::Kind::NoPermission, "no_permission", "无发布权限" },
    { AccountHealth::Kind::Blocked, "blocked", "已封禁" },
    { AccountHealth::Kind::RateLimited, "rate_limited", "请求过频" },
    { AccountHealth::Kind::Network, "network", "网络错误" },
    { AccountHealth::Kind::Error, "error", "检查出错" },
    { AccountHealth::Kind::Proxy, "proxy", "代理不可用" },
};

} // namespace

QString AccountHealth::name(Kind kind)
{
    for (const Names &n : names)
        if (n.kind == kind)
            return QString::fromLatin1(n.name);
    return QStringLiteral("error");
}

std::optional<AccountHealth::Kind> AccountHealth::fromName(const QString &name)
{
    for (const Names &n : names)
        if (name == QLatin1String(n.name))
            return n.kind;
    // An unknown name stays distinct from a stored "error", which gives Kind::Error.
    return std::nullopt;
}

QString AccountHealth::label(Kind kind)
{
    for (const Names &n : names)
        if (n.kind == kind)
            return QString::fromUtf8(n.label);
    // A kind without a row has an empty label.
    return QString();
}

} // namespace Harbek::WebSubmit
