#include "sdk/WebSubmit/routines/WebSubmit_cnblogs.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/WordPressClient.h"
#include "sdk/WebSubmit/protocols/XmlRpc.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QRegularExpression>

#include <exception>

namespace Harbek::WebSubmit {

const QString WebSubmit_cnblogs::Key = QStringLiteral("cnblogs");
const QString WebSubmit_cnblogs::DisplayName = QStringLiteral("博客园");

namespace {

struct Login
{
    QString username; // the MetaWeblog login name
    QString blogApp;
};

Login parseLogin(const QString &name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return { name.trimmed(), name.trimmed() };
    return { name.left(slash).trimmed(), name.mid(slash + 1).trimmed() };
}

// The blog as blogger.getUsersBlogs listed it; also the login-cache entry.
struct Blog
{
    QString endpoint;
    QString blogId;
    QString url; // the blog's address as the service gave it; may be empty

    bool operator==(const Blog &o) const { return endpoint == o.endpoint && blogId == o.blogId; }
};

// A login name whose blogApp can stand in the endpoint's path.
bool validLogin(const Login &login)
{
    static const QRegularExpression blogAppPattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return !login.username.isEmpty() && blogAppPattern.match(login.blogApp).hasMatch();
}

QUrl configuredBase()
{
    return SiteConfig::load().baseUrl(
        WebSubmit_cnblogs::Key, QUrl(QStringLiteral("https://rpc.cnblogs.com/metaweblog")));
}

// Each blog has its own MetaWeblog endpoint: {base}/{blogApp}.
QUrl endpointOf(const QUrl &base, const Login &login)
{
    QUrl endpoint = base;
    endpoint.setPath(base.path() + QLatin1Char('/') + login.blogApp);
    return endpoint;
}

Blog cachedBlog(const WebUserParam &user)
{
    const QJsonObject cached = RoutineSupport::cachedObject(WebSubmit_cnblogs::Key, user.UserName);
    return { cached.value(QStringLiteral("endpoint")).toString(), cached.value(QStringLiteral("blogid")).toString(),
        cached.value(QStringLiteral("url")).toString() };
}

void saveBlog(const WebUserParam &user, const Blog &blog)
{
    RoutineSupport::saveObject(WebSubmit_cnblogs::Key, user.UserName,
        { { QStringLiteral("endpoint"), blog.endpoint }, { QStringLiteral("blogid"), blog.blogId },
            { QStringLiteral("url"), blog.url } });
}

// The blog's address when the service did not give one: the blog pages of the configured
// service (the default MetaWeblog host serves no pages: www.cnblogs.com does).
QString blogAddress(const Blog &blog, const QUrl &base, const Login &login)
{
    if (!blog.url.isEmpty())
        return blog.url.endsWith(QLatin1Char('/')) ? blog.url : blog.url + QLatin1Char('/');
    QUrl site = base;
    site.setPath(QString());
    site.setQuery(QString());
    if (site.host() == QLatin1String("rpc.cnblogs.com"))
        site.setHost(QStringLiteral("www.cnblogs.com"));
    return site.toString() + QLatin1Char('/') + login.blogApp + QLatin1Char('/');
}

// The code a refusal of blogger.getUsersBlogs travels under: that call refuses nothing but
// the login name and token, which no fault of the later calls tells apart (Refusal).
const QString LoginRefused = QStringLiteral("blogger.getUsersBlogs");

Blog discover(const WordPressClient &client, const Login &login)
{
    QList<BlogInfo> blogs;
    try {
        blogs = client.bloggerGetUsersBlogs();
    } catch (const ServiceFault &fault) {
        if (fault.retryAfter() || WebSubmit_cnblogs::Refusal(fault))
            throw;
        throw ServiceFault(LoginRefused, fault.serviceText(), fault.message());
    }
    if (blogs.isEmpty())
        throw ServiceFault(QString(), QString(), QStringLiteral("博客园：账号 %1 下没有博客").arg(login.username));
    // The blog whose address ends in /{blogApp}/, else the first one listed.
    const BlogInfo *chosen = &blogs.first();
    const QString marker = QLatin1Char('/') + login.blogApp.toLower();
    for (const BlogInfo &blog : blogs) {
        QString path = QUrl(blog.url).path().toLower();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (path.endsWith(marker)) {
            chosen = &blog;
            break;
        }
    }
    if (chosen->blogId.isEmpty())
        throw PostError(QStringLiteral("博客园对 blogger.getUsersBlogs 的回应里没有 blogid"));
    const QString url = chosen->url.trimmed();
    return { client.endpoint().url().toString(), chosen->blogId, RoutineSupport::isWebAddress(url) ? url : QString() };
}

// A post's address as a MetaWeblog post struct gives it; empty when it names none.
QString linkIn(const QVariantMap &post)
{
    for (const QString &name : { QStringLiteral("link"), QStringLiteral("permalink"), QStringLiteral("permaLink") }) {
        const QString link = XmlRpc::text(post.value(name)).trimmed();
        if (!link.isEmpty())
            return link;
    }
    return QString();
}

// The post's address from metaWeblog.getPost; empty when the answer names none.
QString linkOf(const WordPressClient &client, const QString &postId)
{
    return linkIn(client.metaWeblogGetPost(postId));
}

QString publish(const WordPressClient &client, const Blog &blog, const QUrl &base, const Login &login,
    const WebUserParam &user, const WebDataParam &data)
{
    const PostContent content { data.DataTile, data.DataContent, RoutineSupport::splitTags(data.DataTags) };
    const QString postId = client.metaWeblogNewPost(blog.blogId, content, true);

    // The post is published from here on: reading its address may fail, the post stands.
    // One more try, then the address the service gives its post pages.
    for (int attempt = 1;; ++attempt) {
        QString failure;
        try {
            const QString link = linkOf(client, postId);
            if (!link.isEmpty())
                return link;
            failure = QStringLiteral("回应里没有 link");
        } catch (const ServiceFault &fault) {
            failure = fault.message();
        } catch (const PostError &error) {
            failure = error.message();
        }
        if (attempt == 2) {
            const QString link = blogAddress(blog, base, login) + QStringLiteral("p/%1.html").arg(postId);
            Log::ReLog::Put(QStringLiteral("博客园文章已发布，但两次读取文章地址都失败（%1），按博客园文章页的格式记为 "
                                           "%2，未经服务确认")
                                .arg(failure, link),
                user.UserName);
            return link;
        }
        Log::ReLog::Put(QStringLiteral("博客园文章已发布，读取文章地址失败，再试一次：%1").arg(failure), user.UserName);
    }
}

// blogger.getUsersBlogs, the login Post makes when it has no blog cached: the token is
// taken and the blog is listed. A refusal is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const Login login = parseLogin(user.UserName);
    if (!validLogin(login))
        return AccountHealth::of(
            AccountHealth::Kind::Error, QStringLiteral("博客园：登录名应为 blogApp 或 登录名/blogApp"));
    const WordPressClient client(
        XmlRpcEndpoint(WebSubmit_cnblogs::DisplayName, endpointOf(configuredBase(), login), { user.UserPass }),
        login.username, user.UserPass);
    Blog fresh;
    try {
        fresh = discover(client, login);
    } catch (const ServiceFault &fault) {
        if (fault.code().isEmpty()) // discovery's own finding: no blog
            return AccountHealth::of(AccountHealth::Kind::NoPermission, fault.message());
        throw;
    }
    const Blog cached = cachedBlog(user);
    if (!(cached == fresh) || cached.url != fresh.url)
        saveBlog(user, fresh);
    return AccountHealth::ok();
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const Login login = parseLogin(user.UserName);
    if (!validLogin(login))
        return PostOutcome::failed(QStringLiteral("博客园：登录名应为 blogApp 或 登录名/blogApp（blogApp 即博客地址 "
                                                  "www.cnblogs.com/ 后面的那一段）"));
    const QUrl base = configuredBase();
    const QUrl endpoint = endpointOf(base, login);
    const WordPressClient client(
        XmlRpcEndpoint(WebSubmit_cnblogs::DisplayName, endpoint, { user.UserPass }), login.username, user.UserPass);

    const Blog cached = cachedBlog(user);

    if (cached.endpoint == endpoint.toString() && !cached.blogId.isEmpty()) {
        std::exception_ptr failure;
        try {
            return PostOutcome::ok(publish(client, cached, base, login, user, data));
        } catch (const ServiceFault &fault) {
            if (fault.retryAfter())
                throw; // asked to wait: nothing to look up again
            failure = std::current_exception();
        }
        // A blog id kept from an earlier post may no longer hold: ask once, and post again
        // only if the answer differs.
        RoutineSupport::saveObject(WebSubmit_cnblogs::Key, user.UserName, QJsonObject());
        const Blog fresh = discover(client, login);
        saveBlog(user, fresh);
        if (fresh == cached)
            std::rethrow_exception(failure);
        Log::ReLog::Put(QStringLiteral("博客园的博客编号已变化，已重新获取后再发布一次"), user.UserName);
        return PostOutcome::ok(publish(client, fresh, base, login, user, data));
    }

    const Blog fresh = discover(client, login);
    saveBlog(user, fresh);
    return PostOutcome::ok(publish(client, fresh, base, login, user, data));
}

// 博客园 dates its posts in its own local time without a zone, so the date is not compared:
// a post is matched on its title, text and address alone.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const Login login = parseLogin(user.UserName);
    const QUrl endpoint = endpointOf(configuredBase(), login);
    const WordPressClient client(
        XmlRpcEndpoint(WebSubmit_cnblogs::DisplayName, endpoint, { user.UserPass }), login.username, user.UserPass);
    const Blog cached = cachedBlog(user);
    const QString blogId = cached.endpoint == endpoint.toString() && !cached.blogId.isEmpty()
        ? cached.blogId
        : discover(client, login).blogId;
    for (const QVariantMap &post : client.metaWeblogGetRecentPosts(blogId, RoutineSupport::FindDepth)) {
        const QString link = linkIn(post);
        if (FindSupport::matches(query, XmlRpc::text(post.value(QStringLiteral("title"))), FindSupport::Form::Html,
                XmlRpc::text(post.value(QStringLiteral("description"))), link, QDateTime()))
            return link;
    }
    return std::nullopt;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_cnblogs::Refusal(const ServiceFault &fault)
{
    if (fault.serviceText().contains(QLatin1String("not working for your blog"), Qt::CaseInsensitive))
        return AccountHealth::Kind::Blocked;
    if (fault.code() == LoginRefused)
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_cnblogs::WebSubmit_cnblogs()
    : RoutineService(Key, { QStringLiteral("cnblogs.com") })
{ }

PostOutcome WebSubmit_cnblogs::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_cnblogs::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_cnblogs::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_cnblogs::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
