#pragma once

#include "sdk/WebSubmit/http/ServiceHttp.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <utility>

namespace Harbek::WebSubmit {

using FormFields = QList<std::pair<QString, QString>>;

// JSON over HTTP as the single-service APIs speak it:
//   - 2xx: the answer's JSON object (see Body for an empty or foreign body);
//   - 4xx: the service refused; its own words come from `errorText` on the JSON body, or
//     the start of the body when it is no JSON (ServiceFault, code "HTTP <status>"); a 429
//     or a 503 with Retry-After is such a refusal too, with the delay (RateLimit);
//   - anything else: HttpStatusError; transport failures as ServiceHttp passes them.
class JsonApi final
{
public:
    // The service's wording of a refusal, read from its error body; empty when absent.
    using ErrorText = std::function<QString(const QJsonObject &)>;

    enum class Body {
        Required, // a success must carry a JSON object
        Optional, // an empty success body is an empty object
        Ignored, // a success body is not read (the answer is in the headers)
        Array, // a success must carry a JSON array (a list call), left in Reply::list
    };

    struct Reply
    {
        QJsonObject body;
        QJsonArray list; // with Body::Array
        HttpResponse response;
    };

    JsonApi(ServiceHttp http, ErrorText errorText);

    Reply send(const QString &action, const HttpRequest &request, Body body = Body::Required) const;

    const ServiceHttp &http() const { return m_http; }

    static HttpRequest get(const QUrl &url, HttpHeaders headers = HttpHeaders());
    static HttpRequest postJson(const QUrl &url, const QJsonObject &body, HttpHeaders headers = HttpHeaders());
    // application/x-www-form-urlencoded, UTF-8, fields in the order given (names may repeat).
    static HttpRequest postForm(const QUrl &url, const FormFields &fields, HttpHeaders headers = HttpHeaders());
    static QByteArray formEncode(const FormFields &fields);
    static std::pair<QByteArray, QByteArray> bearer(const QString &token);

private:
    ServiceHttp m_http;
    ErrorText m_errorText;
};

} // namespace Harbek::WebSubmit
