#include "sdk/WebSubmit/protocols/WriteFreelyClient.h"

#include <QJsonArray>
#include <QJsonValue>

namespace Harbek::WebSubmit {

namespace {

// Given to JsonApi in the constructor. A body without a textual error_msg yields an empty string.
QString errorMessage(const QJsonObject &body)
{
    return body.value(QLatin1String("error_msg")).toString();
}

} // namespace

WriteFreelyClient::WriteFreelyClient(const QString &serviceName, QUrl root, const QStringList &secrets)
    : m_root(std::move(root))
    , m_api(ServiceHttp(serviceName, secrets), errorMessage)
{ }

QString WriteFreelyClient::logIn(const QString &alias, const QString &password) const
{
    const QString action = QStringLiteral("登录");
    const JsonApi::Reply reply = m_api.send(action,
        JsonApi::postJson(ServiceHttp::endpoint(m_root, QStringLiteral("/api/auth/login")),
            { { QStringLiteral("alias"), alias }, { QStringLiteral("pass"), password } }));
    const QString token
        = reply.body.value(QLatin1String("data")).toObject().value(QLatin1String("access_token")).toString();
    // The token becomes part of an Authorization header in later calls, so a missing or unusable
    // one is reported here, against the login answer that caused it.
    if (!ServiceHttp::isHeaderToken(token))
        m_api.http().malformed(action, reply.response, QStringLiteral("没有可用的 access_token"));
    return token;
}

QString WriteFreelyClient::publish(
    const QString &token, const QString &collection, const QString &title, const QString &body) const
{
    const QString action = QStringLiteral("发布文章");
    const QString path = collection.isEmpty()
        ? QStringLiteral("/api/posts")
        : QStringLiteral("/api/collections/%1/posts").arg(QString::fromLatin1(QUrl::toPercentEncoding(collection)));
    QJsonObject post { { QStringLiteral("body"), body } };
    if (!title.isEmpty())
        post.insert(QStringLiteral("title"), title);
    HttpRequest request = JsonApi::postJson(ServiceHttp::endpoint(m_root, path), post,
        { { QByteArrayLiteral("Authorization"), "Token " + token.toUtf8() } });
    request.creates = true;
    const JsonApi::Reply reply = m_api.send(action, request);

    const QJsonObject data = reply.body.value(QLatin1String("data")).toObject();
    const QString url = postUrl(data, collection.isEmpty());
    if (url.isEmpty() && data.value(QLatin1String("id")).toString().trimmed().isEmpty())
        m_api.http().malformed(action, reply.response, QStringLiteral("回应里既没有文章的 id 也没有它的地址"));
    return url;
}

QJsonArray WriteFreelyClient::myPosts(const QString &token) const
{
    const QString action = QStringLiteral("查询已发文章");
    const JsonApi::Reply reply = m_api.send(action,
        JsonApi::get(ServiceHttp::endpoint(m_root, QStringLiteral("/api/me/posts")),
            { { QByteArrayLiteral("Authorization"), "Token " + token.toUtf8() } }));
    const QJsonValue data = reply.body.value(QLatin1String("data"));
    // An account without posts must still answer with an empty array; a missing data member is
    // malformed.
    if (!data.isArray())
        m_api.http().malformed(action, reply.response, QStringLiteral("data 不是文章列表"));
    return data.toArray();
}

QString WriteFreelyClient::postUrl(const QJsonObject &post, bool outsideCollections) const
{
    const QString url = post.value(QLatin1String("url")).toString().trimmed();
    if (!url.isEmpty())
        return url;
    const QString slug = post.value(QLatin1String("slug")).toString().trimmed();
    const QString id = post.value(QLatin1String("id")).toString().trimmed();
    const QJsonObject collection = post.value(QLatin1String("collection")).toObject();
    QString collectionUrl = collection.value(QLatin1String("url")).toString().trimmed();
    // Exactly one slash joins the two parts: a collection url ending in /me or /me/ with the slug
    // first gives /me/first in both cases.
    if (!collectionUrl.isEmpty() && !slug.isEmpty()) {
        if (!collectionUrl.endsWith(QLatin1Char('/')))
            collectionUrl += QLatin1Char('/');
        return collectionUrl + slug;
    }
    // A post that belongs to a collection never gets the root address, even when its url and slug
    // are missing.
    if (outsideCollections && !id.isEmpty())
        return ServiceHttp::endpoint(m_root, QLatin1Char('/') + id).toString();
    return QString();
}

QStringList WriteFreelyClient::collections(const QString &token) const
{
    HttpRequest request;
    request.url = ServiceHttp::endpoint(m_root, QStringLiteral("/api/me/collections"));
    request.headers = { { QByteArrayLiteral("Authorization"), "Token " + token.toUtf8() } };
    const JsonApi::Reply reply = m_api.send(QStringLiteral("读取博客列表"), request);
    QStringList aliases;
    // An element without an alias adds an empty string, so the list keeps one entry per element.
    for (const QJsonValue &value : reply.body.value(QLatin1String("data")).toArray())
        aliases << value.toObject().value(QLatin1String("alias")).toString();
    return aliases;
}

bool WriteFreelyClient::tokenRefused(const ServiceFault &fault)
{
    // Only the fault's code is compared, not which call was refused, so the caller must know that
    // the request carried a token.
    return fault.code() == QLatin1String("HTTP 401");
}

} // namespace Harbek::WebSubmit
