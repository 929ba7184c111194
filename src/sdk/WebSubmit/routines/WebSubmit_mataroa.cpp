#include "sdk/WebSubmit/routines/WebSubmit_mataroa.h"

#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QDateTime>
#include <QJsonArray>

namespace Harbek::WebSubmit {

const QString WebSubmit_mataroa::Key = QStringLiteral("mataroa");
const QString WebSubmit_mataroa::DisplayName = QStringLiteral("Mataroa");

namespace {

// {"ok": false, "error": "Not authorized."} or {"ok": false, "message": "Input data invalid."}
QString errorText(const QJsonObject &body)
{
    const QString error = body.value(QLatin1String("error")).toString();
    return error.isEmpty() ? body.value(QLatin1String("message")).toString() : error;
}

// GET /api/posts/: the key's own posts. A key has no scopes: one Mataroa takes may post. A
// refusal is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("Mataroa：密码一栏应填写 API key（见 mataroa.blog/api/docs/）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_mataroa::Key, QUrl(QStringLiteral("https://mataroa.blog")));
    const JsonApi api(ServiceHttp(WebSubmit_mataroa::DisplayName, { key, user.UserPass }), errorText);
    HttpRequest request;
    request.url = ServiceHttp::endpoint(base, QStringLiteral("/api/posts/"));
    request.headers = { JsonApi::bearer(key) };
    const JsonApi::Reply reply = api.send(QStringLiteral("检查账号"), request);
    if (!reply.body.value(QLatin1String("ok")).toBool())
        return AccountHealth::of(AccountHealth::Kind::Error, errorText(reply.body));
    return AccountHealth::ok();
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        return PostOutcome::failed(QStringLiteral("Mataroa：密码一栏应填写 API key（见 mataroa.blog/api/docs/）"));
    // The server's date, not the operator's: east of UTC the local date can still be
    // tomorrow there, and a post dated tomorrow stays unlisted until then.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    const QJsonObject body { { QStringLiteral("title"), data.DataTile },
        { QStringLiteral("body"), HtmlToMarkdown::convert(data.DataContent) },
        { QStringLiteral("published_at"), today } };

    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_mataroa::Key, QUrl(QStringLiteral("https://mataroa.blog")));
    const JsonApi api(ServiceHttp(WebSubmit_mataroa::DisplayName, { key, user.UserPass }), errorText);
    const QString action = QStringLiteral("发布文章");
    HttpRequest request
        = JsonApi::postJson(ServiceHttp::endpoint(base, QStringLiteral("/api/posts/")), body, { JsonApi::bearer(key) });
    request.creates = true;
    const JsonApi::Reply reply = api.send(action, request);
    if (!reply.body.value(QLatin1String("ok")).toBool()) {
        const QString error = errorText(reply.body);
        if (error.isEmpty())
            api.http().malformed(action, reply.response, QStringLiteral("ok 不为 true"));
        api.http().refuse(action, QStringLiteral("HTTP %1").arg(reply.response.status), error);
    }
    // ok: true says the post was stored.
    const QString url = reply.body.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_mataroa::DisplayName, user.UserName, QStringLiteral("url"));
}

// Every post of the account in one list (GET /api/posts/: no paging, no documented order).
// A post carries only the date it is published on (published_at, a day, no time): it may
// have been made at any moment of that day, so it is dated by the day's last second. A
// post without one is a draft, which post() never makes. The body is the Markdown we sent,
// read as Markdown.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        throw PostError(QStringLiteral("Mataroa：密码一栏不是可用的 API key，无法查询已发文章"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_mataroa::Key, QUrl(QStringLiteral("https://mataroa.blog")));
    const JsonApi api(ServiceHttp(WebSubmit_mataroa::DisplayName, { key, user.UserPass }), errorText);
    const QString action = QStringLiteral("查询已发文章");
    return FindPages::search(WebSubmit_mataroa::DisplayName, query, FindSupport::Form::Markdown, false, [&](int) {
        const JsonApi::Reply reply = api.send(
            action, JsonApi::get(ServiceHttp::endpoint(base, QStringLiteral("/api/posts/")), { JsonApi::bearer(key) }));
        if (!reply.body.value(QLatin1String("ok")).toBool() || !reply.body.value(QLatin1String("post_list")).isArray())
            api.http().malformed(action, reply.response, QStringLiteral("没有 ok 为 true 的 post_list"));
        ListedPage listed;
        for (const QJsonValue &value : reply.body.value(QLatin1String("post_list")).toArray()) {
            const QJsonObject post = value.toObject();
            const QDate day = QDate::fromString(post.value(QLatin1String("published_at")).toString(), Qt::ISODate);
            if (!day.isValid())
                continue;
            listed.posts.append({ post.value(QLatin1String("title")).toString(),
                post.value(QLatin1String("body")).toString(), post.value(QLatin1String("url")).toString().trimmed(),
                QDateTime(day, QTime(23, 59, 59), Qt::UTC) });
        }
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_mataroa::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 403") && fault.serviceText() == QLatin1String("Not authorized."))
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_mataroa::WebSubmit_mataroa()
    : RoutineService(Key, { QStringLiteral("mataroa.blog") })
{ }

PostOutcome WebSubmit_mataroa::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_mataroa::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_mataroa::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_mataroa::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
