#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <stdexcept>

// The test doubles' own reading and writing of XML-RPC, written apart from the codec under
// test so that the two cannot share a mistake. Strict: it keeps each value's wire type, so
// a double can refuse an <int> sent as a <string> the way a typed server would.
namespace Doubles {

class WireError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct WireValue
{
    enum class Type { String, Int, Boolean, Double, DateTime, Base64, Struct, Array, Nil };

    Type type = Type::String;
    QString scalar; // the text of a scalar as it was on the wire
    QMap<QString, WireValue> members;
    QList<WireValue> items;

    static WireValue string(const QString &s);
    static WireValue integer(qint64 n);
    static WireValue boolean(bool b);
    static WireValue structure(const QMap<QString, WireValue> &members);
    static WireValue array(const QList<WireValue> &items);

    bool is(Type t) const { return type == t; }
    bool has(const QString &name) const { return type == Type::Struct && members.contains(name); }
    // The member, or a null value when absent.
    WireValue member(const QString &name) const;
    qint64 toInt() const { return scalar.trimmed().toLongLong(); }
    bool isTrue() const { return type == Type::Boolean && scalar.trimmed() == QLatin1String("1"); }
};

struct WireCall
{
    QString method;
    QList<WireValue> params;
};

// Throws WireError for anything but a well-formed methodCall.
WireCall parseCall(const QByteArray &body);
QByteArray writeResponse(const WireValue &value);
// A fault; an integer code goes out as <int>, other text as <string>.
QByteArray writeFault(const QString &code, const QString &text, bool codeAsString = false);

} // namespace Doubles
