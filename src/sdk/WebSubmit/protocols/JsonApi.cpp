/*
 * Sends a prepared request through ServiceHttp and sorts the answer into a refusal, another status
 * failure or a parsed JSON reply. Static builders make the HttpRequest for GET, JSON and form
 * posts; send() adds a default Accept header, performs the call and checks the outcome in a fixed
 * order: refusal, then status, then body shape. The object holds just the transport and the
 * function that words a refusal, and send() changes neither.
 */
#include "sdk/WebSubmit/protocols/JsonApi.h"

#include "sdk/WebSubmit/http/RateLimit.h"

#include <QJsonDocument>

namespace Harbek::WebSubmit {

JsonApi::JsonApi(ServiceHttp http, ErrorText errorText)
    : m_http(std::move(http))
    , m_errorText(std::move(errorText))
{ }

JsonApi::Reply JsonApi::send(const QString &action, const HttpRequest &request, Body body) const
{
    HttpRequest withAccept = request;
    bool hasAccept = false;
    // Names are compared without case, so a caller's own "accept" also counts and no second Accept
    // header is added.
    for (const auto &[name, value] : request.headers)
        hasAccept = hasAccept || name.compare("Accept", Qt::CaseInsensitive) == 0;
    if (!hasAccept)
        withAccept.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") });

    Reply reply;
    reply.response = m_http.send(action, withAccept);
    const HttpResponse &response = reply.response;
    QJsonParseError parseError {};
    // Parsed before the status is looked at, because refusals and successes both use it. A parse
    // error matters only where a branch below needs JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    const bool isObject = parseError.error == QJsonParseError::NoError && doc.isObject();

    const std::optional<std::chrono::seconds> retryAfter = RateLimit::of(response);
    // This has to come before the isSuccess test, or a refusal would end in statusError without
    // the service's text and delay.
    if (ServiceHttp::isRefusal(response.status) || retryAfter) {
        QString text = isObject ? m_errorText(doc.object()) : QString();
        if (text.trimmed().isEmpty())
            text = m_http.excerptOf(response.body);
        m_http.refuse(action, QStringLiteral("HTTP %1").arg(response.status), text, retryAfter);
    }
    if (!ServiceHttp::isSuccess(response.status))
        m_http.statusError(action, response);
    if (body == Body::Ignored)
        return reply;
    // A body of only whitespace, such as a lone line break, counts as empty here, although the
    // parser above reports an error for it.
    if (body == Body::Optional && response.body.trimmed().isEmpty())
        return reply;
    if (body == Body::Array) {
        if (parseError.error != QJsonParseError::NoError || !doc.isArray())
            m_http.malformed(action, response, QStringLiteral("不是 JSON 数组"));
        reply.list = doc.array();
        return reply;
    }
    if (!isObject)
        m_http.malformed(action, response, QStringLiteral("不是 JSON 对象"));
    reply.body = doc.object();
    return reply;
}

HttpRequest JsonApi::get(const QUrl &url, HttpHeaders headers)
{
    HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    return request;
}

HttpRequest JsonApi::postJson(const QUrl &url, const QJsonObject &body, HttpHeaders headers)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.headers = std::move(headers);
    return request;
}

HttpRequest JsonApi::postForm(const QUrl &url, const FormFields &fields, HttpHeaders headers)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8");
    request.body = formEncode(fields);
    request.headers = std::move(headers);
    return request;
}

QByteArray JsonApi::formEncode(const FormFields &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        // Each finished field leaves at least its '=' in the output, so only the first goes
        // without '&'. Example: ("a b", "1&2") and ("c", "") give a%20b=1%262&c=.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

std::pair<QByteArray, QByteArray> JsonApi::bearer(const QString &token)
{
    return { QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8() };
}

} // namespace Harbek::WebSubmit
