#include "sdk/WebSubmit/routines/WebSubmit_devto.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/ServiceTags.h"

namespace Harbek::WebSubmit {

const QString WebSubmit_devto::Key = QStringLiteral("devto");
const QString WebSubmit_devto::DisplayName = QStringLiteral("DEV Community");

namespace {

// {"error": "unauthorized", "status": 401}; validation failures sometimes as {"errors": …}.
QString errorText(const QJsonObject &body)
{
    // A string under `error` wins over `errors`; the 401 body above gives "unauthorized".
    const QJsonValue error = body.value(QLatin1String("error"));
    if (error.isString())
        return error.toString();
    const QJsonValue errors = body.value(QLatin1String("errors"));
    if (errors.isString())
        return errors.toString();
    // Reached when neither member is a string, for example when `errors` is an object keyed by
    // field; the caller then gets an empty text.
    return QString();
}

// GET /api/users/me: the key's own user. Forem keys carry no scopes, so a key it takes
// may publish.
AccountHealth check(const WebUserParam &user)
{
    const QString key = user.UserPass.trimmed();
    // The key travels as a header value, so it is tested before a request is built; a bad one ends
    // here as BadCredentials without any network traffic.
    if (!ServiceHttp::isHeaderToken(key))
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("DEV Community：密码一栏应填写 API key（设置 → Extensions 中生成）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_devto::Key, QUrl(QStringLiteral("https://dev.to")));
    const JsonApi api(ServiceHttp(WebSubmit_devto::DisplayName, { key, user.UserPass }), errorText);
    HttpRequest request;
    request.url = ServiceHttp::endpoint(base, QStringLiteral("/api/users/me"));
    request.headers = { { QByteArrayLiteral("api-key"), key.toUtf8() },
        { QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.forem.api-v1+json") } };
    // A ServiceFault thrown by send is not caught here; it passes through to runCheck.
    const JsonApi::Reply reply = api.send(QStringLiteral("检查账号"), request);
    // A reply without a string `username` still counts as a healthy account, with an empty name.
    return AccountHealth::ok(reply.body.value(QLatin1String("username")).toString());
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        return PostOutcome::failed(QStringLiteral("DEV Community：密码一栏应填写 API key（设置 → Extensions 中生成）"));

    // Forem checks each tag against [[:alnum:]] and 30 characters, lowercases it, and takes
    // at most four; one tag it refuses fails the whole article (422).
    const ServiceTags tags = ServiceTags::apply(RoutineSupport::splitTags(data.DataTags),
        { WebSubmit_devto::MaxTags, WebSubmit_devto::MaxTagLength, true, false });
    if (const QString changes = tags.changes(WebSubmit_devto::DisplayName); !changes.isEmpty())
        Log::ReLog::Put(changes, user.UserName);
    QJsonObject article { { QStringLiteral("title"), data.DataTile },
        { QStringLiteral("body_markdown"), HtmlToMarkdown::convert(data.DataContent) },
        { QStringLiteral("published"), true } };
    if (!tags.tags.isEmpty())
        article.insert(QStringLiteral("tags"), tags.tags.join(QStringLiteral(", ")));

    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_devto::Key, QUrl(QStringLiteral("https://dev.to")));
    const JsonApi api(ServiceHttp(WebSubmit_devto::DisplayName, { key, user.UserPass }), errorText);
    const QString action = QStringLiteral("发布文章");
    HttpRequest request = JsonApi::postJson(ServiceHttp::endpoint(base, QStringLiteral("/api/articles")),
        { { QStringLiteral("article"), article } },
        { { QByteArrayLiteral("api-key"), key.toUtf8() },
            { QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.forem.api-v1+json") } });
    request.creates = true;
    const JsonApi::Reply reply = api.send(action, request);
    const QString url = reply.body.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    if (reply.body.value(QLatin1String("id")).isUndefined())
        api.http().malformed(action, reply.response, QStringLiteral("回应里既没有文章的 id 也没有 url"));
    return RoutineSupport::publishedWithoutAddress(WebSubmit_devto::DisplayName, user.UserName, QStringLiteral("url"));
}

// The account's published articles, newest publication first (GET /api/articles/me/published,
// paged). DEV keeps the body as the Markdown we sent (body_markdown): it is read as Markdown,
// as the start the ledger keeps was read from the Markdown Post sent.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString key = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(key))
        throw PostError(QStringLiteral("DEV Community：密码一栏不是可用的 API key，无法查询已发文章"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_devto::Key, QUrl(QStringLiteral("https://dev.to")));
    const JsonApi api(ServiceHttp(WebSubmit_devto::DisplayName, { key, user.UserPass }), errorText);
    return FindPages::search(WebSubmit_devto::DisplayName, query, FindSupport::Form::Markdown, true, [&](int page) {
        QUrl url = ServiceHttp::endpoint(base, QStringLiteral("/api/articles/me/published"));
        url.setQuery(QStringLiteral("page=%1&per_page=%2").arg(page).arg(WebSubmit_devto::FindPageSize));
        const JsonApi::Reply reply = api.send(QStringLiteral("查询已发文章"),
            JsonApi::get(url,
                { { QByteArrayLiteral("api-key"), key.toUtf8() },
                    { QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.forem.api-v1+json") } }),
            JsonApi::Body::Array);
        ListedPage listed;
        for (const QJsonValue &value : reply.list) {
            const QJsonObject article = value.toObject();
            listed.posts.append({ article.value(QLatin1String("title")).toString(),
                article.value(QLatin1String("body_markdown")).toString(),
                article.value(QLatin1String("url")).toString().trimmed(),
                FindPages::isoTime(article.value(QLatin1String("published_at")).toString()) });
        }
        listed.more = reply.list.size() >= WebSubmit_devto::FindPageSize;
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_devto::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

WebSubmit_devto::WebSubmit_devto()
    : RoutineService(Key, { QStringLiteral("dev.to") })
{ }

PostOutcome WebSubmit_devto::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_devto::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_devto::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_devto::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
