#include "sdk/WebSubmit/routines/WebSubmit_microblog.h"

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/MicropubClient.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_microblog::Key = QStringLiteral("microblog");
const QString WebSubmit_microblog::DisplayName = QStringLiteral("Micro.blog");

QString WebSubmit_microblog::destination(const QString &loginName)
{
    const QString name = loginName.trimmed();
    if (!name.contains(QLatin1Char('.')))
        return QString();
    const QUrl url(name.contains(QLatin1String("://")) ? name : QStringLiteral("https://") + name);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // Micro.blog lists a blog's uid as its root address with the trailing slash.
    return QStringLiteral("https://%1/").arg(url.host());
}

namespace {

// GET ?q=config: the blogs the token may post to (a refusal is read by Refusal()). An
// account without a hosted blog, or a login name that is none of its blogs, has nowhere to
// post.
AccountHealth check(const WebUserParam &user)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        return AccountHealth::of(
            AccountHealth::Kind::BadCredentials, QStringLiteral("Micro.blog：密码一栏应填写应用令牌（App token）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_microblog::Key, QUrl(QStringLiteral("https://micro.blog")));
    const MicropubClient client(WebSubmit_microblog::DisplayName,
        ServiceHttp::endpoint(base, QStringLiteral("/micropub")), token, { user.UserPass });
    const QStringList blogs = client.destinations();
    if (blogs.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::NoPermission, QStringLiteral("Micro.blog：该账号没有可以发布的博客（需要托管博客）"));
    const QString destination = WebSubmit_microblog::destination(user.UserName);
    if (!destination.isEmpty() && !blogs.contains(destination))
        return AccountHealth::of(AccountHealth::Kind::NoPermission,
            QStringLiteral("Micro.blog：博客 %1 不是该账号的博客（账号的博客：%2）")
                .arg(destination, blogs.join(QStringLiteral("、"))));
    return AccountHealth::ok();
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        return PostOutcome::failed(QStringLiteral("Micro.blog：密码一栏应填写应用令牌（App token）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_microblog::Key, QUrl(QStringLiteral("https://micro.blog")));
    const MicropubClient client(WebSubmit_microblog::DisplayName,
        ServiceHttp::endpoint(base, QStringLiteral("/micropub")), token, { user.UserPass });
    MicropubEntry entry;
    entry.name = data.DataTile.simplified();
    entry.content = HtmlToMarkdown::convert(data.DataContent);
    entry.categories = RoutineSupport::splitTags(data.DataTags);
    entry.destination = WebSubmit_microblog::destination(user.UserName);
    return PostOutcome::ok(client.create(entry));
}

// q=source lists the posts of one blog newest first, `name` and `content` as they were
// sent (the content as the Markdown post() made), with the publishing date. The title is
// matched as post() sent it (whitespace collapsed): Micro.blog keeps `name` as the post's
// title, and a post sent without one lists an empty name, as an empty title asks for.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        throw PostError(QStringLiteral("Micro.blog：密码一栏应填写应用令牌（App token）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_microblog::Key, QUrl(QStringLiteral("https://micro.blog")));
    const MicropubClient client(WebSubmit_microblog::DisplayName,
        ServiceHttp::endpoint(base, QStringLiteral("/micropub")), token, { user.UserPass });
    const QString destination = WebSubmit_microblog::destination(user.UserName);
    FindQuery sent = query;
    sent.title = query.title.simplified(); // as post() sent it
    const QDateTime earliest
        = query.since.isValid() ? query.since.addSecs(-FindSupport::ClockSlackSeconds) : QDateTime();
    for (int page = 1;; ++page) {
        const QList<MicropubPost> posts = client.recentPosts(
            destination, WebSubmit_microblog::SourcePageSize, (page - 1) * WebSubmit_microblog::SourcePageSize);
        bool reachedEarlier = false;
        for (const MicropubPost &post : posts) {
            if (earliest.isValid() && post.published.isValid() && post.published < earliest)
                reachedEarlier = true;
            const QString url = RoutineSupport::isWebAddress(post.url) ? post.url : QString();
            if (FindSupport::matches(sent, post.name, FindSupport::Form::Markdown, post.content, url, post.published))
                return url;
        }
        if (reachedEarlier || posts.size() < WebSubmit_microblog::SourcePageSize)
            return std::nullopt;
        if (page == WebSubmit_microblog::MaxSourcePages)
            throw PostError(
                QStringLiteral("Micro.blog 的文章列表翻了 %1 页仍都晚于该文章开始发送的时间，无法确定它是否已发布")
                    .arg(WebSubmit_microblog::MaxSourcePages));
    }
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_microblog::Refusal(const ServiceFault &fault)
{
    if (fault.serviceText().contains(QLatin1String("insufficient_scope")))
        return AccountHealth::Kind::NoPermission;
    if (fault.code() == QLatin1String("HTTP 401") || fault.code() == QLatin1String("HTTP 403"))
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_microblog::WebSubmit_microblog()
    : RoutineService(Key, { QStringLiteral("micro.blog") })
{ }

PostOutcome WebSubmit_microblog::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_microblog::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_microblog::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_microblog::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

QStringList WebSubmit_microblog::accountHosts(const WebUserParam &account) const
{
    return hostsNamedIn(account.UserName);
}

} // namespace Harbek::WebSubmit
