/*
 * Translates between QVariant trees and XML-RPC documents. buildCall writes a request by letting
 * writeValue recurse through structs and arrays, and parseResponse runs a one-use Parser that
 * pulls tokens from the reader and builds the same kind of tree. Input that does not fit raises an
 * exception in either direction: std::invalid_argument when writing, ParseError when reading.
 * Callers then take the tree apart with member, text and toInt, which return empty or zero results
 * instead of throwing.
 */
#include "sdk/WebSubmit/protocols/XmlRpc.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace Harbek::WebSubmit::XmlRpc {

namespace {

// Bounds the recursion of both writeValue and the Parser, so that a deeply nested value raises an
// exception before it can exhaust the stack. The outermost value has depth 0, so 65 levels pass
// and the 66th is refused.
constexpr int MaxDepth = 64;

// Characters XML 1.0 cannot carry are dropped; a carriage return travels as a character
// reference, since a parser folds a literal one into the line feed after it.
void writeText(QXmlStreamWriter &w, const QString &s)
{
    // Collects plain text until a carriage return forces it out, because the character reference
    // has to be written between two runs of text. For a, CR, LF, b the writer gets the text a,
    // then the reference, then LF and b together.
    QString chunk;
    chunk.reserve(s.size());
    auto flush = [&] {
        if (!chunk.isEmpty())
            w.writeCharacters(chunk);
        chunk.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        // A character beyond U+FFFF takes two UTF-16 units. Both are copied together and the index
        // steps over the second; a half without its partner falls through to the next test and is
        // dropped.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            chunk += c;
            chunk += s.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u == u'\r') {
            flush();
            w.writeEntityReference(QStringLiteral("#13"));
            continue;
        }
        // Of the control characters below 0x20, only tab and line feed get past this point; the
        // carriage return was handled above.
        if (u < 0x20 && u != u'\t' && u != u'\n')
            continue;
        chunk += c;
    }
    flush();
}

// Writes one value element and calls itself with depth + 1 for the contents of structs and arrays.
// A throw leaves the document half written, which does no harm because buildCall then returns
// nothing and its buffer is discarded.
void writeValue(QXmlStreamWriter &w, const QVariant &v, int depth)
{
    if (depth > MaxDepth)
        throw std::invalid_argument("XML-RPC value nested too deeply");
    w.writeStartElement(QStringLiteral("value"));
    switch (v.typeId()) {
    case QMetaType::QString:
        w.writeStartElement(QStringLiteral("string"));
        writeText(w, v.toString());
        w.writeEndElement();
        break;
    case QMetaType::Bool:
        w.writeTextElement(QStringLiteral("boolean"), v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // 2147483647 is written, while 2147483648 throws instead of being cut to 32 bits. The i8
        // type that the Parser reads is not used here, so a caller with a larger number has to
        // pass it as a string.
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw std::invalid_argument("XML-RPC <int> holds 32 bits");
        w.writeTextElement(QStringLiteral("int"), QString::number(n));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw std::invalid_argument("XML-RPC <double> has no infinity or NaN");
        // Fixed notation keeps exponents out of the text, since the XML-RPC double is only digits
        // with a decimal point. The shortest precision writes just the digits needed to read the
        // same number back, so 0.1 stays 0.1.
        w.writeTextElement(QStringLiteral("double"), QString::number(d, 'f', QLocale::FloatingPointShortest));
        break;
    }
    case QMetaType::QDateTime:
        // The clock fields are written as the QDateTime holds them and its zone is lost: 09:30 at
        // +02:00 goes out as 09:30. A caller that needs GMT must convert to UTC beforehand.
        w.writeTextElement(
            QStringLiteral("dateTime.iso8601"), v.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("base64"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Converting to a map gives both container types one loop and writes the members sorted by
        // name, not in the order of insertion.
        const QVariantMap map = v.toMap();
        w.writeStartElement(QStringLiteral("struct"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeStartElement(QStringLiteral("member"));
            w.writeStartElement(QStringLiteral("name"));
            writeText(w, it.key());
            w.writeEndElement();
            writeValue(w, it.value(), depth + 1);
            w.writeEndElement();
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // toList turns a QStringList into a list of string variants, so both types share the loop.
        // An empty list still gets its data element.
        const QVariantList list = v.toList();
        w.writeStartElement(QStringLiteral("array"));
        w.writeStartElement(QStringLiteral("data"));
        for (const QVariant &item : list)
            writeValue(w, item, depth + 1);
        w.writeEndElement();
        w.writeEndElement();
        break;
    }
    // A null variant ends up here too, even deep inside a container, and then the whole call is
    // refused. An optional struct member must therefore be left out, not set to null.
    default:
        throw std::invalid_argument(
            std::string("no XML-RPC type for a value of type ") + (v.isValid() ? v.typeName() : "(null)"));
    }
    w.writeEndElement();
}

// Returns a QDateTime when the text is a real date and time, otherwise the text itself, so a
// reader of the value has to expect either type.
QVariant parseDateTime(const QString &text)
{
    // Dashes and colons are optional, which admits the compact XML-RPC form as well as the
    // extended ISO one. Fractions of a second are matched but not captured, so they are lost.
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-?(\d{2})-?(\d{2})T(\d{2}):?(\d{2}):?(\d{2})(?:\.\d+)?(Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return text; // e.g. WordPress's 00000000T00:00:00 for "no date": keep the text
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // Text of the right shape can still name no real moment, such as month 13 or hour 24, and it
    // then stays text.
    if (!date.isValid() || !time.isValid())
        return text;
    const QString zone = m.captured(7);
    if (zone.isEmpty())
        return QDateTime(date, time); // no zone: the server's local time, as it stands
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC);
    // Without sign and colon the zone is four digits. For -03:30 they are 0330, giving 3 * 3600 +
    // 30 * 60 = 12600 seconds, negated to -12600, so 10:00 there becomes 13:30 UTC.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int offset = (digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60) * (zone.startsWith(u'-') ? -1 : 1);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

// Recursive descent over a pull reader. The functions that read a value or one of its parts start
// with the reader on the opening tag and finish on the matching closing tag; the caller then uses
// next() to move on. A new branch must keep to this, or the following requireEnd fails on correct
// input. The reader only moves forward, so an instance parses one body.
class Parser
{
public:
    explicit Parser(const QByteArray &body)
        : m_reader(body)
    { }

    Response parse()
    {
        Response response;
        expectStart(u"methodResponse");
        next();
        if (isStart(u"params")) {
            next();
            // An empty params element is accepted and leaves response.value an invalid variant.
            if (isStart(u"param")) {
                next();
                requireStart(u"value");
                response.value = parseValue(0);
                next();
                requireEnd(u"param");
                next();
                if (isStart(u"param"))
                    fail("a methodResponse carries one param");
            }
            requireEnd(u"params");
        } else if (isStart(u"fault")) {
            next();
            requireStart(u"value");
            const QVariant fault = parseValue(0);
            if (fault.typeId() != QMetaType::QVariantMap)
                fail("a fault carries a struct");
            const QVariantMap map = fault.toMap();
            // One of the two members is enough; text() turns the absent one into an empty string.
            if (!map.contains(QStringLiteral("faultCode")) && !map.contains(QStringLiteral("faultString")))
                fail("a fault struct has faultCode and faultString");
            response.isFault = true;
            response.faultCode = text(map.value(QStringLiteral("faultCode")));
            response.faultString = text(map.value(QStringLiteral("faultString")));
            next();
            requireEnd(u"fault");
        } else {
            fail("a methodResponse holds params or a fault");
        }
        next();
        requireEnd(u"methodResponse");
        // Nothing but comments and white space may follow the root.
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_reader.isStartElement() || (m_reader.isCharacters() && !m_reader.isWhitespace()))
                fail("content after the methodResponse");
            checkToken();
        }
        if (m_reader.hasError())
            fail(m_reader.errorString().toStdString());
        return response;
    }

private:
    QXmlStreamReader m_reader;

    [[noreturn]] void fail(const std::string &why)
    {
        // The reader's current line is added to the message, which points to where parsing
        // stopped.
        throw ParseError(why + " (line " + std::to_string(m_reader.lineNumber()) + ")");
    }

    void checkToken()
    {
        // This runs after each step of the reader, so a DTD ends the parse before the root element
        // is reached.
        if (m_reader.tokenType() == QXmlStreamReader::DTD)
            fail("a DTD is not accepted");
        if (m_reader.hasError())
            fail(m_reader.errorString().toStdString());
    }

    // Advances to the next element boundary, skipping white space, comments and processing
    // instructions; text there is an error.
    void next()
    {
        while (true) {
            // atEnd() is also true after a reader error, so the two cases are told apart to report
            // the real cause.
            if (m_reader.atEnd())
                fail(m_reader.hasError() ? m_reader.errorString().toStdString() : std::string("unexpected end"));
            m_reader.readNext();
            checkToken();
            switch (m_reader.tokenType()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    fail("unexpected text");
                break;
            case QXmlStreamReader::EndDocument:
                fail("unexpected end");
            default:
                break;
            }
        }
    }

    bool isStart(QStringView name) const { return m_reader.isStartElement() && m_reader.name() == name; }
    bool isEnd(QStringView name) const { return m_reader.isEndElement() && m_reader.name() == name; }
    void requireStart(QStringView name)
    {
        if (!isStart(name))
            fail("expected <" + name.toString().toStdString() + ">");
    }
    void requireEnd(QStringView name)
    {
        if (!isEnd(name))
            fail("expected </" + name.toString().toStdString() + ">");
    }
    void expectStart(QStringView name)
    {
        next();
        requireStart(name);
    }

    // The text of a scalar element; leaves the reader on its end tag.
    QString scalarText()
    {
        // A child element inside a scalar makes the reader raise an error, which checkToken then
        // turns into a ParseError.
        const QString t = m_reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkToken();
        return t;
    }

    // At <value>; leaves the reader on </value>.
    QVariant parseValue(int depth)
    {
        if (depth > MaxDepth)
            fail("value nested too deeply");
        // Gathers text over several tokens, because a comment can split it: ab, a comment and cd
        // read as abcd. The white space of an untyped string is kept, and an empty value element
        // gives an empty string, not an invalid variant.
        QString bare;
        while (true) {
            if (m_reader.atEnd())
                fail("unexpected end in <value>");
            m_reader.readNext();
            checkToken();
            if (m_reader.isCharacters()) {
                bare += m_reader.text();
                continue;
            }
            if (m_reader.isEndElement())
                return bare; // <value>text</value>: a string
            if (m_reader.isStartElement())
                break;
        }
        // Indentation around the type element is harmless, but other text would leave it unclear
        // which of the two is the value.
        if (!bare.trimmed().isEmpty())
            fail("text beside a typed value");
        const QVariant v = parseTyped(depth);
        // parseTyped stops on the closing tag of the type element. The next boundary must close
        // the value, so a second typed element fails here.
        next();
        requireEnd(u"value");
        return v;
    }

    QVariant parseTyped(int depth)
    {
        const QString type = m_reader.name().toString();
        if (type == QLatin1String("string"))
            return scalarText();
        // The result's type follows the tag, not the size: i8 always gives a 64-bit variant, the
        // other two an int. 2147483648 is therefore fine as i8 and an error as int or i4.
        if (type == QLatin1String("int") || type == QLatin1String("i4") || type == QLatin1String("i8")) {
            bool ok = false;
            const qlonglong n = scalarText().trimmed().toLongLong(&ok);
            if (!ok)
                fail("not an integer");
            if (type == QLatin1String("i8"))
                return n;
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                fail("integer out of 32-bit range");
            return int(n);
        }
        if (type == QLatin1String("boolean")) {
            // The words true and false are accepted in any letter case besides the digits 1 and 0.
            const QString t = scalarText().trimmed().toLower();
            if (t == QLatin1String("1") || t == QLatin1String("true"))
                return true;
            if (t == QLatin1String("0") || t == QLatin1String("false"))
                return false;
            fail("not a boolean");
        }
        if (type == QLatin1String("double")) {
            bool ok = false;
            const double d = scalarText().trimmed().toDouble(&ok);
            if (!ok)
                fail("not a double");
            return d;
        }
        if (type == QLatin1String("dateTime.iso8601"))
            return parseDateTime(scalarText().trimmed());
        if (type == QLatin1String("base64")) {
            // Encoders commonly break base64 into lines, and the strict decoding below would
            // refuse the breaks, so white space is removed first. Any other foreign character
            // still fails.
            QByteArray data = scalarText().toLatin1();
            data.replace(' ', QByteArray())
                .replace('\n', QByteArray())
                .replace('\r', QByteArray())
                .replace('\t', QByteArray());
            auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail("bad base64");
            return decoded.decoded;
        }
        if (type == QLatin1String("nil")) {
            // Called for its effect on the reader: it moves to the closing tag and refuses child
            // elements. Text inside is ignored.
            scalarText();
            return QVariant();
        }
        if (type == QLatin1String("struct"))
            return parseStruct(depth);
        if (type == QLatin1String("array"))
            return parseArray(depth);
        fail("unknown XML-RPC type <" + type.toStdString() + ">");
    }

    QVariant parseStruct(int depth)
    {
        QVariantMap map;
        while (true) {
            next();
            if (isEnd(u"struct"))
                return map;
            requireStart(u"member");
            QString name;
            QVariant value;
            bool haveName = false;
            bool haveValue = false;
            // Name and value may come in either order. A second one of either kind misses both
            // conditions and fails.
            while (true) {
                next();
                if (isEnd(u"member"))
                    break;
                if (isStart(u"name") && !haveName) {
                    name = scalarText();
                    haveName = true;
                } else if (isStart(u"value") && !haveValue) {
                    value = parseValue(depth + 1);
                    haveValue = true;
                } else {
                    fail("a member holds one name and one value");
                }
            }
            if (!haveName || !haveValue)
                fail("a member holds one name and one value");
            // When a struct repeats a name, the last value replaces the earlier one.
            map.insert(name, value);
        }
    }

    QVariant parseArray(int depth)
    {
        QVariantList list;
        // The array must hold exactly one data element; the check after the loop refuses anything
        // that follows it.
        next();
        requireStart(u"data");
        while (true) {
            next();
            if (isEnd(u"data"))
                break;
            requireStart(u"value");
            list.append(parseValue(depth + 1));
        }
        next();
        requireEnd(u"array");
        return list;
    }
};

} // namespace

// Parameters are written in list order, since XML-RPC identifies them by position. The writer
// encodes to UTF-8, and the params element is present even for an empty list.
QByteArray buildCall(const QString &method, const QVariantList &params)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("methodCall"));
    w.writeStartElement(QStringLiteral("methodName"));
    writeText(w, method);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("params"));
    for (const QVariant &param : params) {
        w.writeStartElement(QStringLiteral("param"));
        writeValue(w, param, 0);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

Response parseResponse(const QByteArray &body)
{
    return Parser(body).parse();
}

// Null variants, structs and arrays give an empty string, so the result of member() can be passed
// in unchecked.
QString text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // A whole double loses its fraction, so an id sent as 5.0 reads as 5, the same as one sent
        // as an integer.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return QString();
    }
}

// Integers, strings holding a decimal integer and whole doubles convert; a boolean, date or byte
// array does not. Failure returns 0, so a caller for whom 0 is a real value has to pass ok.
qint64 toInt(const QVariant &value, bool *ok)
{
    bool good = false;
    qint64 n = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        n = value.toLongLong();
        good = true;
        break;
    case QMetaType::QString:
        n = value.toString().trimmed().toLongLong(&good);
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The limit lies just below 2 to the power of 53 (about 9.007e15), up to which a double
        // holds each integer exactly, and it keeps the cast in range. 12.0 gives 12, while 12.5
        // and NaN are refused.
        good = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
        n = good ? qint64(d) : 0;
        break;
    }
    default:
        break;
    }
    if (ok)
        *ok = good;
    return good ? n : 0;
}

// An absent member and one sent as nil both come back as an invalid variant, so the result does
// not tell them apart.
QVariant member(const QVariant &value, const QString &name)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return QVariant();
    return value.toMap().value(name);
}

} // namespace Harbek::WebSubmit::XmlRpc
