#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace Harbek::WebSubmit {

// The XML-RPC codec. Values are QVariants:
//
//   XML-RPC            written from                     read as
//   string             QString (also a bare <value>)    QString
//   int / i4           int, qint64 within 32 bits       int (i8: qint64)
//   boolean            bool                             bool
//   double             double                           double
//   dateTime.iso8601   QDateTime (written without zone) QDateTime (UTC when the text has a zone)
//   base64             QByteArray                       QByteArray
//   struct             QVariantMap                      QVariantMap
//   array              QVariantList, QStringList        QVariantList
//
// Servers guess types (a digit-only name may come back as <int>), so callers read scalars
// with text()/toInt(), which accept any scalar type.
namespace XmlRpc {

// A body that is not a well-formed methodResponse.
class ParseError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A request body: `<methodCall>` with one `<param>` per element of `params`. Throws
// std::invalid_argument for a value no XML-RPC type carries (null, NaN, a 64-bit integer).
QByteArray buildCall(const QString &method, const QVariantList &params);

struct Response
{
    bool isFault = false;
    QVariant value; // the one param of a success
    QString faultCode; // int or string on the wire, kept as text
    QString faultString;
};

// Parses a methodResponse; throws ParseError for anything else (a DTD included: no entity
// of a server's making is expanded).
Response parseResponse(const QByteArray &body);

// Any scalar as text: strings unchanged, integers in decimal, booleans as 1/0.
QString text(const QVariant &value);
// Any scalar as an integer; `ok` false when it is not one.
qint64 toInt(const QVariant &value, bool *ok = nullptr);
// A struct's member (an empty variant when `value` is no struct or lacks it).
QVariant member(const QVariant &value, const QString &name);

} // namespace XmlRpc

} // namespace Harbek::WebSubmit
