/*
 * Checks how article tags are rewritten into single words that a blog service accepts. The first
 * test feeds one tag at a time through the word conversion, with zero limits and no lowercasing,
 * so a row shows the character rules alone. The second passes a whole list through apply, where
 * lowercasing, the length limit, repeats and the tag count come into play, and then reads the
 * kept, renamed and dropped tags.
 */
#include "sdk/WebSubmit/routines/ServiceTags.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace Harbek::WebSubmit;

// One tag made one word: the table of common names first, then letters, marks and digits.
class ServiceTagsTest final : public QObject
{
    Q_OBJECT

private slots:
    void word_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("underscore");
        QTest::addColumn<QString>("word"); // lowercase off
        QTest::newRow("C++") << QStringLiteral("C++") << false << QStringLiteral("cpp");
        QTest::newRow("C++ with a version") << QStringLiteral("C++20") << false << QStringLiteral("cpp20");
        QTest::newRow("C# and F#") << QStringLiteral("C# F#") << false << QStringLiteral("csharpfsharp");
        QTest::newRow(".NET") << QStringLiteral(".NET Core") << false << QStringLiteral("dotnetCore");
        // The longer name has to win over the shorter one inside it: taking .NET first would give
        // ASPdotnet.
        QTest::newRow("ASP.NET is not asp + dotnet") << QStringLiteral("ASP.NET") << false << QStringLiteral("aspnet");
        QTest::newRow("VB.NET") << QStringLiteral("VB.NET") << false << QStringLiteral("vbnet");
        QTest::newRow("node.js") << QStringLiteral("Node.js") << false << QStringLiteral("nodejs");
        QTest::newRow("symbols inside a word are no name") << QStringLiteral("abc++") << false << QStringLiteral("abc");
        QTest::newRow("spaces and punctuation")
            << QStringLiteral("web dev / UI-UX!") << false << QStringLiteral("webdevUIUX");
        QTest::newRow("underscore where the service keeps it")
            << QStringLiteral("snake_case") << true << QStringLiteral("snake_case");
        QTest::newRow("underscore dropped elsewhere")
            << QStringLiteral("snake_case") << false << QStringLiteral("snakecase");
        QTest::newRow("letters of any script")
            << QStringLiteral("编程 語言 Ünïcode") << false << QStringLiteral("编程語言Ünïcode");
        // This letter takes two UTF-16 units, so a check made one QChar at a time would lose it as
        // two lone surrogates.
        QTest::newRow("a letter beyond the BMP") << QStringLiteral("𠀀字") << false << QStringLiteral("𠀀字");
        QTest::newRow("combining marks stay")
            << QStringLiteral("e\u0301te\u0301") << false << QStringLiteral("e\u0301te\u0301");
        QTest::newRow("emoji and other numbers go") << QStringLiteral("😀½²") << false << QString();
        QTest::newRow("full-width digits are digits") << QStringLiteral("ｖ１") << false << QStringLiteral("ｖ１");
    }
    void word()
    {
        QFETCH(QString, tag);
        QFETCH(bool, underscore);
        QFETCH(QString, word);
        QCOMPARE(ServiceTags::word(tag, { 0, 0, false, underscore }), word);
    }

    void limitsAndRepeats()
    {
        // Two tags at most, five characters at most, lowercase on, no underscore. Go gives go; go!
        // gives go again and is a repeat; *** gives nothing; abcdef has six characters; b takes
        // the second place and c finds none left.
        const ServiceTags tags
            = ServiceTags::apply({ QStringLiteral("Go"), QStringLiteral("go!"), QStringLiteral("***"),
                                     QStringLiteral("abcdef"), QStringLiteral("b"), QStringLiteral("c") },
                { 2, 5, true, false });
        QCOMPARE(tags.tags, (QStringList { QStringLiteral("go"), QStringLiteral("b") }));
        QCOMPARE(tags.renamed, QStringList { QStringLiteral("Go → go") });
        QCOMPARE(tags.dropped.size(), 4); // a repeat, an empty word, one too long, one too many
        QVERIFY(tags.dropped.at(0).startsWith(QStringLiteral("go!")));
        QVERIFY(tags.dropped.at(2).contains(QStringLiteral("5")));
        QVERIFY(tags.dropped.at(3).startsWith(QStringLiteral("c（")));
        QVERIFY(tags.changes(QStringLiteral("DEV Community")).contains(QStringLiteral("未发送")));
        // A tag that needs no change leaves nothing to report, so the text is empty.
        QVERIFY(ServiceTags::apply({ QStringLiteral("ok") }, {}).changes(QStringLiteral("x")).isEmpty());
    }
};

POSTLOOM_TEST(ServiceTagsTest)
#include "ServiceTagsTest.moc"
