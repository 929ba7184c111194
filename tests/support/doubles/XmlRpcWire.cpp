/*
 * Parses an XML-RPC request body into a WireCall and renders a response or fault as UTF-8 bytes.
 * Reading is a recursive descent over a single forward-only QXmlStreamReader: call() walks the
 * outer frame and hands each parameter to value(), which calls itself for structs and arrays. Both
 * share that cursor, so each step relies on the token the previous one stopped at. Writing is a
 * matching recursion that appends to one string. Malformed input surfaces as WireError, with no
 * partial call returned.
 */
#include "support/doubles/XmlRpcWire.h"

#include <QXmlStreamReader>

namespace Doubles {

WireValue WireValue::string(const QString &s)
{
    WireValue v;
    v.type = Type::String;
    v.scalar = s;
    return v;
}

WireValue WireValue::integer(qint64 n)
{
    WireValue v;
    v.type = Type::Int;
    v.scalar = QString::number(n);
    return v;
}

WireValue WireValue::boolean(bool b)
{
    WireValue v;
    v.type = Type::Boolean;
    // The digits are the wire form: isTrue() and the reader compare with "1" and "0", not with
    // words.
    v.scalar = b ? QStringLiteral("1") : QStringLiteral("0");
    return v;
}

WireValue WireValue::structure(const QMap<QString, WireValue> &members)
{
    WireValue v;
    v.type = Type::Struct;
    v.members = members;
    return v;
}

WireValue WireValue::array(const QList<WireValue> &items)
{
    WireValue v;
    v.type = Type::Array;
    v.items = items;
    return v;
}

WireValue WireValue::member(const QString &name) const
{
    // A default WireValue is an empty String, so Nil is set explicitly to tell an absent member
    // from one sent empty. Anything but a struct normally has no members and gives Nil too.
    WireValue none;
    none.type = Type::Nil;
    return members.value(name, none);
}

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &body)
        : r(body)
    { }

    WireCall call()
    {
        WireCall c;
        element(QStringLiteral("methodCall"));
        element(QStringLiteral("methodName"));
        c.method = r.readElementText();
        // readElementText() reports trouble only through the reader's error state, so check() must
        // follow it to turn that into a WireError.
        check();
        step();
        // A call without parameters may leave out <params>; the cursor is then already on
        // </methodCall>.
        if (isStart(QStringLiteral("params"))) {
            while (true) {
                // Moves from <params> or the last </param> to the next tag. An empty <params/>
                // ends the loop at once.
                step();
                if (isEnd(QStringLiteral("params")))
                    break;
                expectStart(QStringLiteral("param"));
                element(QStringLiteral("value"));
                c.params << value();
                step();
                expectEnd(QStringLiteral("param"));
            }
            step();
        }
        expectEnd(QStringLiteral("methodCall"));
        // Comments and whitespace may trail the root element. The loop also stops on a reader
        // error, which is why check() runs once more after it.
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement())
                throw WireError("content after methodCall");
        }
        check();
        return c;
    }

private:
    QXmlStreamReader r;

    void check()
    {
        // The DTD is the current token for just one readNext(), so this has to run after each
        // token to catch it.
        if (r.tokenType() == QXmlStreamReader::DTD)
            throw WireError("DTD");
        if (r.hasError())
            throw WireError(r.errorString().toStdString());
    }
    // Moves to the next start or end tag, passing over whitespace, comments and the XML
    // declaration. Other text between tags is an error, so this can't be used where a value's own
    // text may stand.
    void step()
    {
        while (!r.atEnd()) {
            r.readNext();
            check();
            if (r.isStartElement() || r.isEndElement())
                return;
            if (r.isCharacters() && !r.isWhitespace())
                throw WireError("stray text: " + r.text().toString().toStdString());
        }
        throw WireError("unexpected end");
    }
    bool isStart(const QString &n) const { return r.isStartElement() && r.name() == n; }
    bool isEnd(const QString &n) const { return r.isEndElement() && r.name() == n; }
    void expectStart(const QString &n)
    {
        if (!isStart(n))
            throw WireError("expected <" + n.toStdString() + "> at " + r.name().toString().toStdString());
    }
    void expectEnd(const QString &n)
    {
        if (!isEnd(n))
            throw WireError("expected </" + n.toStdString() + ">");
    }
    void element(const QString &n)
    {
        step();
        expectStart(n);
    }

    // Expects the cursor on <value> and leaves it on the matching </value>; the callers and the
    // recursion depend on both. Text with no type element is a string: <value>abc</value> gives
    // "abc" and <value/> gives an empty string.
    WireValue value()
    {
        QString text;
        while (true) {
            r.readNext();
            check();
            if (r.isCharacters()) {
                // Text can arrive in several pieces, for instance around a comment, so it is
                // appended. Indentation before a type element also lands here and is dropped.
                text += r.text();
            } else if (r.isEndElement()) {
                return WireValue::string(text);
            } else if (r.isStartElement()) {
                break;
            } else if (r.atEnd()) {
                throw WireError("unexpected end");
            }
        }
        WireValue v;
        // Copied because name() refers to the current token, and t is still needed for the error
        // message after the cursor has moved on.
        const QString t = r.name().toString();
        if (t == QLatin1String("struct")) {
            v.type = WireValue::Type::Struct;
            while (true) {
                step();
                if (isEnd(QStringLiteral("struct")))
                    break;
                expectStart(QStringLiteral("member"));
                element(QStringLiteral("name"));
                const QString name = r.readElementText();
                check();
                element(QStringLiteral("value"));
                // The nested call stops on this member's </value>, so the next step() must find
                // </member>. A repeated name replaces the earlier value.
                v.members.insert(name, value());
                step();
                expectEnd(QStringLiteral("member"));
            }
        } else if (t == QLatin1String("array")) {
            v.type = WireValue::Type::Array;
            element(QStringLiteral("data"));
            while (true) {
                step();
                if (isEnd(QStringLiteral("data")))
                    break;
                expectStart(QStringLiteral("value"));
                v.items << value();
            }
            step();
            expectEnd(QStringLiteral("array"));
        } else {
            // <i4> and <int> become the same type, so the spelling is lost. Names outside this
            // table, such as <nil/>, are refused.
            static const QMap<QString, WireValue::Type> scalars {
                { QStringLiteral("string"), WireValue::Type::String },
                { QStringLiteral("int"), WireValue::Type::Int },
                { QStringLiteral("i4"), WireValue::Type::Int },
                { QStringLiteral("boolean"), WireValue::Type::Boolean },
                { QStringLiteral("double"), WireValue::Type::Double },
                { QStringLiteral("dateTime.iso8601"), WireValue::Type::DateTime },
                { QStringLiteral("base64"), WireValue::Type::Base64 },
            };
            if (!scalars.contains(t))
                throw WireError("unknown type " + t.toStdString());
            v.type = scalars.value(t);
            v.scalar = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            check();
            // Int ignores surrounding blanks but must fit 32 bits: " 42 " passes, while 2147483648
            // and empty text fail. Boolean must be exactly 0 or 1. The other scalars stay as the
            // text received.
            bool ok = true;
            if (v.type == WireValue::Type::Int)
                v.scalar.trimmed().toInt(&ok);
            if (v.type == WireValue::Type::Boolean)
                ok = v.scalar == QLatin1String("0") || v.scalar == QLatin1String("1");
            if (!ok)
                throw WireError("bad " + t.toStdString() + " value " + v.scalar.toStdString());
        }
        // Every branch ends on its type's closing tag, so a second type element inside the same
        // <value> fails here.
        step();
        expectEnd(QStringLiteral("value"));
        return v;
    }
};

// Works in one pass, so the ampersands it adds are not escaped again: "a<b" becomes "a&lt;b".
// Quotes stay as they are because the result goes only into element text.
QString escape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        // An XML parser turns a literal carriage return into a newline; the character reference
        // brings it through intact.
        case u'\r':
            out += QStringLiteral("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only strings and member names go through escape(). The other scalars are appended as held, so
// they must already be valid element text.
void write(QString &out, const WireValue &v)
{
    out += QStringLiteral("<value>");
    switch (v.type) {
    case WireValue::Type::String:
        out += QStringLiteral("<string>") + escape(v.scalar) + QStringLiteral("</string>");
        break;
    case WireValue::Type::Int:
        out += QStringLiteral("<int>") + v.scalar + QStringLiteral("</int>");
        break;
    case WireValue::Type::Boolean:
        out += QStringLiteral("<boolean>") + v.scalar + QStringLiteral("</boolean>");
        break;
    case WireValue::Type::Double:
        out += QStringLiteral("<double>") + v.scalar + QStringLiteral("</double>");
        break;
    case WireValue::Type::DateTime:
        out += QStringLiteral("<dateTime.iso8601>") + v.scalar + QStringLiteral("</dateTime.iso8601>");
        break;
    case WireValue::Type::Base64:
        out += QStringLiteral("<base64>") + v.scalar + QStringLiteral("</base64>");
        break;
    case WireValue::Type::Struct:
        out += QStringLiteral("<struct>");
        // QMap iterates in key order, so members come out sorted by name whatever order they were
        // added in.
        for (auto it = v.members.cbegin(); it != v.members.cend(); ++it) {
            out += QStringLiteral("<member><name>") + escape(it.key()) + QStringLiteral("</name>");
            write(out, it.value());
            out += QStringLiteral("</member>");
        }
        out += QStringLiteral("</struct>");
        break;
    case WireValue::Type::Array:
        out += QStringLiteral("<array><data>");
        for (const WireValue &item : v.items)
            write(out, item);
        out += QStringLiteral("</data></array>");
        break;
    case WireValue::Type::Nil:
        out += QStringLiteral("<nil/>");
        break;
    }
    out += QStringLiteral("</value>");
}

} // namespace

WireCall parseCall(const QByteArray &body)
{
    return Reader(body).call();
}

QByteArray writeResponse(const WireValue &value)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse><params><param>");
    write(out, value);
    out += QStringLiteral("</param></params></methodResponse>\n");
    return out.toUtf8();
}

QByteArray writeFault(const QString &code, const QString &text, bool codeAsString)
{
    bool numeric = false;
    // "4" goes out as <int>, or as <string> when codeAsString is set. "abc", empty text and
    // numbers beyond 32 bits go out as strings. An integer is rewritten from its value, so "007"
    // becomes 7.
    code.toInt(&numeric);
    const WireValue codeValue = numeric && !codeAsString ? WireValue::integer(code.toInt()) : WireValue::string(code);
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<methodResponse><fault>");
    write(out,
        WireValue::structure({ { QStringLiteral("faultCode"), codeValue },
            { QStringLiteral("faultString"), WireValue::string(text) } }));
    out += QStringLiteral("</fault></methodResponse>\n");
    return out.toUtf8();
}

} // namespace Doubles
