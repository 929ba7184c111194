#include "sdk/WebSubmit/protocols/MicropubClient.h"

#include <QJsonDocument>

namespace Harbek::WebSubmit {

namespace {

QString errorText(const QJsonObject &body)
{
    const QString error = body.value(QLatin1String("error")).toString();
    const QString description = body.value(QLatin1String("error_description")).toString();
    if (description.isEmpty())
        return error;
    return error.isEmpty() ? description : QStringLiteral("%1: %2").arg(error, description);
}

} // namespace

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
    for (const QString &category : entry.categories)
        fields.append({ QStringLiteral("category[]"), category });
    if (!entry.destination.isEmpty())
        fields.append({ QStringLiteral("mp-destination"), entry.destination });

    const QString action = QStringLiteral("发布文章");
    const JsonApi::Reply reply = m_api.send(
        action, JsonApi::postForm(m_endpoint, fields, { JsonApi::bearer(m_token) }), JsonApi::Body::Ignored);
    const QByteArray location = reply.response.header(QByteArrayLiteral("Location")).trimmed();
    if (!location.isEmpty())
        return reply.response.url.resolved(QUrl::fromEncoded(location)).toString();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.response.body);
    const QString url = doc.object().value(QLatin1String("url")).toString().trimmed();
    if (url.isEmpty())
        m_api.http().malformed(action, reply.response, QStringLiteral("文章可能已建立，但回应里没有 Location"));
    return url;
}

} // namespace Harbek::WebSubmit
