/*
 * Stateless helpers that turn a raw request into Qt values and fill in a response. The body
 * readers check the declared content type before they parse, and return nullopt when it does not
 * fit, so a handler can tell a wrong body from an empty one.
 */
#include "support/doubles/ApiDouble.h"

#include <QJsonDocument>
#include <QUrl>

namespace Doubles {

QString ApiDouble::path(const httplib::Request &request)
{
    return QString::fromStdString(request.path);
}

QByteArray ApiDouble::header(const httplib::Request &request, const char *name)
{
    return QByteArray::fromStdString(request.get_header_value(name));
}

bool ApiDouble::anonymousClient(const httplib::Request &request)
{
    return !header(request, "User-Agent").startsWith("Postloom/");
}

QString ApiDouble::credential(const httplib::Request &request, const char *scheme)
{
    const QByteArray value = header(request, "Authorization").trimmed();
    // The space belongs to the prefix, so a longer scheme name that merely begins the same does
    // not match. The comparison is case-sensitive.
    const QByteArray prefix = QByteArray(scheme) + ' ';
    if (!value.startsWith(prefix))
        return QString();
    return QString::fromUtf8(value.mid(prefix.size()).trimmed());
}

std::optional<QJsonObject> ApiDouble::jsonBody(const httplib::Request &request)
{
    // Matching only the start lets parameters such as a charset follow the type.
    if (!header(request, "Content-Type").toLower().startsWith("application/json"))
        return std::nullopt;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
    // Valid JSON whose top level is an array is turned down as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<FormFields> ApiDouble::formBody(const httplib::Request &request)
{
    if (!header(request, "Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return std::nullopt;
    FormFields fields;
    const QByteArray body = QByteArray::fromStdString(request.body);
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // Plus signs become spaces before the percent codes are decoded, so an encoded plus
        // survives: a+b%2Bc gives "a b+c".
        auto decode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
        // Only the first equals sign splits: q=a=b gives q and "a=b", and a lone q gives an empty
        // value.
        fields.append({ decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)) });
    }
    return fields;
}

QString ApiDouble::field(const FormFields &fields, const QString &name)
{
    // The first field of that name wins; fields() collects the repeated ones.
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return QString();
}

QStringList ApiDouble::fields(const FormFields &fields, const QString &name)
{
    QStringList values;
    for (const auto &[key, value] : fields) {
        if (key == name)
            values << value;
    }
    return values;
}

void ApiDouble::json(httplib::Response &response, int status, const QJsonObject &body)
{
    response.status = status;
    response.set_content(
        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
}

void ApiDouble::text(httplib::Response &response, int status, const char *body)
{
    response.status = status;
    response.set_content(body, "text/plain; charset=utf-8");
}

} // namespace Doubles
