#include "sdk/WebSubmit/routines/AtomPubPosting.h"

#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/AtomPubClient.h"

#include <QRegularExpression>

namespace Harbek::WebSubmit {

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

} // namespace

PostOutcome AtomPubPosting::post(const Service &service, const WebUserParam &user, const WebDataParam &data)
{
    static const QRegularExpression loginPattern(QStringLiteral("^([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)$"));
    const QRegularExpressionMatch login = loginPattern.match(user.UserName.trimmed());
    if (!login.hasMatch())
        return PostOutcome::failed(QStringLiteral("%1：登录名应为 %2").arg(service.displayName, service.loginHint));
    const QString apiKey = user.UserPass.trimmed();
    if (apiKey.isEmpty())
        return PostOutcome::failed(QStringLiteral("%1：密码一栏应填写博客的 AtomPub API key").arg(service.displayName));

    const SiteConfig config = SiteConfig::load();
    const QUrl base = config.baseUrl(service.key, service.defaultBase);
    const QString authName = config.value(service.key, QStringLiteral("auth"), QStringLiteral("basic")).toLower();
    if (authName != QLatin1String("basic") && authName != QLatin1String("wsse"))
        throw PostError(
            QStringLiteral("sites.ini 中 [%1] 的 auth 只能是 basic 或 wsse，现为“%2”").arg(service.key, authName));
    const AtomPubClient client(service.displayName, login.captured(1), apiKey,
        authName == QLatin1String("wsse") ? AtomPubClient::Auth::Wsse : AtomPubClient::Auth::Basic);

    const QUrl collection = ServiceHttp::endpoint(base,
        QString(service.collectionPath)
            .replace(QLatin1String("{user}"), login.captured(1))
            .replace(QLatin1String("{blog}"), login.captured(2)));
    AtomEntry entry;
    entry.title = data.DataTile;
    entry.author = login.captured(1);
    entry.html = data.DataContent;
    if (service.sendsCategories)
        entry.categories = RoutineSupport::splitTags(data.DataTags);

    const AtomPubClient::Created created = client.create(collection, entry);
    if (RoutineSupport::isWebAddress(created.links.alternate))
        return PostOutcome::ok(created.links.alternate);

    // The entry is stored; its page address may only be on the member resource. The
    // credentials go there only when it is on the collection's own server.
    const QString member = created.links.edit.isEmpty() ? created.location : created.links.edit;
    if (!member.isEmpty() && sameOrigin(QUrl(member), collection)) {
        const AtomLinks links = client.fetch(QUrl(member));
        if (RoutineSupport::isWebAddress(links.alternate))
            return PostOutcome::ok(links.alternate);
    }
    // Stored, as the 201 with the entry says, but with no page address: recorded without
    // one (the member URI is the API's address, no reader's).
    return RoutineSupport::publishedWithoutAddress(service.displayName, user.UserName,
        QStringLiteral("条目里没有 rel=alternate 链接，编辑地址：%1")
            .arg(member.isEmpty() ? QStringLiteral("无") : member));
}

} // namespace Harbek::WebSubmit
