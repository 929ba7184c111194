#include "sdk/WebSubmit/routines/WebSubmit_qiita.h"

#include "sdk/Log/ReLog.h"
#include "sdk/WebSubmit/convert/HtmlToMarkdown.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "sdk/WebSubmit/routines/ServiceTags.h"

#include <QJsonArray>

namespace Harbek::WebSubmit {

const QString WebSubmit_qiita::Key = QStringLiteral("qiita");
const QString WebSubmit_qiita::DisplayName = QStringLiteral("Qiita");

namespace {

// {"message": "Not found", "type": "not_found"}
QString errorText(const QJsonObject &body)
{
    const QString message = body.value(QLatin1String("message")).toString();
    const QString type = body.value(QLatin1String("type")).toString();
    if (type.isEmpty())
        return message;
    return message.isEmpty() ? type : QStringLiteral("%1 (%2)").arg(message, type);
}

// GET /api/v2/authenticated_user: the token's own user. Qiita does not say which scopes a
// token holds, so a token without write_qiita is found out only by posting; one without
// read_qiita is refused here with 403.
AccountHealth check(const WebUserParam &user)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("Qiita：密码一栏应填写个人访问令牌（权限 write_qiita）"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_qiita::Key, QUrl(QStringLiteral("https://qiita.com")));
    const JsonApi api(ServiceHttp(WebSubmit_qiita::DisplayName, { token, user.UserPass }), errorText);
    HttpRequest request;
    request.url = ServiceHttp::endpoint(base, QStringLiteral("/api/v2/authenticated_user"));
    request.headers = { JsonApi::bearer(token) };
    try {
        const JsonApi::Reply reply = api.send(QStringLiteral("检查账号"), request);
        if (reply.body.value(QLatin1String("suspended")).toBool())
            return AccountHealth::of(
                AccountHealth::Kind::Blocked, QStringLiteral("Qiita：该账号已被停用（suspended）"));
        return AccountHealth::ok(reply.body.value(QLatin1String("id")).toString());
    } catch (const ServiceFault &fault) {
        if (fault.code() == QLatin1String("HTTP 403"))
            return AccountHealth::of(AccountHealth::Kind::Error,
                fault.message() + QStringLiteral("（令牌没有 read_qiita 权限，无法不发文章就检查）"));
        throw;
    }
}

// An article as Qiita takes it: its tags made Qiita's, its body as Markdown, and why Qiita
// would refuse it (empty when it would not).
struct Prepared
{
    ServiceTags tags;
    QString markdown;
    QString refusal;
};

Prepared prepare(const WebDataParam &data)
{
    Prepared prepared;
    // Qiita's API documents a tag only as a `name` (and its `versions`) and says nothing of
    // the characters a name may hold; its editor splits tags at spaces, so a name cannot
    // carry one. Where the documentation is silent, the same rule as DEV's applies
    // (ServiceTags), with the case kept; the count of five is the developers' report.
    prepared.tags
        = ServiceTags::apply(RoutineSupport::splitTags(data.DataTags), { WebSubmit_qiita::MaxTags, 0, false, false });
    // POST /api/v2/items requires the title, the body and at least one tag.
    if (data.DataTile.trimmed().isEmpty()) {
        prepared.refusal = QStringLiteral("Qiita：文章标题为空，Qiita 要求每篇文章都有标题");
        return prepared;
    }
    if (prepared.tags.tags.isEmpty()) {
        prepared.refusal = QStringLiteral("Qiita：每篇文章至少要有一个标签，请先给文章加上标签");
        return prepared;
    }
    prepared.markdown = HtmlToMarkdown::convert(data.DataContent);
    if (prepared.markdown.trimmed().isEmpty())
        prepared.refusal = QStringLiteral("Qiita：正文转换后为空，Qiita 要求每篇文章都有正文");
    return prepared;
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        return PostOutcome::failed(QStringLiteral("Qiita：密码一栏应填写个人访问令牌（权限 write_qiita）"));
    const Prepared prepared = prepare(data);
    if (const QString changes = prepared.tags.changes(WebSubmit_qiita::DisplayName); !changes.isEmpty())
        Log::ReLog::Put(changes, user.UserName);
    if (!prepared.refusal.isEmpty())
        return PostOutcome::failed(prepared.refusal);
    QJsonArray tagList;
    for (const QString &tag : prepared.tags.tags)
        tagList.append(QJsonObject { { QStringLiteral("name"), tag }, { QStringLiteral("versions"), QJsonArray() } });
    const QJsonObject item { { QStringLiteral("title"), data.DataTile }, { QStringLiteral("body"), prepared.markdown },
        { QStringLiteral("tags"), tagList }, { QStringLiteral("private"), false } };

    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_qiita::Key, QUrl(QStringLiteral("https://qiita.com")));
    const JsonApi api(ServiceHttp(WebSubmit_qiita::DisplayName, { token, user.UserPass }), errorText);
    const QString action = QStringLiteral("发布文章");
    HttpRequest request = JsonApi::postJson(
        ServiceHttp::endpoint(base, QStringLiteral("/api/v2/items")), item, { JsonApi::bearer(token) });
    request.creates = true;
    const JsonApi::Reply reply = api.send(action, request);
    const QString url = reply.body.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    if (reply.body.value(QLatin1String("id")).toString().isEmpty())
        api.http().malformed(action, reply.response, QStringLiteral("回应里既没有文章的 id 也没有 url"));
    return RoutineSupport::publishedWithoutAddress(WebSubmit_qiita::DisplayName, user.UserName, QStringLiteral("url"));
}

// The account's items, newest first (GET /api/v2/authenticated_user/items, paged; the token
// needs read_qiita). Qiita keeps the Markdown we sent as `body` (and its own rendering as
// `rendered_body`, with anchors and code frames of its own): the Markdown is what is read.
// Private items are not ours: post() publishes.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString token = user.UserPass.trimmed();
    if (!ServiceHttp::isHeaderToken(token))
        throw PostError(QStringLiteral("Qiita：密码一栏不是可用的访问令牌，无法查询已发文章"));
    const QUrl base = SiteConfig::load().baseUrl(WebSubmit_qiita::Key, QUrl(QStringLiteral("https://qiita.com")));
    const JsonApi api(ServiceHttp(WebSubmit_qiita::DisplayName, { token, user.UserPass }), errorText);
    return FindPages::search(WebSubmit_qiita::DisplayName, query, FindSupport::Form::Markdown, true, [&](int page) {
        QUrl url = ServiceHttp::endpoint(base, QStringLiteral("/api/v2/authenticated_user/items"));
        url.setQuery(QStringLiteral("page=%1&per_page=%2").arg(page).arg(WebSubmit_qiita::FindPageSize));
        JsonApi::Reply reply;
        try {
            reply = api.send(
                QStringLiteral("查询已发文章"), JsonApi::get(url, { JsonApi::bearer(token) }), JsonApi::Body::Array);
        } catch (const ServiceFault &fault) {
            if (fault.code() != QLatin1String("HTTP 403"))
                throw;
            throw PostError(fault.message() + QStringLiteral("（查询已发文章需要令牌带有 read_qiita 权限）"));
        }
        ListedPage listed;
        for (const QJsonValue &value : reply.list) {
            const QJsonObject item = value.toObject();
            if (item.value(QLatin1String("private")).toBool(false))
                continue;
            listed.posts.append({ item.value(QLatin1String("title")).toString(),
                item.value(QLatin1String("body")).toString(), item.value(QLatin1String("url")).toString().trimmed(),
                FindPages::isoTime(item.value(QLatin1String("created_at")).toString()) });
        }
        // Link: <…?page=2…>; rel="next" names the next page; without the header a full page
        // may still have one after it.
        const QByteArray link = reply.response.header(QByteArrayLiteral("Link"));
        listed.more
            = link.isEmpty() ? reply.list.size() >= WebSubmit_qiita::FindPageSize : link.contains("rel=\"next\"");
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_qiita::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    return std::nullopt;
}

QString WebSubmit_qiita::ArticleRefusal(const WebDataParam &data)
{
    return prepare(data).refusal;
}

WebSubmit_qiita::WebSubmit_qiita()
    : RoutineService(Key, { QStringLiteral("qiita.com") })
{ }

PostOutcome WebSubmit_qiita::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_qiita::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_qiita::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_qiita::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
