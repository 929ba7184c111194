#include "sdk/WebSubmit/protocols/XmlRpcEndpoint.h"

#include "sdk/WebSubmit/protocols/XmlRpc.h"

#include <QRegularExpression>

#include <algorithm>

namespace Harbek::WebSubmit {

namespace {

// The start of a body that was not the expected answer, as one line of plain text.
QString excerpt(const QByteArray &body)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = QString::fromUtf8(body.left(4096));
    text.remove(tags);
    text = text.replace(space, QStringLiteral(" ")).trimmed();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    return text.isEmpty() ? QStringLiteral("（空）") : text;
}

} // namespace

XmlRpcEndpoint::XmlRpcEndpoint(QString serviceName, QUrl url, QStringList secrets)
    : m_serviceName(std::move(serviceName))
    , m_url(std::move(url))
{
    for (const QString &s : secrets) {
        if (!s.isEmpty())
            m_secrets << s;
    }
    // Longest first, so a secret that contains another is masked whole.
    std::sort(
        m_secrets.begin(), m_secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString XmlRpcEndpoint::redact(QString text) const
{
    for (const QString &s : m_secrets)
        text.replace(s, QStringLiteral("***"));
    return text;
}

QVariant XmlRpcEndpoint::call(const QString &method, const QVariantList &params, const HttpHeaders &headers) const
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = m_url;
    request.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    request.body = XmlRpc::buildCall(method, params);
    request.headers = headers;
    request.headers.append({ QByteArrayLiteral("Accept"), QByteArrayLiteral("text/xml") });

    HttpResponse response;
    try {
        response = HttpClient::send(request);
    } catch (const HttpError &e) {
        throw HttpError(e.kind(), redact(QStringLiteral("%1：%2").arg(m_serviceName, e.message())));
    } catch (const PostError &e) {
        throw PostError(redact(QStringLiteral("%1：%2").arg(m_serviceName, e.message())));
    }

    if (response.status != 200)
        throw HttpStatusError(response.status,
            redact(QStringLiteral("%1 服务器返回 HTTP %2（%3）：%4")
                       .arg(m_serviceName)
                       .arg(response.status)
                       .arg(method, excerpt(response.body))));
    XmlRpc::Response parsed;
    try {
        parsed = XmlRpc::parseResponse(response.body);
    } catch (const XmlRpc::ParseError &e) {
        throw PostError(redact(QStringLiteral("%1 对 %2 的回应不是有效的 XML-RPC（%3）：%4")
                                   .arg(m_serviceName, method, QString::fromUtf8(e.what()), excerpt(response.body))));
    }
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
