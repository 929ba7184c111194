/*
 * Checks the XML-RPC codec and the small text, address and settings rules that posting depends on,
 * without a network. What the codec writes is read back by the test doubles' own parser, and what
 * it reads comes mostly from XML typed out here, so a mistake shared by writer and reader can't
 * hide. The later tests call LjClient, LjPosting, RoutineSupport, UrlPolicy and SiteConfig
 * directly with fixed inputs. Table-driven tests come in pairs: the slot ending in _data fills
 * named columns, and its partner fetches them by the same names. The tests share no state, so
 * their order doesn't matter.
 */
#include "sdk/WebSubmit/http/PostError.h"
#include "sdk/WebSubmit/http/SiteConfig.h"
#include "sdk/WebSubmit/protocols/LjClient.h"
#include "sdk/WebSubmit/protocols/XmlRpc.h"
#include "sdk/WebSubmit/routines/LjPosting.h"
#include "sdk/WebSubmit/routines/RoutineSupport.h"
#include "support/TestRegistry.h"
#include "support/doubles/XmlRpcWire.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Harbek::WebSubmit;
using Doubles::WireValue;

namespace {

// The fragment goes in unescaped, so callers can pass broken XML on purpose. Faults and wrong root
// elements don't fit this frame, and their tests spell out the whole body.
QByteArray response(const QByteArray &valueXml)
{
    return "<?xml version=\"1.0\"?>\n<methodResponse><params><param>" + valueXml + "</param></params></methodResponse>";
}

// Reads what the codec wrote with the doubles' separate reader: one param.
WireValue writtenParam(const QVariant &value)
{
    // The braces make a list of one argument, so a list passed as value stays a single array param
    // instead of being spread over several.
    const Doubles::WireCall call = Doubles::parseCall(XmlRpc::buildCall(QStringLiteral("m"), { value }));
    // QVERIFY can't be used here: on failure it does a bare return, which a function returning a
    // value doesn't allow. An exception ends the test instead, before first() could touch an empty
    // list.
    if (call.params.size() != 1)
        throw std::runtime_error("one param expected");
    return call.params.first();
}

} // namespace

// Qt Test finds the private slots by name through the meta-object. A slot with a _data partner
// runs once per row, and renaming one of the two without the other breaks the pair.
class WebSubmitCodecTest final : public QObject
{
    Q_OBJECT

private slots:
    void writesEachType_data()
    {
        // The values of a row are streamed in the order of these columns, and QFETCH later looks
        // them up by name and exact type. The wire type travels as a plain int so that the enum
        // needn't be registered with Qt's meta-type system.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("scalar");
        using T = WireValue::Type;
        QTest::newRow("string") << QVariant(QStringLiteral("文本")) << int(T::String) << QStringLiteral("文本");
        // A null QString inside a QVariant is still a valid variant of string type, so it is
        // written as an empty string. Only a variant holding nothing is refused, as
        // refusesValuesWithoutAType shows.
        QTest::newRow("empty string") << QVariant(QString()) << int(T::String) << QString();
        QTest::newRow("int") << QVariant(-7) << int(T::Int) << QStringLiteral("-7");
        // What counts is the value, not the C++ type: 2147483647 is the largest 32-bit integer, so
        // this qint64 still goes out as an ordinary int.
        QTest::newRow("int64 in range") << QVariant(qint64(2147483647)) << int(T::Int) << QStringLiteral("2147483647");
        QTest::newRow("true") << QVariant(true) << int(T::Boolean) << QStringLiteral("1");
        QTest::newRow("false") << QVariant(false) << int(T::Boolean) << QStringLiteral("0");
        QTest::newRow("double") << QVariant(1.5) << int(T::Double) << QStringLiteral("1.5");
        // XML-RPC doubles have no exponent form, while the usual short formatting would turn this
        // number into 1e-06.
        QTest::newRow("small double, no exponent")
            << QVariant(0.000001) << int(T::Double) << QStringLiteral("0.000001");
        // The clock reading is written as it stands, in the compact form without a zone mark.
        QTest::newRow("dateTime") << QVariant(QDateTime(QDate(2026, 1, 5), QTime(14, 30, 0))) << int(T::DateTime)
                                  << QStringLiteral("20260105T14:30:00");
        // The length 4 is given because the data starts with a zero byte, at which a plain C
        // string would end. The bytes 00 ff 6f 6b become AP9v for the first three and aw== for the
        // last.
        QTest::newRow("base64") << QVariant(QByteArray("\x00\xffok", 4)) << int(T::Base64)
                                << QStringLiteral("AP9vaw==");
    }
    void writesEachType()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, scalar);
        const WireValue v = writtenParam(value);
        // The type is compared before the text because the text alone is ambiguous: "1" would fit
        // a boolean as well as an int.
        QCOMPARE(int(v.type), type);
        QCOMPARE(v.scalar, scalar);
    }

    void writesNestedStructsAndArrays()
    {
        QVariantMap terms;
        // A QStringList is a type of its own, not a QVariantList, and has to come out as an array
        // of strings all the same.
        terms.insert(QStringLiteral("post_tag"), QStringList { QStringLiteral("tag one"), QStringLiteral("标签二") });
        QVariantMap content;
        content.insert(QStringLiteral("post_title"), QStringLiteral("My title"));
        content.insert(QStringLiteral("terms_names"), terms);
        content.insert(QStringLiteral("empty"), QVariantList());
        // The content struct goes fourth, after the number and the two strings, which is why the
        // lookups below use params[3].
        const Doubles::WireCall call = Doubles::parseCall(
            XmlRpc::buildCall(QStringLiteral("wp.newPost"), { 0, QStringLiteral("u"), QStringLiteral("p"), content }));
        QCOMPARE(call.method, QStringLiteral("wp.newPost"));
        QCOMPARE(call.params.size(), 4);
        QVERIFY(call.params[0].is(WireValue::Type::Int));
        const WireValue tags = call.params[3].member(QStringLiteral("terms_names")).member(QStringLiteral("post_tag"));
        QVERIFY(tags.is(WireValue::Type::Array));
        QCOMPARE(tags.items.size(), 2);
        // The second item is looked at, so both the order of the array and the non-ASCII text
        // inside a nested value are covered.
        QCOMPARE(tags.items[1].scalar, QStringLiteral("标签二"));
        // An empty list must still arrive as an array with no items; leaving the member out or
        // sending an empty string would change what the server sees.
        QVERIFY(call.params[3].member(QStringLiteral("empty")).is(WireValue::Type::Array));
        QVERIFY(call.params[3].member(QStringLiteral("empty")).items.isEmpty());
    }

    void escapesStrings_data()
    {
        // The second column is what a reader gets after decoding. It differs from the first only
        // where XML 1.0 has no way to carry a character.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("arrives");
        QTest::newRow("markup") << QStringLiteral("<p>a & b</p>") << QStringLiteral("<p>a & b</p>");
        // XML forbids a bare ]]> in character data, so its > needs escaping, although > is
        // harmless elsewhere.
        QTest::newRow("cdata end") << QStringLiteral("x]]>y") << QStringLiteral("x]]>y");
        // The ampersands need escaping even though the text already looks escaped. Sent as they
        // are, they would reach the reader as "& <".
        QTest::newRow("entity-looking text") << QStringLiteral("&amp; &#60;") << QStringLiteral("&amp; &#60;");
        // An XML parser turns a literal CR LF, or a lone CR, into LF. To survive, a carriage
        // return must travel as a character reference; otherwise "a\r\nb\rc" would arrive as
        // "a\nb\nc".
        QTest::newRow("carriage return kept") << QStringLiteral("a\r\nb\rc") << QStringLiteral("a\r\nb\rc");
        QTest::newRow("chinese and emoji") << QStringLiteral("中文😀标题") << QStringLiteral("中文😀标题");
        // XML 1.0 allows tab but neither 0x01 nor 0x0b. The literal is cut into pieces because b
        // and c are hex digits: "\x01b" in one piece would be the single character 0x1b.
        QTest::newRow("control characters dropped") << QStringLiteral("a\x01"
                                                                      "b\x0b"
                                                                      "c\td")
                                                    << QStringLiteral("abc\td");
        // Half of a surrogate pair is no character and has no valid UTF-8 form, so it is dropped,
        // while the emoji above, a full pair, goes through.
        QTest::newRow("lone surrogate dropped")
            << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QStringLiteral("ab");
        QTest::newRow("leading and trailing space") << QStringLiteral("  x  ") << QStringLiteral("  x  ");
    }
    void escapesStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, arrives);
        const QByteArray body = XmlRpc::buildCall(QStringLiteral("m"), { text });
        QCOMPARE(writtenParam(text).scalar, arrives);
        // This matters for the markup row: a CDATA section would pass the comparison above, but it
        // would leave a raw <p> in the body.
        QVERIFY(!body.contains("<p>"));
        // And the codec reads such a string back intact.
        QCOMPARE(XmlRpc::parseResponse(Doubles::writeResponse(WireValue::string(arrives))).value.toString(), arrives);
    }

    void refusesValuesWithoutAType_data()
    {
        QTest::addColumn<QVariant>("value");
        // The codec is stricter when writing than when reading: readsEachType accepts nil and i8,
        // yet neither is sent.
        QTest::newRow("null") << QVariant();
        // 1 << 40 is 1099511627776, far above the 32-bit limit. It is refused rather than cut down
        // to a wrong number.
        QTest::newRow("64-bit integer") << QVariant(qint64(1) << 40);
        // NaN and the infinities have no decimal spelling, so there is nothing valid to write for
        // them.
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        // The refusal must reach into containers: the first item is fine, the second holds
        // nothing, and the whole call fails.
        QTest::newRow("nested null") << QVariant(QVariantList { 1, QVariant() });
    }
    void refusesValuesWithoutAType()
    {
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, XmlRpc::buildCall(QStringLiteral("m"), { value }));
    }

    void readsEachType_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("string") << QByteArray("<value><string>a &amp; b</string></value>")
                                << QVariant(QStringLiteral("a & b"));
        // Without a type element the text itself is the value, so its outer spaces belong to it.
        // In the int row further down, the spaces around 42 are dropped.
        QTest::newRow("bare value is a string")
            << QByteArray("<value> two words </value>") << QVariant(QStringLiteral(" two words "));
        // An empty value is an empty string, not null; null comes only from nil.
        QTest::newRow("empty value") << QByteArray("<value></value>") << QVariant(QString());
        QTest::newRow("empty string element") << QByteArray("<value><string/></value>") << QVariant(QString());
        QTest::newRow("int") << QByteArray("<value><int> 42 </int></value>") << QVariant(42);
        QTest::newRow("i4") << QByteArray("<value><i4>-3</i4></value>") << QVariant(-3);
        // An i8 is delivered as qint64, while int and i4 give a plain int. Code that checks the
        // variant's type has to expect both.
        QTest::newRow("i8") << QByteArray("<value><i8>1099511627776</i8></value>") << QVariant(qint64(1) << 40);
        QTest::newRow("boolean") << QByteArray("<value><boolean>1</boolean></value>") << QVariant(true);
        QTest::newRow("double") << QByteArray("<value><double>-2.25</double></value>") << QVariant(-2.25);
        // Servers wrap long base64 over several lines, so white space inside it is skipped. Other
        // foreign characters are refused, see refusesMalformedBodies.
        QTest::newRow("base64 with line breaks")
            << QByteArray("<value><base64>AP9v\n  aw==</base64></value>") << QVariant(QByteArray("\x00\xffok", 4));
        // With no zone given, the time is taken as local time; guessing UTC would shift it on most
        // machines.
        QTest::newRow("dateTime without zone")
            << QByteArray("<value><dateTime.iso8601>20260105T14:30:00</dateTime.iso8601></value>")
            << QVariant(QDateTime(QDate(2026, 1, 5), QTime(14, 30)));
        QTest::newRow("dateTime in UTC") << QByteArray(
            "<value><dateTime.iso8601>2026-01-05T14:30:00Z</dateTime.iso8601></value>")
                                         << QVariant(QDateTime(QDate(2026, 1, 5), QTime(14, 30), Qt::UTC));
        // The offset is worked off and the result is in UTC: 16:30 at +02:00 is 14:30 UTC.
        QTest::newRow("dateTime with offset")
            << QByteArray("<value><dateTime.iso8601>20260105T16:30:00+02:00</dateTime.iso8601></value>")
            << QVariant(QDateTime(QDate(2026, 1, 5), QTime(14, 30), Qt::UTC));
        // Month 00 and day 00 make no valid date. The text is handed on unchanged, so one unset
        // date doesn't make the whole response unreadable.
        QTest::newRow("WordPress empty date kept as text")
            << QByteArray("<value><dateTime.iso8601>00000000T00:00:00</dateTime.iso8601></value>")
            << QVariant(QStringLiteral("00000000T00:00:00"));
        QTest::newRow("nil") << QByteArray("<value><nil/></value>") << QVariant();
        // White space and comments between the structural elements are skipped. The same white
        // space in a value without child elements would be its text.
        QTest::newRow("array with comments and space") << QByteArray(
            "<value>\n <array> <!-- c --> <data>\n<value><int>1</int></value><value>b</value></data></array>\n</value>")
                                                       << QVariant(QVariantList { 1, QStringLiteral("b") });
        QVariantMap nested;
        nested.insert(QStringLiteral("k"), QVariantList { QVariantMap { { QStringLiteral("x"), true } } });
        QTest::newRow("struct in array in struct") << QByteArray(
            "<value><struct><member><name>k</name><value><array><data><value><struct><member><name>x</name>"
            "<value><boolean>1</boolean></value></member></struct></value></data></array></value></member>"
            "</struct></value>") << QVariant(nested);
    }
    void readsEachType()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QVariant, expected);
        const XmlRpc::Response r = XmlRpc::parseResponse(response(xml));
        QVERIFY(!r.isFault);
        // The types are compared first because QVariant's == lets numbers of different types
        // match, such as an int 42 and a qint64 42.
        QCOMPARE(r.value.typeId(), expected.typeId());
        QCOMPARE(r.value, expected);
        // Two QDateTime values are equal when they mark the same moment, whatever zone each
        // carries. The ISO text also shows the zone, with a Z for UTC.
        if (expected.typeId() == QMetaType::QDateTime) // a zone read as UTC, none as local time
            QCOMPARE(r.value.toDateTime().toString(Qt::ISODate), expected.toDateTime().toString(Qt::ISODate));
    }

    void readsTheRecordedChallenge()
    {
        // A real livejournal.com getchallenge response, and the protocol's worked example.
        const QByteArray body
            = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params><param><value><struct>\n"
              "<member><name>auth_scheme</name><value><string>c0</string></value></member>\n"
              "<member><name>server_time</name><value><int>1674771448</int></value></member>\n"
              "<member><name>challenge</name><value><string>c0:1674770400:1048:60:yeM13Zf4UeujVPDIapTv:"
              "03d7b6a66990e95ba17ced533b9b98d2</string></value></member>\n"
              "<member><name>expire_time</name><value><int>1674771508</int></value></member>\n"
              "</struct></value></param></params></methodResponse>";
        const XmlRpc::Response r = XmlRpc::parseResponse(body);
        // The challenge is hashed as a whole, so it must come out of the struct without a
        // character lost or trimmed.
        const QString challenge = XmlRpc::text(XmlRpc::member(r.value, QStringLiteral("challenge")));
        // 1674771508 - 1674771448 = 60. Taking the difference of two server times avoids comparing
        // either with the local clock.
        QCOMPARE(XmlRpc::toInt(XmlRpc::member(r.value, QStringLiteral("expire_time")))
                - XmlRpc::toInt(XmlRpc::member(r.value, QStringLiteral("server_time"))),
            60);
        QCOMPARE(LjClient::challengeResponse(challenge, QStringLiteral("pass")),
            QStringLiteral("df8faa1691fe3a9abc1cd07a2f1dfaa1"));
    }

    void readsFaults_data()
    {
        // Servers send faultCode as an int or as a string, so it is kept as text in both cases:
        // 101 and "101" look alike to the caller, and "Server" isn't lost.
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("expectedCode");
        QTest::newRow("int code") << QByteArray("<int>101</int>") << QStringLiteral("101");
        QTest::newRow("string code") << QByteArray("<string>Server</string>") << QStringLiteral("Server");
        QTest::newRow("digits as string") << QByteArray("<string>105</string>") << QStringLiteral("105");
    }
    void readsFaults()
    {
        QFETCH(QByteArray, code);
        QFETCH(QString, expectedCode);
        // The code is spliced in together with its type element. This body has no XML declaration,
        // which means UTF-8 by default, and the Chinese text in faultString depends on that.
        const QByteArray body = "<methodResponse><fault><value><struct><member><name>faultCode</name><value>" + code
            + "</value></member><member><name>faultString</name><value><string>Client error: a &lt;b&gt; 错误</string>"
              "</value></member></struct></value></fault></methodResponse>";
        const XmlRpc::Response r = XmlRpc::parseResponse(body);
        // A fault is a normal result, reported through isFault; ParseError is kept for bodies that
        // can't be read at all.
        QVERIFY(r.isFault);
        QCOMPARE(r.faultCode, expectedCode);
        QCOMPARE(r.faultString, QStringLiteral("Client error: a <b> 错误"));
    }

    void refusesMalformedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        // response() still adds its closing tags after the cut, so the parser meets </param> while
        // string and value are open.
        QTest::newRow("truncated") << response("<value><string>cut");
        // This is well-formed XML, so the XML reader alone wouldn't object; the root element has
        // to be checked too.
        QTest::newRow("html page") << QByteArray("<html><body>403 Forbidden</body></html>");
        QTest::newRow("methodCall root") << QByteArray("<methodCall><methodName>x</methodName></methodCall>");
        QTest::newRow("two params") << QByteArray(
            "<methodResponse><params><param><value>a</value></param><param><value>b</value>"
            "</param></params></methodResponse>");
        QTest::newRow("unknown type") << response("<value><float>1</float></value>");
        // A value holds either bare text or one type element. With both, it would be unclear which
        // of the two is meant.
        QTest::newRow("text beside type") << response("<value>x<int>1</int></value>");
        // One more than 2147483647. It would fit a qint64, but an int element promises 32 bits, so
        // it isn't widened.
        QTest::newRow("int out of range") << response("<value><int>2147483648</int></value>");
        QTest::newRow("bad boolean") << response("<value><boolean>yes</boolean></value>");
        QTest::newRow("bad base64") << response("<value><base64>!!!</base64></value>");
        QTest::newRow("member without value")
            << response("<value><struct><member><name>a</name></member></struct></value>");
        QTest::newRow("array without data") << response("<value><array><value>1</value></array></value>");
        QTest::newRow("fault without struct")
            << QByteArray("<methodResponse><fault><value><string>x</string></value></fault></methodResponse>");
        // The first part is a complete, valid response. The parser must read on to the end of the
        // input, not stop at the closing root tag.
        QTest::newRow("content after root") << (response("<value>a</value>") + "<extra/>");
        // Entity b stands for six copies of a, which is itself a string. Expanding such
        // definitions lets a short body grow without limit, so the response is refused instead.
        QTest::newRow("entity expansion") << QByteArray(
            "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
            "<methodResponse><params><param><value><string>&b;</string></value></param></params></methodResponse>");
        // 200 rounds open 600 elements and close none of them. The parser has to come back with a
        // ParseError rather than run out of stack.
        QByteArray deep;
        for (int i = 0; i < 200; ++i)
            deep += "<value><array><data>";
        QTest::newRow("nesting without end") << response(deep);
    }
    void refusesMalformedBodies()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(XmlRpc::ParseError, XmlRpc::parseResponse(body));
    }

    // Servers disagree on whether an id is an int or a string, so text() and toInt() take either.
    // The rows fix what each gives when the value doesn't suit it.
    void readsScalarsWhateverTheirType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("isNumber");
        QTest::newRow("int") << QVariant(1234) << QStringLiteral("1234") << qint64(1234) << true;
        // toInt() ignores the spaces around the digits, while text() returns them untouched.
        QTest::newRow("digit string") << QVariant(QStringLiteral(" 1234 ")) << QStringLiteral(" 1234 ") << qint64(1234)
                                      << true;
        QTest::newRow("i8") << QVariant(qint64(5000000000)) << QStringLiteral("5000000000") << qint64(5000000000)
                            << true;
        QTest::newRow("word") << QVariant(QStringLiteral("abc")) << QStringLiteral("abc") << qint64(0) << false;
        // A boolean has a text form but is not a number: toInt() gives 0 and reports failure, the
        // same as for a word.
        QTest::newRow("boolean") << QVariant(true) << QStringLiteral("1") << qint64(0) << false;
        QTest::newRow("struct") << QVariant(QVariantMap()) << QString() << qint64(0) << false;
    }
    void readsScalarsWhateverTheirType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QFETCH(bool, isNumber);
        QCOMPARE(XmlRpc::text(value), text);
        // ok starts as the opposite of the expected answer, so the test fails if toInt() leaves
        // the flag alone.
        bool ok = !isNumber;
        QCOMPARE(XmlRpc::toInt(value, &ok), number);
        QCOMPARE(ok, isNumber);
    }

    void splitsTags_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("commas") << QStringLiteral("a, b ,c")
                                << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
        // Chinese keyboards produce the full-width comma and semicolon and the 、 mark, and all
        // three separate tags like their ASCII counterparts.
        QTest::newRow("full-width and 、") << QStringLiteral("旅行，美食、摄影；生活")
                                           << QStringList { QStringLiteral("旅行"), QStringLiteral("美食"),
                                                  QStringLiteral("摄影"), QStringLiteral("生活") };
        // A space doesn't separate tags, but a run of spaces inside one shrinks to a single space.
        QTest::newRow("space inside a tag kept") << QStringLiteral(
            "tag one,  tag   two") << QStringList { QStringLiteral("tag one"), QStringLiteral("tag two") };
        // The input splits into A, nothing, a, a space, B and b. Blanks fall out, and repeats are
        // found without regard to case; the first spelling stays. A line break separates like a
        // comma.
        QTest::newRow("repeats and empties dropped")
            << QStringLiteral("A,,a, ,B\nb") << QStringList { QStringLiteral("A"), QStringLiteral("B") };
    }
    void splitsTags()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QCOMPARE(RoutineSupport::splitTags(typed), tags);
    }

    void makesOneLineSubjects()
    {
        // The CR LF pair becomes one space, not two, and the line break at the end disappears with
        // the outer spaces.
        QCOMPARE(LjClient::subjectLine(QStringLiteral(" 第一行\r\n第二行\n")), QStringLiteral("第一行 第二行"));
        const QString emoji = QStringLiteral("😀");
        // An emoji takes two UTF-16 units, so this title has 256 characters but 258 units. Cutting
        // at 255 units would split the first emoji in half.
        const QString longTitle = QString(254, QLatin1Char('x')) + emoji + emoji;
        const QString cut = LjClient::subjectLine(longTitle);
        QCOMPARE(cut, QString(254, QLatin1Char('x')) + emoji); // 255 characters, the pair kept whole
        // toUcs4() counts real characters; size() on the QString itself would say 256 here.
        QCOMPARE(cut.toUcs4().size(), 255);
    }

    void buildsJournalUrls_data()
    {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("url");
        // The public number is itemid * 256 + anum: 1234 * 256 = 315904, plus 56 gives 315960.
        QTest::newRow("plain") << QStringLiteral("exampleuser")
                               << QStringLiteral("https://exampleuser.livejournal.com/315960.html");
        // Host names don't allow underscores, so the journal name can't be used as it is; it is
        // lower-cased as well.
        QTest::newRow("underscore becomes hyphen")
            << QStringLiteral("Ex_Ample") << QStringLiteral("https://ex-ample.livejournal.com/315960.html");
    }
    void buildsJournalUrls()
    {
        QFETCH(QString, journal);
        QFETCH(QString, url);
        QCOMPARE(LjPosting::entryUrl(journal, QStringLiteral("livejournal.com"), 1234, 56), url);
    }

    void allowsPlainHttpOnlyOnLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://example.wordpress.com/xmlrpc.php") << true;
        QTest::newRow("127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/x") << true;
        QTest::newRow("127.9.9.9") << QStringLiteral("http://127.9.9.9/") << true;
        // 127.1 is an old short spelling of the same address, so the host has to be read as an
        // address, not matched as text.
        QTest::newRow("short form of 127.0.0.1") << QStringLiteral("http://127.1/") << true;
        QTest::newRow("::1") << QStringLiteral("http://[::1]:9/") << true;
        QTest::newRow("localhost") << QStringLiteral("http://LocalHost/") << true;
        QTest::newRow("public host") << QStringLiteral("http://example.com/") << false;
        QTest::newRow("private network") << QStringLiteral("http://192.168.1.2/") << false;
        // This is an ordinary domain name that only begins like an address. A test on the start of
        // the host would let it through.
        QTest::newRow("name that looks local") << QStringLiteral("http://127.0.0.1.example.com/") << false;
        QTest::newRow("localhost subdomain") << QStringLiteral("http://localhost.example.com/") << false;
        QTest::newRow("128.0.0.1") << QStringLiteral("http://128.0.0.1/") << false;
        // Being on loopback only excuses plain http; it doesn't open the door to other schemes.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    }
    void allowsPlainHttpOnlyOnLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // check() returns nothing and reports a refusal by throwing, so no exception means the
        // address is allowed.
        bool passed = true;
        QString message;
        try {
            UrlPolicy::check(QUrl(url));
        } catch (const PostError &e) {
            passed = false;
            message = e.message();
        }
        QCOMPARE(passed, allowed);
        // The two words mean "refused" and "invalid". Either will do, since an address can fail as
        // forbidden or as unusable.
        if (!allowed)
            QVERIFY(message.contains(QStringLiteral("拒绝")) || message.contains(QStringLiteral("无效")));
    }

    void readsSitesIni()
    {
        // The text packs in several rules at once: both comment signs, a section name in mixed
        // case, spaces around a value, a key left empty, and a password containing an equals sign.
        const SiteConfig config = SiteConfig::fromText(QStringLiteral(
            "; comment\n[WordPress_com]\nbase_url = http://127.0.0.1:4321/ \n# other\n[cnblogs]\nbase_url=\n"
            "[proxy]\ntype=SOCKS5\nhost=127.0.0.1\nport=1080\nuser=u\npassword=p=w\n"));
        // The section is found although its case differs, and the slash at the end of the address
        // is cut off.
        QCOMPARE(config.baseUrl(QStringLiteral("wordpress_com"), QUrl(QStringLiteral("https://wordpress.com"))),
            QUrl(QStringLiteral("http://127.0.0.1:4321")));
        // An empty base_url counts as not set, so the default applies, and it loses its trailing
        // slash too. Callers can therefore append a path starting with a slash in either case.
        QCOMPARE(config.baseUrl(QStringLiteral("cnblogs"), QUrl(QStringLiteral("https://rpc.cnblogs.com/metaweblog/"))),
            QUrl(QStringLiteral("https://rpc.cnblogs.com/metaweblog")));
        const auto proxy = config.proxy();
        QVERIFY(proxy.has_value());
        // The h in socks5h makes curl leave name lookup to the proxy. User and password stay out
        // of the URL and are kept as separate fields.
        QCOMPARE(proxy->curlUrl(), QByteArray("socks5h://127.0.0.1:1080"));
        QCOMPARE(proxy->user, QStringLiteral("u"));
        // Only the first equals sign divides key from value, so "password=p=w" gives "p=w".
        QCOMPARE(proxy->password, QStringLiteral("p=w"));

        QVERIFY(!SiteConfig::fromText(QString()).proxy().has_value());
        // A forbidden address in the settings is an error, not a reason to fall back quietly to
        // the default site.
        QVERIFY_THROWS_EXCEPTION(PostError,
            SiteConfig::fromText(QStringLiteral("[x]\nbase_url=http://example.com\n"))
                .baseUrl(QStringLiteral("x"), QUrl(QStringLiteral("https://a.example"))));
    }

    // A proxy section that can't be used must throw. Returning no value, as for a missing section,
    // would send the traffic directly without telling the user.
    void refusesBadProxies_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("unknown type") << QStringLiteral("type=socks4\nhost=127.0.0.1\nport=1080");
        QTest::newRow("no host") << QStringLiteral("type=http\nport=8080");
        QTest::newRow("no port") << QStringLiteral("type=https\nhost=proxy.example");
        // Ports end at 65535, so 70000 must be refused rather than wrapped into some other port.
        QTest::newRow("port out of range") << QStringLiteral("type=http\nhost=proxy.example\nport=70000");
    }
    void refusesBadProxies()
    {
        QFETCH(QString, section);
        QVERIFY_THROWS_EXCEPTION(PostError, SiteConfig::fromText(QStringLiteral("[proxy]\n") + section).proxy());
    }
};

// The moc output is included at the end because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file, after the class.
POSTLOOM_TEST(WebSubmitCodecTest)
#include "WebSubmitCodecTest.moc"
