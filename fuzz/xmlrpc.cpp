// The XML-RPC response parser, on any body a server might send. A body is either refused
// with ParseError or read; what was read, written back by the codec's own writer as a
// methodResponse, reads back the same. The scalar readers take any value.

#include "sdk/WebSubmit/protocols/XmlRpc.h"
#include "FuzzSupport.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <stdexcept>

namespace XmlRpc = Harbek::WebSubmit::XmlRpc;

namespace {

// What survives a write: date-times travel without a zone, as their UTC wall-clock time.
QVariant comparable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = comparable(*it);
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = comparable(item);
        return list;
    }
    case QMetaType::Double: {
        const double d = value.toDouble();
        return d == 0.0 ? QVariant(0.0) : value; // -0 is written as 0
    }
    default:
        return value;
    }
}

// The codec writes calls; a response is the same document with another root and no name.
QByteArray responseFor(const QVariant &value)
{
    QByteArray call = XmlRpc::buildCall(QStringLiteral("m"), { value });
    call.replace("<methodCall><methodName>m</methodName>", "<methodResponse>");
    call.replace("</methodCall>", "</methodResponse>");
    return call;
}

void readScalars(const QVariant &value, int depth)
{
    (void)XmlRpc::text(value);
    bool ok = false;
    (void)XmlRpc::toInt(value, &ok);
    (void)XmlRpc::member(value, QStringLiteral("faultCode"));
    if (depth > 3)
        return;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            readScalars(item, depth + 1);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        for (const QVariant &item : value.toMap())
            readScalars(item, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XmlRpc::Response response;
    try {
        response = XmlRpc::parseResponse(FuzzSupport::bytes(data, size));
    } catch (const XmlRpc::ParseError &e) {
        FUZZ_CHECK(*e.what() != '\0');
        return 0;
    }
    if (response.isFault)
        return 0;
    readScalars(response.value, 0);

    QByteArray written;
    try {
        written = responseFor(response.value);
    } catch (const std::invalid_argument &) {
        return 0; // nil, a 64-bit <i8>, an infinite <double>: read, but not ours to write
    }
    XmlRpc::Response again;
    try {
        again = XmlRpc::parseResponse(written);
    } catch (const XmlRpc::ParseError &e) {
        FUZZ_CHECK_WHY(false, QString::fromUtf8(e.what()) + QLatin1Char(' ') + QString::fromUtf8(written.left(400)));
    }
    FUZZ_CHECK(!again.isFault);
    FUZZ_CHECK_WHY(comparable(again.value) == comparable(response.value), QString::fromUtf8(written.left(400)));
    return 0;
}
