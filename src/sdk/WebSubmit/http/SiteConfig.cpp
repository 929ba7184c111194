#include "sdk/WebSubmit/http/SiteConfig.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Helper/FileWatch.h"
#include "sdk/Helper/MySecurity.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SitesIniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace Harbek::WebSubmit {

QByteArray ProxySetting::curlUrl() const
{
    QUrl url;
    url.setScheme(type);
    url.setHost(host);
    url.setPort(port);
    return url.toEncoded();
}

bool UrlPolicy::isLoopbackHost(const QString &host)
{
    // `host` as QUrl gives it: lower case, IPv4 in dotted-quad form (QUrl turns 127.1 or
    // 0x7f000001 into 127.0.0.1), IPv6 compressed without brackets. Only literal addresses
    // and `localhost` count: a name that resolves to 127.0.0.1 today may resolve elsewhere
    // tomorrow.
    static const QRegularExpression v4(QStringLiteral("^(?:::ffff:)?127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString h = host.toLower();
    return h == QLatin1String("localhost") || h == QLatin1String("::1") || v4.match(h).hasMatch();
}

QString UrlPolicy::displayText(const QUrl &url)
{
    // User info, query and fragment can hold credentials, and this text ends up in exception
    // messages.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

void UrlPolicy::check(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        throw PostError(QStringLiteral("地址无效：%1").arg(displayText(url)));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return;
        throw PostError(
            QStringLiteral("已拒绝访问 %1：明文 http 只允许用于本机回环地址（127.0.0.0/8、::1、localhost），"
                           "其他地址请使用 https")
                .arg(displayText(url)));
    }
    throw PostError(QStringLiteral("已拒绝访问 %1：只支持 https（回环地址可用 http）").arg(displayText(url)));
}

QString SiteConfig::filePath()
{
    return SitesIniFile::filePath();
}

namespace {

// The file as last read, for the data folder it was read from.
struct LoadedFile
{
    // Guards the three fields below; hold it for the whole check, reload and copy.
    std::mutex mutex;
    bool valid = false;
    Helper::FileWatch watch;
    SiteConfig config;
};

LoadedFile &loaded()
{
    static LoadedFile file;
    return file;
}

} // namespace

SiteConfig SiteConfig::load()
{
    const QString path = GlobalConfig::DataFolder().isEmpty() ? QString() : filePath();
    LoadedFile &file = loaded();
    std::lock_guard lock(file.mutex);
    // A changed data folder needs a new watch, and clearing valid forces a read whatever that
    // watch reports.
    if (!file.valid || file.watch.path() != path) {
        file.watch = Helper::FileWatch(path);
        file.valid = false;
    }
    if (!file.valid || file.watch.changed()) {
        // Recorded before the read, so that a write landing between the two steps shows up as a
        // change on the next call; the other way round it would be missed.
        file.watch.record();
        file.config = fromFile(SitesIniFile::load());
        file.valid = true;
    }
    // The copy is made while the lock is still held, so callers use their snapshot without
    // locking.
    return file.config;
}

void SiteConfig::readAgain()
{
    LoadedFile &file = loaded();
    std::lock_guard lock(file.mutex);
    // Only marks the copy as stale; the next load() does the reading, even if the watch sees no
    // change.
    file.valid = false;
}

SiteConfig SiteConfig::fromText(const QString &text)
{
    return fromFile(SitesIniFile::fromText(text));
}

SiteConfig SiteConfig::fromFile(const SitesIniFile &file)
{
    SiteConfig config;
    config.m_sections = file.values();
    return config;
}

QString SiteConfig::value(const QString &section, const QString &name, const QString &fallback) const
{
    // Lookups use lower case, so they match only keys that are stored in lower case. An entry left
    // blank counts as missing and gives the fallback.
    const QString v = m_sections.value(section.toLower()).value(name.toLower());
    return v.isEmpty() ? fallback : v;
}

QString SiteConfig::secret(const QString &section, const QString &name) const
{
    const QString stored = value(section, name);
    // A value without the marker is returned as it was written.
    if (!stored.startsWith(Helper::MySecurity::Marker()))
        return stored;
    try {
        return Helper::MySecurity::SDecryptString(stored);
    } catch (const Helper::SecurityError &) {
        throw PostError(
            QStringLiteral("sites.ini 中 [%1] 的 %2 无法解密（可能是在另一台电脑或另一个系统用户下保存的），"
                           "请在“站点设置”中重新填写")
                .arg(section, name));
    }
}

QUrl SiteConfig::baseUrl(const QString &siteKey, const QUrl &fallback) const
{
    const QString configured = value(siteKey, QStringLiteral("base_url"));
    QUrl url = fallback;
    if (!configured.isEmpty()) {
        // StrictMode reports a malformed address as invalid, where the tolerant default would try
        // to repair it.
        url = QUrl(configured, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw PostError(QStringLiteral("sites.ini 中 [%1] 的 base_url 不是有效地址").arg(siteKey));
    }
    QString path = url.path();
    // "/api//" becomes "/api" and "/" becomes empty, so that ServiceHttp::endpoint() can append
    // "/posts" without doubling the slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    // Runs on the fallback as well as on a configured address.
    UrlPolicy::check(url);
    return url;
}

std::optional<ProxySetting> SiteConfig::proxy() const
{
    const QString section = QStringLiteral("proxy");
    ProxySetting p;
    p.type = value(section, QStringLiteral("type")).toLower();
    p.host = value(section, QStringLiteral("host"));
    const QString port = value(section, QStringLiteral("port"));
    if (p.type.isEmpty() && p.host.isEmpty() && port.isEmpty())
        return std::nullopt;
    if (p.type != QLatin1String("http") && p.type != QLatin1String("https") && p.type != QLatin1String("socks5"))
        throw PostError(QStringLiteral("sites.ini 的代理类型“%1”无效，只支持 http、https 或 socks5").arg(p.type));
    bool ok = false;
    p.port = port.toInt(&ok);
    if (p.host.isEmpty() || !ok || p.port < 1 || p.port > 65535)
        throw PostError(QStringLiteral("sites.ini 的代理设置不完整：需要 host 和 1–65535 之间的 port"));
    p.user = value(section, QStringLiteral("user"));
    p.password = secret(section, QStringLiteral("password"));
    // The site type's SOCKS proxy has always resolved names at the proxy.
    if (p.type == QLatin1String("socks5"))
        p.type = QStringLiteral("socks5h");
    return p;
}

} // namespace Harbek::WebSubmit
