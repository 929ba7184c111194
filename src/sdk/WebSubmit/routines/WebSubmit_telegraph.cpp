#include "sdk/WebSubmit/routines/WebSubmit_telegraph.h"

#include "sdk/WebSubmit/convert/HtmlToTelegraph.h"
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindSupport.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Harbek::WebSubmit {

const QString WebSubmit_telegraph::Key = QStringLiteral("telegraph");
const QString WebSubmit_telegraph::DisplayName = QStringLiteral("Telegraph");

namespace {

QString errorName(const QJsonObject &body)
{
    return body.value(QLatin1String("error")).toString();
}

// At most `limit` characters, a surrogate pair never split.
QString cut(const QString &text, int limit)
{
    // Sizes are counted in UTF-16 units, so an emoji stored as a surrogate pair counts as two. The
    // limit must be at least 1, because the unit before the cut is examined.
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    // With a limit of 256 and a pair at indexes 255 and 256, the unit at 255 is a high surrogate,
    // so 255 units are kept and the whole pair is dropped.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// getAccountInfo: the account of the token. Telegraph says no inside a 200, {"ok": false,
// "error": NAME}; the name is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const QString token = user.UserPass.trimmed();
    if (token.isEmpty())
        return AccountHealth::of(
            AccountHealth::Kind::BadCredentials, QStringLiteral("Telegraph：密码一栏应填写账号的 access token"));
    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_telegraph::Key, QUrl(QStringLiteral("https://api.telegra.ph")));
    const JsonApi api(ServiceHttp(WebSubmit_telegraph::DisplayName, { token, user.UserPass }), errorName);
    const JsonApi::Reply reply = api.send(QStringLiteral("检查账号"),
        JsonApi::postForm(ServiceHttp::endpoint(base, QStringLiteral("/getAccountInfo")),
            { { QStringLiteral("access_token"), token } }));
    if (reply.body.value(QLatin1String("ok")).toBool())
        return AccountHealth::ok(
            reply.body.value(QLatin1String("result")).toObject().value(QLatin1String("short_name")).toString());
    const QString error = errorName(reply.body);
    if (error.isEmpty())
        api.http().malformed(QStringLiteral("检查账号"), reply.response, QStringLiteral("既没有 ok 也没有 error"));
    api.http().refuse(QStringLiteral("检查账号"), error, error);
}

// An article as createPage takes it: the title cut to Telegraph's length, the body as
// nodes, and why Telegraph would refuse it (empty when it would not).
struct Prepared
{
    QString title;
    QJsonArray nodes;
    QString refusal;
};

Prepared prepare(const WebDataParam &data)
{
    Prepared prepared;
    prepared.title = cut(data.DataTile.simplified(), WebSubmit_telegraph::MaxTitle);
    if (prepared.title.isEmpty()) {
        prepared.refusal = QStringLiteral("Telegraph：文章标题为空，Telegraph 要求 1–256 个字符的标题");
        return prepared;
    }
    prepared.nodes = HtmlToTelegraph::convert(data.DataContent);
    if (prepared.nodes.isEmpty()) {
        prepared.refusal = QStringLiteral("Telegraph：正文转换后为空，没有可以发布的内容");
        return prepared;
    }
    const qsizetype size = QJsonDocument(prepared.nodes).toJson(QJsonDocument::Compact).size();
    if (size > HtmlToTelegraph::MaxContentBytes)
        prepared.refusal = QStringLiteral("Telegraph：正文转换后为 %1 KB，超过 Telegraph 每篇 %2 KB 的上限，未发送")
                               .arg((size + 1023) / 1024)
                               .arg(HtmlToTelegraph::MaxContentBytes / 1024);
    return prepared;
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const QString token = user.UserPass.trimmed();
    if (token.isEmpty())
        return PostOutcome::failed(QStringLiteral("Telegraph：密码一栏应填写账号的 access token"));
    const Prepared prepared = prepare(data);
    if (!prepared.refusal.isEmpty())
        return PostOutcome::failed(prepared.refusal);
    const QString &title = prepared.title;
    const QJsonArray &nodes = prepared.nodes;

    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_telegraph::Key, QUrl(QStringLiteral("https://api.telegra.ph")));
    const JsonApi api(ServiceHttp(WebSubmit_telegraph::DisplayName, { token, user.UserPass }), errorName);
    const QString action = QStringLiteral("发布文章");
    // JSON rather than a form: the nodes go as the array they are, not as text in a field.
    const QJsonObject call { { QStringLiteral("access_token"), token }, { QStringLiteral("title"), title },
        { QStringLiteral("author_name"), cut(user.UserName.simplified(), WebSubmit_telegraph::MaxAuthorName) },
        { QStringLiteral("content"), nodes }, { QStringLiteral("return_content"), false } };
    HttpRequest request = JsonApi::postJson(ServiceHttp::endpoint(base, QStringLiteral("/createPage")), call);
    request.creates = true;
    const JsonApi::Reply reply = api.send(action, request);

    // Telegraph says no inside a 200: {"ok": false, "error": "..."}.
    if (!reply.body.value(QLatin1String("ok")).toBool()) {
        const QString error = errorName(reply.body);
        if (error.isEmpty())
            api.http().malformed(action, reply.response, QStringLiteral("既没有 ok 也没有 error"));
        api.http().refuse(action, error, error);
    }
    const QJsonValue result = reply.body.value(QLatin1String("result"));
    const QString url = result.toObject().value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    if (!result.isObject())
        api.http().malformed(action, reply.response, QStringLiteral("ok 为 true，但没有 result"));
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_telegraph::DisplayName, user.UserName, QStringLiteral("result.url"));
}

// getPageList gives each page's title, address and a description made from the start of its
// text (plain text: a `<` in it is a character), newest first, but no date: a page is matched
// on its title and text alone.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const QString token = user.UserPass.trimmed();
    const QUrl base
        = SiteConfig::load().baseUrl(WebSubmit_telegraph::Key, QUrl(QStringLiteral("https://api.telegra.ph")));
    const JsonApi api(ServiceHttp(WebSubmit_telegraph::DisplayName, { token, user.UserPass }), errorName);
    const QString action = QStringLiteral("查询已发文章");
    const JsonApi::Reply reply = api.send(action,
        JsonApi::postForm(ServiceHttp::endpoint(base, QStringLiteral("/getPageList")),
            { { QStringLiteral("access_token"), token },
                { QStringLiteral("limit"), QString::number(RoutineSupport::FindDepth) } }));
    if (!reply.body.value(QLatin1String("ok")).toBool())
        api.http().refuse(action, errorName(reply.body), errorName(reply.body));
    // The title as post() sent it.
    FindQuery sent = query;
    sent.title = cut(query.title.simplified(), WebSubmit_telegraph::MaxTitle);
    sent.since = QDateTime();
    const QJsonArray pages
        = reply.body.value(QLatin1String("result")).toObject().value(QLatin1String("pages")).toArray();
    for (const QJsonValue &value : pages) {
        const QJsonObject page = value.toObject();
        const QString url = page.value(QLatin1String("url")).toString().trimmed();
        if (FindSupport::matches(sent, page.value(QLatin1String("title")).toString(), FindSupport::Form::Text,
                page.value(QLatin1String("description")).toString(), url, QDateTime()))
            return url;
    }
    return std::nullopt;
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_telegraph::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("ACCESS_TOKEN_INVALID"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code().startsWith(QLatin1String("FLOOD_WAIT")))
        return AccountHealth::Kind::RateLimited;
    return std::nullopt;
}

QString WebSubmit_telegraph::ArticleRefusal(const WebDataParam &data)
{
    return prepare(data).refusal;
}

WebSubmit_telegraph::WebSubmit_telegraph()
    : RoutineService(Key, { QStringLiteral("telegra.ph") })
{ }

PostOutcome WebSubmit_telegraph::publish(const WebUserParam &account, const WebDataParam &article) const
{
    return WebSubmit::post(account, article);
}

std::optional<QString> WebSubmit_telegraph::lookFor(const WebUserParam &account, const FindQuery &query) const
{
    return WebSubmit::find(account, query);
}

AccountHealth WebSubmit_telegraph::inspect(const WebUserParam &account) const
{
    return WebSubmit::check(account);
}

std::optional<AccountHealth::Kind> WebSubmit_telegraph::refusal(const ServiceFault &fault) const
{
    return Refusal(fault);
}

} // namespace Harbek::WebSubmit
