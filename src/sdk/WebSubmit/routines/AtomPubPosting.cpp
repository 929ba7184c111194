#include "sdk/WebSubmit/routines/AtomPubPosting.h"

#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/AtomPubClient.h"
#include "sdk/WebSubmit/routines/FindSupport.h"

#include <QRegularExpression>

namespace Harbek::WebSubmit {

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

struct Account
{
    QString user;
    QString blog;
};

// Splits "alice/diary" into user "alice" and blog "diary". Both parts are required and a second
// slash is refused, so "alice" and "a/b/c" give nullopt; outer blanks are dropped first.
std::optional<Account> parseLogin(const QString &name)
{
    static const QRegularExpression loginPattern(QStringLiteral("^([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)$"));
    const QRegularExpressionMatch login = loginPattern.match(name.trimmed());
    if (!login.hasMatch())
        return std::nullopt;
    return Account { login.captured(1), login.captured(2) };
}

// The setting is lowercased before it is compared, so "WSSE" works, and a missing one means basic.
// Any other word raises instead of falling back, so a typing error does not silently change how
// the key is sent.
AtomPubClient::Auth authOf(const AtomPubPosting::Service &service, const SiteConfig &config)
{
    const QString authName = config.value(service.key, QStringLiteral("auth"), QStringLiteral("basic")).toLower();
    if (authName != QLatin1String("basic") && authName != QLatin1String("wsse"))
        throw PostError(
            QStringLiteral("sites.ini 中 [%1] 的 auth 只能是 basic 或 wsse，现为“%2”").arg(service.key, authName));
    return authName == QLatin1String("wsse") ? AtomPubClient::Auth::Wsse : AtomPubClient::Auth::Basic;
}

// Fills the placeholders in a copy, since replace() edits in place and the service is const. The
// order of the two replacements does not matter: the login pattern admits no braces, so a user
// name cannot bring in a "{blog}" of its own. It admits no slash within a part either, so neither
// adds a path segment.
QUrl collectionOf(const AtomPubPosting::Service &service, const SiteConfig &config, const Account &account)
{
    return ServiceHttp::endpoint(config.baseUrl(service.key, service.defaultBase),
        QString(service.collectionPath)
            .replace(QLatin1String("{user}"), account.user)
            .replace(QLatin1String("{blog}"), account.blog));
}

} // namespace

std::optional<QString> AtomPubPosting::find(const Service &service, const WebUserParam &user, const FindQuery &query)
{
    const std::optional<Account> account = parseLogin(user.UserName);
    if (!account)
        throw PostError(QStringLiteral("%1：登录名应为 %2").arg(service.displayName, service.loginHint));
    const SiteConfig config = SiteConfig::load();
    const AtomPubClient client(service.displayName, account->user, user.UserPass.trimmed(), authOf(service, config));
    const QUrl collection = collectionOf(service, config, *account);
    const QDateTime earliest
        = query.since.isValid() ? query.since.addSecs(-FindSupport::ClockSlackSeconds) : QDateTime();

    QUrl page = collection;
    for (int read = 1;; ++read) {
        const AtomFeedPage feed = client.listPage(page);
        bool reachedEarlier = false;
        for (const AtomFeedEntry &entry : feed.entries) {
            if (earliest.isValid() && entry.edited.isValid() && entry.edited < earliest)
                reachedEarlier = true;
            if (entry.draft)
                continue;
            const QString url = RoutineSupport::isWebAddress(entry.links.alternate) ? entry.links.alternate : QString();
            if (FindSupport::matches(query, entry.title, FindSupport::Form::Html, entry.content, url,
                    entry.published.isValid() ? entry.published : entry.edited))
                return url;
        }
        if (reachedEarlier || feed.next.isEmpty() || feed.entries.isEmpty())
            return std::nullopt;
        if (read == MaxFeedPages)
            throw PostError(QStringLiteral("%1 的文章列表翻了 %2 页仍都晚于该文章开始发送的时间，无法确定它是否已发布")
                                .arg(service.displayName)
                                .arg(MaxFeedPages));
        // The credentials go only to the collection's own server.
        const QUrl next(feed.next);
        if (!sameOrigin(next, collection))
            throw PostError(
                QStringLiteral("%1 的文章列表的下一页 %2 不在该服务上，未读取").arg(service.displayName, feed.next));
        page = next;
    }
}

AccountHealth AtomPubPosting::check(const Service &service, const WebUserParam &user)
{
    static const QRegularExpression loginPattern(QStringLiteral("^([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)$"));
    const QRegularExpressionMatch login = loginPattern.match(user.UserName.trimmed());
    if (!login.hasMatch())
        return AccountHealth::of(AccountHealth::Kind::Error,
            QStringLiteral("%1：登录名应为 %2").arg(service.displayName, service.loginHint));
    const QString apiKey = user.UserPass.trimmed();
    if (apiKey.isEmpty())
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("%1：密码一栏应填写博客的 AtomPub API key").arg(service.displayName));
    const SiteConfig config = SiteConfig::load();
    const QUrl base = config.baseUrl(service.key, service.defaultBase);
    const QString authName = config.value(service.key, QStringLiteral("auth"), QStringLiteral("basic")).toLower();
    if (authName != QLatin1String("basic") && authName != QLatin1String("wsse"))
        return AccountHealth::of(AccountHealth::Kind::Error,
            QStringLiteral("sites.ini 中 [%1] 的 auth 只能是 basic 或 wsse，现为“%2”").arg(service.key, authName));
    const AtomPubClient client(service.displayName, login.captured(1), apiKey,
        authName == QLatin1String("wsse") ? AtomPubClient::Auth::Wsse : AtomPubClient::Auth::Basic);
    const QUrl collection = ServiceHttp::endpoint(base,
        QString(service.collectionPath)
            .replace(QLatin1String("{user}"), login.captured(1))
            .replace(QLatin1String("{blog}"), login.captured(2)));
    client.readCollection(collection);
    return AccountHealth::ok();
}

std::optional<AccountHealth::Kind> AtomPubPosting::refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code() == QLatin1String("HTTP 403"))
        return AccountHealth::Kind::NoPermission;
    return std::nullopt;
}

// Problems with the login name or key come back as failed before anything is sent. Once create()
// has returned, no path reports failed: the result is an address, a post without an address, or a
// raise that warns against sending again.
PostOutcome AtomPubPosting::post(const Service &service, const WebUserParam &user, const WebDataParam &data)
{
    const std::optional<Account> login = parseLogin(user.UserName);
    if (!login)
        return PostOutcome::failed(QStringLiteral("%1：登录名应为 %2").arg(service.displayName, service.loginHint));
    const QString apiKey = user.UserPass.trimmed();
    if (apiKey.isEmpty())
        return PostOutcome::failed(QStringLiteral("%1：密码一栏应填写博客的 AtomPub API key").arg(service.displayName));

    const SiteConfig config = SiteConfig::load();
    const AtomPubClient client(service.displayName, login->user, apiKey, authOf(service, config));
    const QUrl collection = collectionOf(service, config, *login);
    AtomEntry entry;
    entry.title = data.DataTile;
    entry.author = login->user;
    entry.html = data.DataContent;
    // For a service that takes no categories the tags are left out and the list stays empty.
    if (service.sendsCategories)
        entry.categories = RoutineSupport::splitTags(data.DataTags);

    const AtomPubClient::Created created = client.create(collection, entry);
    if (RoutineSupport::isWebAddress(created.links.alternate))
        return PostOutcome::ok(created.links.alternate);

    // The entry is stored (201); its page address may only be on the member resource: the
    // edit link of the entry, or the Location header when the entry could not be read. The
    // credentials go there only when it is on the collection's own server.
    const QString member = created.links.edit.isEmpty() ? created.location : created.links.edit;
    // Holds why the member gave no address. The text ends up either in the raise or in the note of
    // a post that stands without an address, depending on whether the create answer itself could
    // be read.
    QString memberFailure;
    if (member.isEmpty()) {
        memberFailure = QStringLiteral("回应里没有 Location");
    } else if (!sameOrigin(QUrl(member), collection)) {
        memberFailure = QStringLiteral("编辑地址 %1 不在该服务上，未读取").arg(member);
    } else {
        try {
            const AtomLinks links = client.fetch(QUrl(member));
            if (RoutineSupport::isWebAddress(links.alternate))
                return PostOutcome::ok(links.alternate);
            // Read, and no page address in it either: the post stands without one.
            return RoutineSupport::publishedWithoutAddress(service.displayName, user.UserName,
                QStringLiteral("条目里没有 rel=alternate 链接，编辑地址：%1").arg(member));
        } catch (const ServiceFault &fault) {
            memberFailure = fault.message();
        } catch (const PostError &error) {
            memberFailure = error.message();
        }
    }
    // This decides between the two endings. An unreadable entry whose Location is on another
    // server raises; a readable entry with neither alternate link nor member address is accepted
    // as published.
    if (!created.unreadable.isEmpty()) {
        // Neither the answer nor the member says more than the status: the post may well be
        // there, and sending it again could publish it twice.
        throw PostError(
            QStringLiteral("%1 以 HTTP %2 表示文章已建立，但回应内容无法读取（%3），读取编辑地址也失败（%4）。"
                           "文章可能已经发布，请先到网站上核对，不要直接重发")
                .arg(service.displayName)
                .arg(created.status)
                .arg(created.unreadable, memberFailure));
    }
    // The entry came back whole, with no page address: the post stands without one.
    return RoutineSupport::publishedWithoutAddress(
        service.displayName, user.UserName, QStringLiteral("条目里没有 rel=alternate 链接，%1").arg(memberFailure));
}

AtomPubService::AtomPubService(const AtomPubPosting::Service &protocol, RefusalRule refusal)
    : RoutineService(protocol.key, protocol.domains)
    , m_protocol(protocol)
    , m_refusal(std::move(refusal))
{ }

PostOutcome AtomPubService::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return AtomPubPosting::post(m_protocol, account, article);
}

std::optional<QString> AtomPubService::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return AtomPubPosting::find(m_protocol, account, query);
}

AccountHealth AtomPubService::inspect(const WebUserParam &account) const
{
    return AtomPubPosting::check(m_protocol, account);
}

std::optional<AccountHealth::Kind> AtomPubService::refusal(const ServiceFault &fault) const
{
    return m_refusal ? m_refusal(fault) : std::nullopt;
}

QStringList AtomPubService::accountHosts(const WebUserParam &account) const
{
    return hostsNamedIn(account.UserName);
}

} // namespace Harbek::WebSubmit
