/*
 * Creates posts at a Micropub endpoint with a form POST and queries the same address with GETs
 * whose q parameter says what is wanted. Requests carry the bearer token and go through
 * m_api.send, which raises refusals before anything is parsed here. create takes the new address
 * from the Location header and falls back to the JSON body, while the two queries read the JSON
 * object of the answer.
 */
#include "sdk/WebSubmit/protocols/MicropubClient.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Harbek::WebSubmit {

namespace {

// Handed to JsonApi as its reader of refusals. With invalid_request and "no content" it gives
// "invalid_request: no content"; with one of the two it gives that one alone, and with neither an
// empty string, which means the body had no wording.
QString errorText(const QJsonObject &body)
{
    const QString error = body.value(QLatin1String("error")).toString();
    const QString description = body.value(QLatin1String("error_description")).toString();
    if (description.isEmpty())
        return error;
    return error.isEmpty() ? description : QStringLiteral("%1: %2").arg(error, description);
}

// The first value of a microformats2 property (properties hold arrays); content may be an
// object with html or value.
QString firstValue(const QJsonObject &properties, const QString &name)
{
    // For a property that is missing, empty or not an array, this is an undefined value, which
    // ends as an empty string.
    const QJsonValue first = properties.value(name).toArray().first();
    if (first.isObject()) {
        const QJsonObject o = first.toObject();
        // The presence of the html key decides, not its content: an empty html is returned as it
        // is, without turning to value.
        return o.contains(QLatin1String("html")) ? o.value(QLatin1String("html")).toString()
                                                 : o.value(QLatin1String("value")).toString();
    }
    return first.toString();
}

} // namespace

// The token joins a copy of the caller's secrets, so callers need not list it themselves.
MicropubClient::MicropubClient(
    const QString &serviceName, QUrl endpoint, const QString &token, const QStringList &secrets)
    : m_endpoint(std::move(endpoint))
    , m_token(token)
    , m_api(ServiceHttp(serviceName, QStringList(secrets) << token), errorText)
{ }

QString MicropubClient::create(const MicropubEntry &entry) const
{
    FormFields fields { { QStringLiteral("h"), QStringLiteral("entry") } };
    if (!entry.name.isEmpty())
        fields.append({ QStringLiteral("name"), entry.name });
    fields.append({ QStringLiteral("content"), entry.content });
    // One field per category; the brackets in the name mark the repeated fields as a list.
    for (const QString &category : entry.categories)
        fields.append({ QStringLiteral("category[]"), category });
    if (!entry.destination.isEmpty())
        fields.append({ QStringLiteral("mp-destination"), entry.destination });

    const QString action = QStringLiteral("发布文章");
    HttpRequest request = JsonApi::postForm(m_endpoint, fields, { JsonApi::bearer(m_token) });
    request.creates = true;
    // The body is ignored at this point because a success may come with an empty or non-JSON one
    // when Location holds the address. It is parsed below only if that header is missing.
    const JsonApi::Reply reply = m_api.send(action, request, JsonApi::Body::Ignored);
    const QByteArray location = reply.response.header(QByteArrayLiteral("Location")).trimmed();
    // Location may be relative: /2024/hello takes its scheme and host from the response's URL. The
    // header is already percent-encoded, hence fromEncoded.
    if (!location.isEmpty())
        return reply.response.url.resolved(QUrl::fromEncoded(location)).toString();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.response.body);
    const QString url = doc.object().value(QLatin1String("url")).toString().trimmed();
    // The service has reported success by now, so the post may exist although its address is
    // unknown; sending it again could make a duplicate.
    if (url.isEmpty())
        m_api.http().malformed(action, reply.response, QStringLiteral("文章可能已建立，但回应里没有 Location"));
    return url;
}

QList<MicropubPost> MicropubClient::recentPosts(const QString &destination, int limit, int offset) const
{
    FormFields fields { { QStringLiteral("q"), QStringLiteral("source") },
        { QStringLiteral("limit"), QString::number(limit) }, { QStringLiteral("offset"), QString::number(offset) } };
    if (!destination.isEmpty())
        fields.append({ QStringLiteral("mp-destination"), destination });
    QUrl url = m_endpoint;
    // formEncode has already escaped the fields, and StrictMode takes the string without trying to
    // correct it.
    url.setQuery(QString::fromLatin1(JsonApi::formEncode(fields)), QUrl::StrictMode);
    HttpRequest request;
    request.url = url;
    request.headers = { JsonApi::bearer(m_token) };
    const QString action = QStringLiteral("查询已发文章");
    const JsonApi::Reply reply = m_api.send(action, request);
    const QJsonValue items = reply.body.value(QLatin1String("items"));
    // An account without posts answers with an empty array, which passes; only an answer without
    // the array is an error.
    if (!items.isArray())
        m_api.http().malformed(action, reply.response, QStringLiteral("回应里没有 items 列表"));
    QList<MicropubPost> posts;
    for (const QJsonValue &item : items.toArray()) {
        const QJsonObject properties = item.toObject().value(QLatin1String("properties")).toObject();
        MicropubPost post;
        post.name = firstValue(properties, QStringLiteral("name"));
        post.content = firstValue(properties, QStringLiteral("content"));
        post.url = firstValue(properties, QStringLiteral("url")).trimmed();
        const QDateTime published
            = QDateTime::fromString(firstValue(properties, QStringLiteral("published")).trimmed(), Qt::ISODate);
        // Converted to UTC so that posts with different offsets compare directly: 09:00+08:00
        // becomes 01:00. A missing or unreadable date leaves the field invalid and the post in the
        // list.
        post.published = published.isValid() ? published.toUTC() : QDateTime();
        posts.append(post);
    }
    return posts;
}

QStringList MicropubClient::destinations() const
{
    QUrl url = m_endpoint;
    url.setQuery(QStringLiteral("q=config"));
    HttpRequest request;
    request.url = url;
    request.headers = { JsonApi::bearer(m_token) };
    const JsonApi::Reply reply = m_api.send(QStringLiteral("读取账号设置"), request);
    QStringList uids;
    // Without a destination array the result is an empty list, not an error. Items without a uid
    // are dropped, as there would be nothing to pass on as mp-destination.
    for (const QJsonValue &value : reply.body.value(QLatin1String("destination")).toArray()) {
        const QString uid = value.toObject().value(QLatin1String("uid")).toString().trimmed();
        if (!uid.isEmpty())
            uids << uid;
    }
    return uids;
}

} // namespace Harbek::WebSubmit
