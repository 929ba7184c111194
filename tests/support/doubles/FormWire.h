#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace Doubles {

// What the REST doubles read and write on the wire, written apart from the program's own
// encoders so that a double does not share their faults.
using FormPairs = QList<std::pair<QString, QString>>;

// An application/x-www-form-urlencoded text (a body or a query) as a server reads it: `+`
// is a space, %XX a byte, the bytes UTF-8; a pair without `=` has an empty value.
FormPairs parseForm(const QByteArray &text);
// The first value of `name`, and whether there was one.
QString formValue(const FormPairs &pairs, const QString &name, bool *present = nullptr);
QMap<QString, QString> formMap(const FormPairs &pairs); // the first of each name

// The path and the raw query of a request target.
QByteArray targetPath(const std::string &target);
QByteArray targetQuery(const std::string &target);

void replyJson(httplib::Response &response, int status, const QJsonObject &body);
void replyForm(httplib::Response &response, const FormPairs &pairs);
void replyText(httplib::Response &response, int status, const QString &text);
// A 302 to `location` with `params` added to its query.
void redirectWith(httplib::Response &response, const QString &location, const FormPairs &params);

} // namespace Doubles
