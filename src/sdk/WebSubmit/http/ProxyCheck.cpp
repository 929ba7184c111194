#include "sdk/WebSubmit/http/ProxyCheck.h"

#include "sdk/WebSubmit/http/AccountProxy.h"
#include "sdk/WebSubmit/http/HttpClient.h"
#include "sdk/WebSubmit/http/SiteConfig.h"

#include <QHash>

namespace Harbek::WebSubmit {

ProxyCheck::Result ProxyCheck::run(const QString &proxyUrl, const QUrl &target)
{
    try {
        const AccountProxy::Scope route(proxyUrl);
        HttpRequest request;
        request.method = QByteArrayLiteral("HEAD");
        request.url = target;
        const HttpResponse response = HttpClient::send(request);
        return { true,
            QStringLiteral("代理可用：经代理连上了 %1（HTTP %2）")
                .arg(UrlPolicy::displayText(target))
                .arg(response.status) };
    } catch (const HttpError &e) {
        if (e.kind() == HttpError::Kind::Proxy)
            return { false, e.message() };
        return { false,
            QStringLiteral("代理已接受连接，但经它没能连上 %1：%2").arg(UrlPolicy::displayText(target), e.message()) };
    } catch (const PostError &e) {
        return { false, e.message() };
    }
}

QUrl ProxyCheck::serviceAddress(const QString &siteKey)
{
    // The public addresses the routines default to (their base URLs without the API path).
    static const QHash<QString, QString> homes {
        { QStringLiteral("wordpress_com"), QStringLiteral("https://wordpress.com") },
        { QStringLiteral("livejournal"), QStringLiteral("https://www.livejournal.com") },
        { QStringLiteral("dreamwidth"), QStringLiteral("https://www.dreamwidth.org") },
        { QStringLiteral("blogger"), QStringLiteral("https://www.googleapis.com") },
        { QStringLiteral("tumblr"), QStringLiteral("https://api.tumblr.com") },
        { QStringLiteral("writeas"), QStringLiteral("https://write.as") },
        { QStringLiteral("telegraph"), QStringLiteral("https://api.telegra.ph") },
        { QStringLiteral("devto"), QStringLiteral("https://dev.to") },
        { QStringLiteral("hatena"), QStringLiteral("https://blog.hatena.ne.jp") },
        { QStringLiteral("livedoor"), QStringLiteral("https://livedoor.blogcms.jp") },
        { QStringLiteral("microblog"), QStringLiteral("https://micro.blog") },
        { QStringLiteral("mataroa"), QStringLiteral("https://mataroa.blog") },
        { QStringLiteral("cnblogs"), QStringLiteral("https://rpc.cnblogs.com") },
        { QStringLiteral("qiita"), QStringLiteral("https://qiita.com") },
    };
    const QString home = homes.value(siteKey);
    const SiteConfig config = SiteConfig::load();
    if (home.isEmpty() && config.value(siteKey, QStringLiteral("base_url")).isEmpty())
        return QUrl();
    return config.baseUrl(siteKey, QUrl(home));
}

} // namespace Harbek::WebSubmit
