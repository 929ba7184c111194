#pragma once

#include "support/doubles/HttpDouble.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace Doubles {

using FormFields = QList<std::pair<QString, QString>>;

// What the doubles of the JSON and form APIs share: reading requests as the services read
// them and answering in JSON. Handlers run on a server thread with m_mutex held.
class ApiDouble : public HttpDouble
{
public:
    // The path without the query.
    static QString path(const httplib::Request &request);
    static QByteArray header(const httplib::Request &request, const char *name);
    // A client that does not say who it is (no Postloom/ user agent).
    static bool anonymousClient(const httplib::Request &request);
    // The token of `Authorization: <scheme> <token>`; empty when the header is absent or
    // names another scheme.
    static QString credential(const httplib::Request &request, const char *scheme);
    // The body as a JSON object, when the request says it is JSON and it parses as one.
    static std::optional<QJsonObject> jsonBody(const httplib::Request &request);
    // An application/x-www-form-urlencoded body, in order, names repeated as sent.
    static std::optional<FormFields> formBody(const httplib::Request &request);
    static QString field(const FormFields &fields, const QString &name);
    static QStringList fields(const FormFields &fields, const QString &name);

    static void json(httplib::Response &response, int status, const QJsonObject &body);
    static void text(httplib::Response &response, int status, const char *body);
};

} // namespace Doubles
