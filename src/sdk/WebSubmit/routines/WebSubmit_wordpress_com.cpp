#include "sdk/WebSubmit/routines/WebSubmit_wordpress_com.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/WordPressClient.h"
#include "sdk/WebSubmit/protocols/XmlRpc.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <exception>

namespace Harbek::WebSubmit {

const QString WebSubmit_wordpress_com::Key = QStringLiteral("wordpress_com");
const QString WebSubmit_wordpress_com::DisplayName = QStringLiteral("WordPress.com");

namespace {

// The site a post goes to, as discovery found it; also the login-cache entry.
struct Site
{
    QString base; // the discovery base it was found through
    QString xmlrpc;
    QString blogId;
    QString url;
    // The site's default_comment_status and default_ping_status: wp.newPost closes comments
    // on a post that does not say, so the site's own choice is read once and sent along.
    // Empty: not read (yet), or the site would not say.
    QString comments {};
    QString pings {};
    bool discussionRead = false;

    // The same site (the discussion settings are what was read about it, not what it is).
    bool operator==(const Site &o) const
    {
        return base == o.base && xmlrpc == o.xmlrpc && blogId == o.blogId && url == o.url;
    }

    QJsonObject toJson() const
    {
        QJsonObject o { { QStringLiteral("base"), base }, { QStringLiteral("xmlrpc"), xmlrpc },
            { QStringLiteral("blogid"), blogId }, { QStringLiteral("url"), url } };
        if (discussionRead)
            o.insert(QStringLiteral("discussion"),
                QJsonObject { { QStringLiteral("comments"), comments }, { QStringLiteral("pings"), pings } });
        return o;
    }
    static Site fromJson(const QJsonObject &o)
    {
        Site site { o.value(QStringLiteral("base")).toString(), o.value(QStringLiteral("xmlrpc")).toString(),
            o.value(QStringLiteral("blogid")).toString(), o.value(QStringLiteral("url")).toString() };
        const QJsonValue discussion = o.value(QStringLiteral("discussion"));
        site.discussionRead = discussion.isObject();
        site.comments = discussion.toObject().value(QStringLiteral("comments")).toString();
        site.pings = discussion.toObject().value(QStringLiteral("pings")).toString();
        return site;
    }
};

bool isDiscussionValue(const QString &value)
{
    return value == QLatin1String("open") || value == QLatin1String("closed");
}

// Reads the site's discussion defaults into `site`. A site that will not tell (an old
// WordPress, a fault) keeps them empty, and the post goes with WordPress's own default.
void readDiscussion(const WordPressClient &client, Site &site, const WebUserParam &user)
{
    site.discussionRead = true;
    try {
        const QMap<QString, QString> options = client.getOptions(
            site.blogId.toInt(), { QStringLiteral("default_comment_status"), QStringLiteral("default_ping_status") });
        site.comments = options.value(QStringLiteral("default_comment_status")).trimmed();
        site.pings = options.value(QStringLiteral("default_ping_status")).trimmed();
    } catch (const ServiceFault &fault) {
        Log::ReLog::Put(
            QStringLiteral("WordPress.com 未能读取站点的评论设置，文章按服务的默认设置发布：%1").arg(fault.message()),
            user.UserName);
    }
    if (!isDiscussionValue(site.comments))
        site.comments.clear();
    if (!isDiscussionValue(site.pings))
        site.pings.clear();
}

struct Login
{
    QString username;
    QString siteHost; // empty: the primary site
};

QString comparableHost(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

Login parseLogin(const QString &name)
{
    const qsizetype bar = name.indexOf(QLatin1Char('|'));
    Login login;
    login.username = (bar < 0 ? name : name.left(bar)).trimmed();
    if (bar >= 0) {
        QString site = name.mid(bar + 1).trimmed();
        // Also take a pasted address such as https://example.wordpress.com/.
        const QUrl asUrl(site.contains(QLatin1String("://")) ? site : QStringLiteral("https://") + site);
        login.siteHost = comparableHost(asUrl.host());
    }
    return login;
}

QString hostOf(const QString &url)
{
    return comparableHost(QUrl(url).host());
}

Site discover(const Login &login, const QString &password, const QUrl &base)
{
    QUrl endpoint = base;
    endpoint.setPath(base.path() + QStringLiteral("/xmlrpc.php"));
    const WordPressClient client(
        XmlRpcEndpoint(WebSubmit_wordpress_com::DisplayName, endpoint, { password }), login.username, password);
    const QList<BlogInfo> blogs = client.getUsersBlogs();
    if (blogs.isEmpty())
        throw ServiceFault(
            QString(), QString(), QStringLiteral("WordPress.com：账号 %1 下没有可以发布的站点").arg(login.username));

    const BlogInfo *chosen = nullptr;
    if (!login.siteHost.isEmpty()) {
        QStringList known;
        for (const BlogInfo &blog : blogs) {
            if (hostOf(blog.url) == login.siteHost || hostOf(blog.xmlrpc) == login.siteHost) {
                chosen = &blog;
                break;
            }
            known << hostOf(blog.url);
        }
        if (!chosen)
            throw ServiceFault(QString(), QString(),
                QStringLiteral("WordPress.com：账号 %1 下没有站点 %2（该账号的站点：%3）")
                    .arg(login.username, login.siteHost, known.join(QStringLiteral("、"))));
    } else {
        for (const BlogInfo &blog : blogs) {
            if (blog.isPrimary) {
                chosen = &blog;
                break;
            }
        }
        if (!chosen)
            chosen = &blogs.first();
    }

    Site site;
    site.base = base.toString();
    site.blogId = chosen->blogId;
    site.url = chosen->url;
    site.xmlrpc = chosen->xmlrpc;
    if (site.xmlrpc.isEmpty()) {
        QString root = site.url;
        while (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        site.xmlrpc = root + QStringLiteral("/xmlrpc.php");
    }
    UrlPolicy::check(QUrl(site.xmlrpc));
    return site;
}

// `site` gains its discussion settings when they were not read yet; the caller keeps them
// in the login cache.
QString publish(
    Site &site, const Login &login, const QString &password, const WebUserParam &user, const WebDataParam &data)
{
    const WordPressClient client(XmlRpcEndpoint(WebSubmit_wordpress_com::DisplayName, QUrl(site.xmlrpc), { password }),
        login.username, password);
    if (!site.discussionRead)
        readDiscussion(client, site, user);
    // WordPress ignores blog_id on a site's own endpoint; send what discovery gave, or 0.
    const int blogId = site.blogId.toInt();
    const PostContent content { data.DataTile, data.DataContent, RoutineSupport::splitTags(data.DataTags),
        site.comments, site.pings };
    const QString postId = client.newPost(blogId, content);

    // The post exists from here on: a failure to read its link must not lose it.
    QString link;
    try {
        link = XmlRpc::text(client.getPost(blogId, postId, { QStringLiteral("link") }).value(QStringLiteral("link")))
                   .trimmed();
    } catch (const ServiceFault &fault) {
        Log::ReLog::Put(
            QStringLiteral("WordPress.com 文章已发布，但读取文章地址失败：%1").arg(fault.message()), user.UserName);
    } catch (const PostError &error) {
        Log::ReLog::Put(
            QStringLiteral("WordPress.com 文章已发布，但读取文章地址失败：%1").arg(error.message()), user.UserName);
    }
    if (link.isEmpty()) {
        // WordPress answers /?p=<id> with the post on every site.
        QString root = site.url;
        while (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        link = root + QStringLiteral("/?p=") + postId;
    }
    return link;
}

// wp.getUsersBlogs, the login Post makes when it has no site cached: the password is
// taken (fault 403 when not) and the site the login name names is among the account's.
// The site found replaces a cached one that differs, as Post's rediscovery would.
AccountHealth check(const WebUserParam &user)
{
    const Login login = parseLogin(user.UserName);
    if (login.username.isEmpty())
        return AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("WordPress.com：登录名为空"));
    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_wordpress_com::Key, QUrl(QStringLiteral("https://wordpress.com")));
    Site fresh;
    try {
        fresh = discover(login, user.UserPass, base);
    } catch (const ServiceFault &fault) {
        if (fault.code().isEmpty()) // discovery's own finding: no site to post to
            return AccountHealth::of(AccountHealth::Kind::NoPermission, fault.message());
        throw; // read by Refusal()
    }
    const Site cached = Site::fromJson(RoutineSupport::cachedObject(WebSubmit_wordpress_com::Key, user.UserName));
    if (!(cached == fresh))
        RoutineSupport::saveObject(WebSubmit_wordpress_com::Key, user.UserName, fresh.toJson());
    return AccountHealth::ok(fresh.url);
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const Login login = parseLogin(user.UserName);
    if (login.username.isEmpty())
        return PostOutcome::failed(QStringLiteral("WordPress.com：登录名为空"));
    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_wordpress_com::Key, QUrl(QStringLiteral("https://wordpress.com")));

    auto save = [&user](const Site &site) {
        RoutineSupport::saveObject(WebSubmit_wordpress_com::Key, user.UserName, site.toJson());
    };
    auto publishAndKeep = [&](Site site) {
        const bool known = site.discussionRead;
        const QString url = publish(site, login, user.UserPass, user, data);
        if (!known)
            save(site);
        return PostOutcome::ok(url);
    };

    const QJsonObject cachedJson = RoutineSupport::cachedObject(WebSubmit_wordpress_com::Key, user.UserName);
    const Site cached = Site::fromJson(cachedJson);
    if (!cachedJson.isEmpty() && cached.base == base.toString() && !cached.xmlrpc.isEmpty()) {
        std::exception_ptr failure;
        try {
            return publishAndKeep(cached);
        } catch (const ServiceFault &fault) {
            if (fault.retryAfter())
                throw; // asked to wait: nothing to look up again
            failure = std::current_exception();
        } catch (const HttpStatusError &e) {
            // Only an endpoint that is gone says the cached site moved; after other statuses
            // the post may exist, so it is not sent again.
            if (e.status() != 404 && e.status() != 410)
                throw;
            failure = std::current_exception();
        }
        // What discovery found before may be out of date (the site was renamed or moved):
        // look again once, and post again only if that changes anything.
        RoutineSupport::saveObject(WebSubmit_wordpress_com::Key, user.UserName, QJsonObject());
        const Site fresh = discover(login, user.UserPass, base);
        save(fresh);
        if (fresh == cached)
            std::rethrow_exception(failure);
        Log::ReLog::Put(QStringLiteral("WordPress.com 站点信息已变化，已重新获取后再发布一次"), user.UserName);
        return publishAndKeep(fresh);
    }

    // A login: the site is found, and its discussion settings are read with the first post.
    const Site fresh = discover(login, user.UserPass, base);
    save(fresh);
    return publishAndKeep(fresh);
}

// wp.getPosts gives post_date_gmt without a zone: it is UTC.
QDateTime gmt(const QVariant &value)
{
    const QDateTime stated = value.toDateTime();
    return stated.isValid() ? QDateTime(stated.date(), stated.time(), Qt::UTC) : QDateTime();
}

std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const Login login = parseLogin(user.UserName);
    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_wordpress_com::Key, QUrl(QStringLiteral("https://wordpress.com")));
    const QJsonObject cachedJson = RoutineSupport::cachedObject(WebSubmit_wordpress_com::Key, user.UserName);
    Site site = Site::fromJson(cachedJson);
    if (cachedJson.isEmpty() || site.base != base.toString() || site.xmlrpc.isEmpty()) {
        site = discover(login, user.UserPass, base);
        RoutineSupport::saveObject(WebSubmit_wordpress_com::Key, user.UserName, site.toJson());
    }
    const WordPressClient client(
        XmlRpcEndpoint(WebSubmit_wordpress_com::DisplayName, QUrl(site.xmlrpc), { user.UserPass }), login.username,
        user.UserPass);
    for (const QVariantMap &post : client.getPosts(site.blogId.toInt(), RoutineSupport::FindDepth)) {
        const QString link = XmlRpc::text(post.value(QStringLiteral("link"))).trimmed();
        if (FindSupport::matches(query, XmlRpc::text(post.value(QStringLiteral("post_title"))), FindSupport::Form::Html,
                XmlRpc::text(post.value(QStringLiteral("post_content"))), link,
                gmt(post.value(QStringLiteral("post_date_gmt")))))
            return link;
    }
    return std::nullopt;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_wordpress_com::Refusal(const ServiceFault &fault)
{
    if (fault.intCode() == 403)
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_wordpress_com::WebSubmit_wordpress_com()
    : RoutineService(Key, { QStringLiteral("wordpress.com") })
{ }

PostOutcome WebSubmit_wordpress_com::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_wordpress_com::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_wordpress_com::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_wordpress_com::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

QStringList WebSubmit_wordpress_com::accountHosts(const WebUserParam &account) const
{
    // The site's own address, as the account's blog list gave it when it signed in.
    QStringList hosts = hostsNamedIn(account.UserName);
    hosts << QUrl(RoutineSupport::cachedObject(Key, account.UserName).value(QStringLiteral("url")).toString()).host();
    return hosts;
}

} // namespace Harbek::WebSubmit
