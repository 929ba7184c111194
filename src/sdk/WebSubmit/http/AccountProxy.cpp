/*
 * Turns a typed proxy URL into a ProxySetting and back into text, and keeps the proxy in force for
 * the current thread. Parsing is the one gate: validity checks, display, adding a password and
 * opening a Scope all go through it, and its PostError is either passed on or turned into a
 * fallback. A Scope swaps the thread's setting in and puts the former one back when it ends, so
 * scopes must close in reverse order on the thread that opened them.
 */
#include "sdk/WebSubmit/http/AccountProxy.h"

#include "sdk/WebSubmit/http/PostError.h"

#include <QUrl>

namespace Harbek::WebSubmit {

namespace {

thread_local std::optional<ProxySetting> t_current;

const QLatin1String Schemes[]
    = { QLatin1String("http"), QLatin1String("https"), QLatin1String("socks5"), QLatin1String("socks5h") };

// A password is written only together with a user name; without a user both are left out.
QUrl urlOf(const ProxySetting &proxy, bool withUser, bool withPassword)
{
    QUrl url;
    url.setScheme(proxy.type);
    url.setHost(proxy.host);
    url.setPort(proxy.port);
    if (withUser && !proxy.user.isEmpty()) {
        url.setUserName(proxy.user);
        if (withPassword && !proxy.password.isEmpty())
            url.setPassword(proxy.password);
    }
    return url;
}

// A proxy URL as typed, with whatever stands before its '@' (the user and password) cut: the
// text a message or a list may show of one that does not parse.
QString masked(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return trimmed;
    const qsizetype schemeEnd = trimmed.indexOf(QLatin1String("://"));
    return (schemeEnd >= 0 && schemeEnd < at ? trimmed.left(schemeEnd + 3) : QString()) + trimmed.mid(at + 1);
}

} // namespace

ProxySetting AccountProxy::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    bool known = false;
    for (const QLatin1String &s : Schemes)
        known = known || scheme == s;
    if (!url.isValid() || !known)
        throw PostError(QStringLiteral("代理地址“%1”无效：应以 http://、https://、socks5:// 或 socks5h:// 开头")
                            .arg(masked(trimmed)));
    if (url.host().isEmpty())
        throw PostError(QStringLiteral("代理地址缺少主机名"));
    if (url.port(-1) < 1)
        throw PostError(QStringLiteral("代理地址 %1://%2 缺少端口（1–65535）").arg(scheme, url.host()));
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        throw PostError(QStringLiteral("代理地址 %1://%2:%3 只能包含主机和端口，不能带路径或参数")
                            .arg(scheme, url.host())
                            .arg(url.port()));
    ProxySetting proxy;
    proxy.type = scheme;
    proxy.host = url.host();
    proxy.port = url.port();
    // Percent-encoding is undone here, so "p%40ss" is kept as "p@ss".
    proxy.user = url.userName(QUrl::FullyDecoded);
    proxy.password = url.password(QUrl::FullyDecoded);
    return proxy;
}

bool AccountProxy::looksLikeProxy(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QLatin1String &scheme : Schemes) {
        if (trimmed.startsWith(scheme + QLatin1String("://"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool AccountProxy::isValid(const QString &url, QString *why)
{
    try {
        parse(url);
        return true;
    } catch (const PostError &e) {
        if (why)
            *why = e.message();
        return false;
    }
}

QString AccountProxy::displayText(const ProxySetting &proxy)
{
    return urlOf(proxy, false, false).toString();
}

QString AccountProxy::displayText(const QString &url)
{
    if (url.trimmed().isEmpty())
        return QString();
    try {
        return displayText(parse(url));
    } catch (const PostError &) {
        return masked(url); // never the text itself: it may hold a password
    }
}

QString AccountProxy::storedText(const ProxySetting &proxy)
{
    return urlOf(proxy, true, false).toString();
}

QString AccountProxy::fullText(const ProxySetting &proxy)
{
    return urlOf(proxy, true, true).toString();
}

QString AccountProxy::withPassword(const QString &stored, const QString &password)
{
    if (stored.trimmed().isEmpty() || password.isEmpty())
        return stored;
    try {
        // An address that does not parse, or names no user, comes back unchanged; a password
        // already in it is replaced.
        ProxySetting proxy = parse(stored);
        if (proxy.user.isEmpty())
            return stored;
        proxy.password = password;
        return fullText(proxy);
    } catch (const PostError &) {
        return stored;
    }
}

AccountProxy::Scope::Scope(const QString &url)
    : m_previous(t_current)
{
    // An account without a proxy of its own never inherits another account's.
    std::optional<ProxySetting> proxy;
    if (!url.trimmed().isEmpty()) {
        try {
            // Parsing comes before t_current is touched: if it throws, the destructor never runs,
            // and the thread must still have its former setting.
            proxy = parse(url);
        } catch (const PostError &e) {
            throw PostError(QStringLiteral("代理不可用：") + e.message());
        }
    }
    t_current = std::move(proxy);
}

AccountProxy::Scope::~Scope()
{
    t_current = std::move(m_previous);
}

const std::optional<ProxySetting> &AccountProxy::current()
{
    // The reference follows the thread's setting as scopes open and close; copy the value to keep
    // it longer.
    return t_current;
}

} // namespace Harbek::WebSubmit
