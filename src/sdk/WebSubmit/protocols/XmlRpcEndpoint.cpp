#include "sdk/WebSubmit/protocols/XmlRpcEndpoint.h"

#include "sdk/WebSubmit/http/RateLimit.h"
#include "sdk/WebSubmit/http/Redaction.h"
#include "sdk/WebSubmit/protocols/XmlRpc.h"

#include <QRegularExpression>

#include <algorithm>

namespace Harbek::WebSubmit {

XmlRpcEndpoint::XmlRpcEndpoint(QString serviceName, QUrl url, QStringList secrets)
    : m_serviceName(std::move(serviceName))
    , m_url(std::move(url))
{
    for (const QString &s : secrets) {
        // An empty string would match at every position of a text, so it cannot serve as a secret
        // to mask.
        if (!s.isEmpty())
            m_secrets << s;
    }
    // Longest first, so a secret that contains another is masked whole.
    std::sort(
        m_secrets.begin(), m_secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString XmlRpcEndpoint::redact(QString text) const
{
    return Redaction::clean(std::move(text), m_secrets);
}

QVariant XmlRpcEndpoint::call(const QString &method, const QVariantList &params, const HttpHeaders &headers) const
{
    return send(method, params, headers, false);
}

QVariant XmlRpcEndpoint::callCreating(
    const QString &method, const QVariantList &params, const HttpHeaders &headers) const
{
    return send(method, params, headers, true);
}

QVariant XmlRpcEndpoint::send(
    const QString &method, const QVariantList &params, const HttpHeaders &headers, bool creates) const
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = m_url;
    request.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    request.body = XmlRpc::buildCall(method, params);
    request.headers = headers;
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("text/xml") });
    request.creates = creates;

    HttpResponse response;
    try {
        response = HttpClient::send(request);
    } catch (const HttpError &e) {
        throw HttpError(e.kind(), redact(QStringLiteral("%1：%2").arg(m_serviceName, e.message())));
    } catch (const PostError &e) {
        throw PostError(redact(QStringLiteral("%1：%2").arg(m_serviceName, e.message())));
    }

    // A rate refusal says nothing was created, whatever the body.
    if (const std::optional<std::chrono::seconds> retryAfter = RateLimit::of(response)) {
        const QString text = Redaction::excerpt(response.body, m_secrets);
        throw RateLimit::limited(ServiceFault(QStringLiteral("HTTP %1").arg(response.status), redact(text),
                                     redact(QStringLiteral("%1 拒绝了 %2（HTTP %3）：%4")
                                                .arg(m_serviceName, method)
                                                .arg(response.status)
                                                .arg(text))),
            *retryAfter);
    }

    // XML-RPC answers faults with 200, but some servers send one with another status
    // (WordPress with XML-RPC switched off: 405 and fault 405): the fault's own words are
    // the reason then. Any other body with a non-200 status is an HTTP error.
    const auto statusError = [&] {
        return HttpStatusError(response.status,
            redact(QStringLiteral("%1 服务器返回 HTTP %2（%3）：%4")
                       .arg(m_serviceName)
                       .arg(response.status)
                       .arg(method, Redaction::excerpt(response.body, m_secrets))));
    };
    XmlRpc::Response parsed;
    try {
        parsed = XmlRpc::parseResponse(response.body);
    } catch (const XmlRpc::ParseError &e) {
        if (response.status != 200)
            throw statusError();
        throw PostError(redact(QStringLiteral("%1 对 %2 的回应不是有效的 XML-RPC（%3）：%4")
                                   .arg(m_serviceName, method, QString::fromUtf8(e.what()),
                                       Redaction::excerpt(response.body, m_secrets))));
    }
    if (response.status != 200 && !parsed.isFault)
        throw statusError();
    if (parsed.isFault) {
        QString text = redact(parsed.faultString).simplified();
        if (text.size() > 300)
            text = text.left(300) + QStringLiteral("…");
        throw ServiceFault(parsed.faultCode, text,
            QStringLiteral("%1 返回错误（代码 %2）：%3").arg(m_serviceName, parsed.faultCode, text));
    }
    return parsed.value;
}

} // namespace Harbek::WebSubmit
