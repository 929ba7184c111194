#include "sdk/WebSubmit/routines/WebSubmit_ghost.h"

#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/JsonApi.h"
#include "sdk/WebSubmit/routines/FindPages.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <optional>

namespace Harbek::WebSubmit {

const QString WebSubmit_ghost::Key = QStringLiteral("ghost");
const QString WebSubmit_ghost::DisplayName = QStringLiteral("Ghost");

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// {"errors": [{"message": "…", "context": "…", "type": "UnauthorizedError"}]}
QString errorText(const QJsonObject &body)
{
    const QJsonObject first = body.value(QLatin1String("errors")).toArray().at(0).toObject();
    const QString message = first.value(QLatin1String("message")).toString();
    const QString context = first.value(QLatin1String("context")).toString();
    if (context.isEmpty() || context == message)
        return message;
    return message.isEmpty() ? context : QStringLiteral("%1 %2").arg(message, context);
}

struct AdminKey
{
    QString id;
    QByteArray secret;
};

std::optional<AdminKey> parseKey(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9]+):((?:[0-9A-Fa-f]{2})+)$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return AdminKey { m.captured(1), QByteArray::fromHex(m.captured(2).toLatin1()) };
}

// The admin address the login name gives: a host, or a URL for Ghost under a path.
std::optional<QUrl> adminBase(const QString &loginName)
{
    const QString name = loginName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    QUrl url(name.contains(QLatin1String("://")) ? name : QStringLiteral("https://") + name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString path = url.path();
    if (path.endsWith(QLatin1String("/ghost")) || path.endsWith(QLatin1String("/ghost/")))
        path.truncate(path.lastIndexOf(QLatin1String("/ghost")));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The admin address: `[ghost] base_url` of sites.ini, else the one the login name gives;
// none when the login name gives none.
std::optional<QUrl> siteBase(const WebUserParam &user)
{
    const SiteConfig config = SiteConfig::load();
    if (!config.value(WebSubmit_ghost::Key, QStringLiteral("base_url")).isEmpty())
        return config.baseUrl(WebSubmit_ghost::Key, QUrl());
    const std::optional<QUrl> fromLogin = adminBase(user.UserName);
    if (!fromLogin)
        return std::nullopt;
    return config.baseUrl(WebSubmit_ghost::Key, *fromLogin); // checks the address like any other
}

// GET /ghost/api/admin/posts/?limit=1: the cheapest read the Admin API gives an
// integration. A refusal is read by Refusal().
AccountHealth check(const WebUserParam &user)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        return AccountHealth::of(AccountHealth::Kind::BadCredentials,
            QStringLiteral("Ghost：密码一栏应填写 Admin API key，格式为 id:secret"));
    const SiteConfig config = SiteConfig::load();
    QUrl base;
    if (config.value(WebSubmit_ghost::Key, QStringLiteral("base_url")).isEmpty()) {
        const std::optional<QUrl> fromLogin = adminBase(user.UserName);
        if (!fromLogin)
            return AccountHealth::of(
                AccountHealth::Kind::Error, QStringLiteral("Ghost：登录名应为后台域名，例如 example.ghost.io"));
        base = config.baseUrl(WebSubmit_ghost::Key, *fromLogin);
    } else {
        base = config.baseUrl(WebSubmit_ghost::Key, QUrl());
    }
    const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
    const JsonApi api(
        ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, QString::fromLatin1(key->secret.toHex()), token }),
        errorText);
    HttpRequest request;
    request.url = ServiceHttp::endpoint(base, QStringLiteral("/ghost/api/admin/posts/"));
    request.url.setQuery(QStringLiteral("limit=1&fields=id"));
    request.headers = { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
        { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } };
    api.send(QStringLiteral("检查账号"), request);
    return AccountHealth::ok();
}

PostOutcome post(const WebUserParam &user, const WebDataParam &data)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        return PostOutcome::failed(QStringLiteral(
            "Ghost：密码一栏应填写 Admin API key，格式为 id:secret（设置 → Integrations → 自定义集成）"));
    const std::optional<QUrl> base = siteBase(user);
    if (!base)
        return PostOutcome::failed(QStringLiteral("Ghost：登录名应为后台域名，例如 example.ghost.io"));

    QUrl endpoint = ServiceHttp::endpoint(*base, QStringLiteral("/ghost/api/admin/posts/"));
    // In the body this is ignored and the post comes out empty: it must be in the query.
    endpoint.setQuery(QStringLiteral("source=html"));

    const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
    QJsonArray tags;
    for (const QString &tag : RoutineSupport::splitTags(data.DataTags))
        tags.append(tag);
    QJsonObject post { { QStringLiteral("title"), data.DataTile },
        { QStringLiteral("html"), WebSubmit_ghost::htmlCard(data.DataContent) },
        { QStringLiteral("status"), QStringLiteral("published") } };
    if (!tags.isEmpty())
        post.insert(QStringLiteral("tags"), tags);

    const JsonApi api(
        ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, QString::fromLatin1(key->secret.toHex()), token }),
        errorText);
    const QString action = QStringLiteral("发布文章");
    const JsonApi::Reply reply = api.send(action,
        JsonApi::postJson(endpoint, { { QStringLiteral("posts"), QJsonArray { post } } },
            { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
                { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } }));
    const QJsonObject created = reply.body.value(QLatin1String("posts")).toArray().at(0).toObject();
    const QString url = created.value(QLatin1String("url")).toString().trimmed();
    if (RoutineSupport::isWebAddress(url))
        return PostOutcome::ok(url);
    if (created.value(QLatin1String("id")).toString().isEmpty())
        api.http().malformed(action, reply.response, QStringLiteral("回应里既没有 posts[0].id 也没有 posts[0].url"));
    return RoutineSupport::publishedWithoutAddress(
        WebSubmit_ghost::DisplayName, user.UserName, QStringLiteral("posts[0].url"));
}

// The site's published posts made since the window opened, newest first: the Admin API's
// browse with an NQL filter on published_at, read page by page. The body comes back as the
// HTML Ghost renders (formats=html): the one HTML card post() sent, as written.
std::optional<QString> find(const WebUserParam &user, const FindQuery &query)
{
    const std::optional<AdminKey> key = parseKey(user.UserPass);
    if (!key)
        throw PostError(QStringLiteral("Ghost：密码一栏不是 Admin API key（id:secret），无法查询已发文章"));
    const std::optional<QUrl> base = siteBase(user);
    if (!base)
        throw PostError(QStringLiteral("Ghost：登录名不是后台域名，无法查询已发文章"));
    const QString secretHex = QString::fromLatin1(key->secret.toHex());
    QString filter = QStringLiteral("status:published");
    if (const QDateTime start = FindPages::windowStart(query); start.isValid())
        filter += QStringLiteral("+published_at:>='%1'").arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return FindPages::search(WebSubmit_ghost::DisplayName, query, true, [&](int page) {
        // A token of its own for each page: a slow listing must not outlive one.
        const QString token = WebSubmit_ghost::adminToken(key->id, key->secret, QDateTime::currentSecsSinceEpoch());
        const JsonApi api(ServiceHttp(WebSubmit_ghost::DisplayName, { user.UserPass, secretHex, token }), errorText);
        QUrl url = ServiceHttp::endpoint(*base, QStringLiteral("/ghost/api/admin/posts/"));
        // The filter's `+` (and) must reach Ghost as it is, not as a space: it goes encoded.
        // (Put together without arg(): the encoded text is full of %XX.)
        url.setQuery(QStringLiteral("filter=") + QString::fromLatin1(QUrl::toPercentEncoding(filter))
                + QStringLiteral("&order=published_at%20desc&formats=html&limit=")
                + QString::number(WebSubmit_ghost::FindPageSize) + QStringLiteral("&page=") + QString::number(page),
            QUrl::StrictMode);
        const JsonApi::Reply reply = api.send(QStringLiteral("查询已发文章"),
            JsonApi::get(url,
                { { QByteArrayLiteral("Authorization"), "Ghost " + token.toLatin1() },
                    { QByteArrayLiteral("Accept-Version"), QByteArrayLiteral("v5.0") } }));
        const QJsonValue posts = reply.body.value(QLatin1String("posts"));
        if (!posts.isArray())
            api.http().malformed(QStringLiteral("查询已发文章"), reply.response, QStringLiteral("没有 posts 列表"));
        ListedPage listed;
        for (const QJsonValue &value : posts.toArray()) {
            const QJsonObject post = value.toObject();
            listed.posts.append({ post.value(QLatin1String("title")).toString(),
                post.value(QLatin1String("html")).toString(), post.value(QLatin1String("url")).toString().trimmed(),
                FindPages::isoTime(post.value(QLatin1String("published_at")).toString()) });
        }
        const QJsonObject pagination
            = reply.body.value(QLatin1String("meta")).toObject().value(QLatin1String("pagination")).toObject();
        listed.more = pagination.value(QLatin1String("next")).isDouble();
        return listed;
    });
}

} // namespace

std::optional<AccountHealth::Kind> WebSubmit_ghost::Refusal(const ServiceFault &fault)
{
    if (fault.code() == QLatin1String("HTTP 401"))
        return AccountHealth::Kind::BadCredentials;
    if (fault.code() == QLatin1String("HTTP 403"))
        return AccountHealth::Kind::NoPermission;
    return std::nullopt;
}

bool WebSubmit_ghost::Check(QVariantList &args)
{
    return RoutineSupport::runCheck(args, check, Refusal);
}

bool WebSubmit_ghost::Post(QVariantList &args)
{
    return RoutineSupport::run(args, post, Refusal);
}

bool WebSubmit_ghost::Find(QVariantList &args)
{
    return RoutineSupport::runFind(args, find);
}

QString WebSubmit_ghost::adminToken(const QString &keyId, const QByteArray &secret, qint64 now)
{
    const QJsonObject header { { QStringLiteral("alg"), QStringLiteral("HS256") },
        { QStringLiteral("typ"), QStringLiteral("JWT") }, { QStringLiteral("kid"), keyId } };
    const QJsonObject payload { { QStringLiteral("iat"), now }, { QStringLiteral("exp"), now + TokenLifetime },
        { QStringLiteral("aud"), QStringLiteral("/admin/") } };
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

QString WebSubmit_ghost::htmlCard(const QString &html)
{
    return QStringLiteral("<!--kg-card-begin: html-->") + html + QStringLiteral("<!--kg-card-end: html-->");
}

} // namespace Harbek::WebSubmit
