#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace Harbek::WebSubmit {

class SitesIniFile;

// The one proxy that `sites.ini` may give for every routine.
struct ProxySetting
{
    QString type; // http, https, socks5 (names resolved here) or socks5h (names resolved by the proxy)
    QString host;
    int port = 0;
    QString user;
    QString password;

    // The proxy as libcurl takes it: scheme://host:port.
    QByteArray curlUrl() const;
};

// Which URLs the posting routines may reach: https anywhere, plain http only on the loopback
// interface (a test double, a local instance), nothing else.
struct UrlPolicy final
{
    static bool isLoopbackHost(const QString &host);
    // Throws PostError with a message that says why, and names the address without its
    // query or user part (which may carry a token).
    static void check(const QUrl &url);
    static QString displayText(const QUrl &url);
};

// The optional `sites.ini` in the SDK's data folder: per site-type key a section that may
// point the routine at another base URL (a self-hosted instance, a test double) and name
// the PEM file of a private certificate authority that its requests trust besides the
// system's store (PrivateCa), and a `[proxy]` section:
//
//     [wordpress_com]
//     base_url=https://blog.example.org
//     ca_file=/etc/postloom/inhouse-ca.pem
//     [proxy]
//     type=socks5
//     host=127.0.0.1
//     port=1080
//     user=
//     password=
//
// Lines starting with `;` or `#` are comments. The file is read through SitesIniFile, so the
// routines see exactly what the site settings dialog shows (a repeated section merged, the
// last value of a name winning).
class SiteConfig final
{
public:
    static QString filePath();
    // The file of the SDK's data folder; a missing file is an empty configuration. The file
    // is read once and kept: it is looked at again (one stat) at most once a second, and
    // read again when it has changed, so an edit takes effect within a second. Thread-safe.
    static SiteConfig load();
    // The next load reads the file again (a job starts, the file was just saved).
    static void readAgain();
    static SiteConfig fromText(const QString &text);
    static SiteConfig fromFile(const SitesIniFile &file);

    // The value of `name` in the section `section`, or `fallback` when absent or empty.
    QString value(const QString &section, const QString &name, const QString &fallback = QString()) const;
    // The value of `name` in `section` as a secret: one sealed with Helper::MySecurity (the
    // way the site settings dialog writes secrets) is opened, a plain one is taken as it
    // stands; empty when absent. A seal that cannot be opened raises PostError.
    QString secret(const QString &section, const QString &name) const;
    // The site type's `base_url` (trailing slashes removed), or `fallback`; checked against
    // the URL policy, so a refused address raises PostError here.
    QUrl baseUrl(const QString &siteKey, const QUrl &fallback) const;
    // The proxy, if one is configured; an incomplete or unknown proxy raises PostError. Its
    // `socks5` resolves names at the proxy (type socks5h).
    std::optional<ProxySetting> proxy() const;

private:
    QHash<QString, QHash<QString, QString>> m_sections;
};

} // namespace Harbek::WebSubmit
