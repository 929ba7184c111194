#include "sdk/WebSubmit/routines/WebSubmit_writeas.h"

#include "sdk/Helper/Cancellation.h"
#include "sdk/Helper/Clock.h"
#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/WriteFreelyClient.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/ServiceTags.h"

#include <algorithm>

namespace Harbek::WebSubmit {

const QString WebSubmit_writeas::Key = QStringLiteral("writeas");
const QString WebSubmit_writeas::DisplayName = QStringLiteral("Write.as");

namespace {

struct Login
{
    QString alias;
    QString collection; // empty: no blog
};

Login parseLogin(const QString &name)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return { name.trimmed(), name.trimmed() };
    const QString collection = name.mid(slash + 1).trimmed();
    return { name.left(slash).trimmed(), collection == QLatin1String("-") ? QString() : collection };
}

QString bodyOf(const WebUserParam &user, const WebDataParam &data)
{
    QString body = HtmlToMarkdown::convert(data.DataContent);
    const ServiceTags tags = WebSubmit_writeas::hashtags(RoutineSupport::splitTags(data.DataTags));
    if (const QString changes = tags.changes(WebSubmit_writeas::DisplayName); !changes.isEmpty())
        Log::ReLog::Put(changes, user.UserName);
    if (!tags.tags.isEmpty()) {
        if (!body.isEmpty())
            body += QStringLiteral("\n\n");
        body += QLatin1Char('#') + tags.tags.join(QStringLiteral(" #"));
    }
    return body;
}

PostOutcome published(const QString &url, const WebUserParam &user)
{
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_writeas::DisplayName, user.UserName, QStringLiteral("url"));
}

// Runs `call` with the account's access token: the one the login cache keeps, and when the
// service refuses it, once more after a new login.
template<typename Call> auto withToken(const WebUserParam &user, const Login &login, const QUrl &root, const Call &call)
{
    const QJsonObject cached = RoutineSupport::cachedObject(WebSubmit_writeas::Key, user.UserName);
    const QString cachedToken = cached.value(QLatin1String("token")).toString();
    if (cached.value(QLatin1String("root")).toString() == root.toString() && ServiceHttp::isHeaderToken(cachedToken)) {
        const WriteFreelyClient client(WebSubmit_writeas::DisplayName, root, { user.UserPass, cachedToken });
        try {
            return call(client, cachedToken);
        } catch (const ServiceFault &fault) {
            if (!WriteFreelyClient::tokenRefused(fault))
                throw;
        }
        RoutineSupport::saveObject(WebSubmit_writeas::Key, user.UserName, QJsonObject());
        Log::ReLog::Put(QStringLiteral("Write.as 的登录令牌已失效，重新登录一次"), user.UserName);
    }

    const WriteFreelyClient loginClient(WebSubmit_writeas::DisplayName, root, { user.UserPass });
    const QString token = loginClient.logIn(login.alias, user.UserPass);
    RoutineSupport::saveObject(WebSubmit_writeas::Key, user.UserName,
        { { QStringLiteral("root"), root.toString() }, { QStringLiteral("token"), token } });
    const WriteFreelyClient client(WebSubmit_writeas::DisplayName, root, { user.UserPass, token });
    return call(client, token);
}

// The cached token, or a fresh login as Post makes it, then GET /api/me/collections: the
// blog the login name names must be one of the account's own. A refusal is read by
// Refusal().
AccountHealth check(const WebUserParam &user)
{
    const Login login = parseLogin(user.UserName);
    if (login.alias.isEmpty())
        return AccountHealth::of(AccountHealth::Kind::BadCredentials, QStringLiteral("Write.as：登录名为空"));
    const QUrl root = SiteConfig::load().baseUrl(WebSubmit_writeas::Key, QUrl(QStringLiteral("https://write.as")));
    return withToken(user, login, root, [&](const WriteFreelyClient &client, const QString &token) {
        const QStringList collections = client.collections(token);
        if (!login.collection.isEmpty() && !collections.contains(login.collection))
            return AccountHealth::of(AccountHealth::Kind::NoPermission,
                QStringLiteral("Write.as：博客 %1 不属于账号 %2").arg(login.collection, login.alias));
        return AccountHealth::ok();
    });
}

bool validLogin(const WebUserParam &user, const Login &login)
{
    return !login.alias.isEmpty()
        && !(user.UserName.contains(QLatin1Char('/')) && user.UserName.endsWith(QLatin1Char('/')));
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const Login login = parseLogin(user.UserName);
    if (!validLogin(user, login))
        return PostOutcome::failed(
            QStringLiteral("Write.as：登录名应为 用户名、用户名/博客别名 或 用户名/-（不发到任何博客）"));
    const QUrl root = SiteConfig::load().baseUrl(WebSubmit_writeas::Key, QUrl(QStringLiteral("https://write.as")));
    const QString body = bodyOf(user, data);
    return withToken(user, login, root, [&](const WriteFreelyClient &client, const QString &token) {
        return published(client.publish(token, login.collection, data.DataTile, body), user);
    });
}

// WriteFreely answers GET /api/me/posts from a cache a few seconds old (4 s), so a post made
// moments ago can be missing from the list: it is read only once the sending mark is that far
// behind (at most this long a wait, on Helper::Clock; a stop ends it).
constexpr qint64 ListCacheMsecs = 5000;

void waitOutListCache(const FindQuery &query)
{
    if (!query.since.isValid())
        return;
    const qint64 left
        = std::min(ListCacheMsecs, ListCacheMsecs - query.since.msecsTo(Helper::Clock::currentDateTimeUtc()));
    if (left <= 0)
        return;
    if (!Helper::Clock::sleep(std::chrono::milliseconds(left)))
        throw Helper::Cancelled();
}

// The account's posts (GET /api/me/posts, all at once), those of the blog the login names (or
// outside any blog, for user/-). The body is the Markdown we sent with the hashtags after it:
// read as Markdown; the hashtags come last, past the start.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const Login login = parseLogin(user.UserName);
    if (!validLogin(user, login))
        throw PostError(QStringLiteral("Write.as：登录名不是 用户名、用户名/博客别名 或 用户名/-，无法查询已发文章"));
    const QUrl root = SiteConfig::load().baseUrl(WebSubmit_writeas::Key, QUrl(QStringLiteral("https://write.as")));
    waitOutListCache(query);
    const QJsonArray posts = withToken(
        user, login, root, [](const WriteFreelyClient &client, const QString &token) { return client.myPosts(token); });
    const WriteFreelyClient reader(WebSubmit_writeas::DisplayName, root, { user.UserPass });
    return FindPages::search(WebSubmit_writeas::DisplayName, query, FindSupport::Form::Markdown, false, [&](int) {
        ListedPage listed;
        for (const QJsonValue &value : posts) {
            const QJsonObject post = value.toObject();
            const QString alias
                = post.value(QLatin1String("collection")).toObject().value(QLatin1String("alias")).toString();
            if (alias != login.collection)
                continue;
            listed.posts.append({ post.value(QLatin1String("title")).toString(),
                post.value(QLatin1String("body")).toString(), reader.postUrl(post, login.collection.isEmpty()),
                FindPages::isoTime(post.value(QLatin1String("created")).toString()) });
        }
        return listed;
    });
}

} // namespace

ServiceTags WebSubmit_writeas::hashtags(const QStringList &tags)
{
    // The service reads a hashtag as the letters, digits and `_` after the #, so "#C++"
    // would file the post under "C": the common names go through ServiceTags' table.
    return ServiceTags::apply(tags, { 0, 0, false, true });
}

std::optional<AccountHealth::Kind> WebSubmit_writeas::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code() == QLatin1String("HTTP 403"))
        return fault.serviceText() == QLatin1String("Account is silenced.") ? AccountHealth::Kind::Blocked
                                                                            : AccountHealth::Kind::NoPermission;
    return std::nullopt;
}

WebSubmit_writeas::WebSubmit_writeas()
    : RoutineService(Key, { QStringLiteral("write.as") })
{ }

PostOutcome WebSubmit_writeas::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_writeas::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_writeas::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_writeas::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
