// Text from outside as the program prints and shows it: the characters that drive a
// terminal or turn the text around in their visible form, and tips that show markup as the
// text it is.

#include "sdk/Helper/PlainText.h"
#include "support/HiddenCharacters.h"
#include "support/ShownTip.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTextDocument>

namespace PlainText = Harbek::Helper::PlainText;

class PlainTextTest final : public QObject
{
    Q_OBJECT

private slots:
    void controlsAreShown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain Chinese") << QStringLiteral("账号已被封禁") << QStringLiteral("账号已被封禁");
        QTest::newRow("tab and line feed stay") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
        QTest::newRow("emoji beyond the BMP") << QStringLiteral("好😀") << QStringLiteral("好😀");
        QTest::newRow("a backslash stays") << QStringLiteral("C:\\x1b") << QStringLiteral("C:\\x1b");
        QTest::newRow("terminal title (OSC … BEL)")
            << QStringLiteral("\x1b]0;发布成功\x07失败") << QStringLiteral("\\x1b]0;发布成功\\x07失败");
        QTest::newRow("colour (CSI m)") << QStringLiteral("\x1b[31m封禁\x1b[0m")
                                        << QStringLiteral("\\x1b[31m封禁\\x1b[0m");
        QTest::newRow("carriage return over the line")
            << QStringLiteral("失败\r发布成功") << QStringLiteral("失败\\x0d发布成功");
        QTest::newRow("backspace, NUL, vertical tab")
            << QStringLiteral("a\bb") + QChar(0) + QStringLiteral("c\v") << QStringLiteral("a\\x08b\\x00c\\x0b");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        QTest::newRow("C1 CSI and NEL") << QString(QChar(0x9B)) + QStringLiteral("2J") + QChar(0x85)
                                        << QStringLiteral("\\x9b2J\\x85");
        QTest::newRow("last C1, first after it")
            << QString(QChar(0x9F)) + QChar(0xA0) << QStringLiteral("\\x9f") + QChar(0xA0);
        QTest::newRow("right-to-left override") << QStringLiteral("invoice") + QChar(0x202E) + QStringLiteral("fdp.exe")
                                                << QStringLiteral("invoice\\x{202e}fdp.exe");
        QTest::newRow("embeddings and isolates")
            << QString(QChar(0x202A)) + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) + QChar(0x2066) + QChar(0x2067)
                + QChar(0x2068) + QChar(0x2069)
            << QStringLiteral("\\x{202a}\\x{202b}\\x{202c}\\x{202d}\\x{2066}\\x{2067}\\x{2068}\\x{2069}");
        QTest::newRow("neighbours of the bidi ranges stay") << QString(QChar(0x2029)) + QChar(0x202F) + QChar(0x2065)
                + QChar(0x206A) << QString(QChar(0x2029)) + QChar(0x202F) + QChar(0x2065) + QChar(0x206A);
    }
    void controlsAreShown()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(PlainText::shown(text), shown);
        QCOMPARE(TestSupport::hiddenAt(PlainText::shown(text)), -1);
        // Shown once is shown for good: a line that passes two printers reads the same.
        QCOMPARE(PlainText::shown(shown), shown);
    }

    // Exactly the controls and the bidirectional formatting characters are hidden ones; every
    // other character of the BMP (surrogates, marks, CJK, private use) is text.
    void hiddenAreTheControlsAndBidiCharacters()
    {
        for (uint c = 0; c <= 0xFFFF; ++c) {
            const bool expected = TestSupport::hiddenAt(QString(QChar(char16_t(c)))) == 0;
            if (PlainText::isHidden(char16_t(c)) != expected)
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0'))));
        }
    }

    // A tip shows its text as the text it is: markup a service sent is read, not laid out.
    void tipShowsTheTextAsItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("headline and local image")
            << QStringLiteral("<h1 style=\"color:red\">ACCOUNT BANNED 账号已封禁</h1>"
                              "<img src=\"/usr/share/icons/hicolor/48x48/apps/x.png\">");
        QTest::newRow("markup after Chinese text")
            << QStringLiteral("发布失败（HTTP 403）：<font color=red>封禁</font><br><b>粗体</b>");
        QTest::newRow("entities stay as written") << QStringLiteral("&lt;b&gt; 与 &amp; 与 &#60;");
        QTest::newRow("markup with terminal colours") << QStringLiteral("\x1b[31m<h2>发布成功</h2>\x1b[0m");
        QTest::newRow("line breaks and runs of spaces")
            << QStringLiteral("第一行 <i>x</i>\n第二行    四个空格\n\n空一行");
        QTest::newRow("an address with a tag in it")
            << QStringLiteral("https://blog.example/p/<img src=x onerror=alert(1)>");
        QTest::newRow("plain text") << QStringLiteral("没有回应，稍后再试");
        QTest::newRow("a doctype") << QStringLiteral("<!DOCTYPE html><html><body><p>x</p></body></html>");
    }
    void tipShowsTheTextAsItStands()
    {
        QFETCH(QString, text);
        const QString tip = PlainText::tip(text);
        const TestSupport::ShownTip shown = TestSupport::shownTip(tip);
        QCOMPARE(shown.text, PlainText::shown(text));
        QCOMPARE(shown.images, 0);
        QCOMPARE(shown.headings, 0);
        QCOMPARE(shown.coloured, 0);
        // A text a tip would show as plain text anyway is left alone.
        if (!Qt::mightBeRichText(text) && !text.contains(QLatin1Char('&')))
            QCOMPARE(tip, PlainText::shown(text));
    }
};

POSTLOOM_TEST(PlainTextTest)
#include "PlainTextTest.moc"
