// The built-in synonym table as the program carries it: what it holds, the lines its data
// file refuses, the rewriting it gives, and the operator's own table beside it.

#include "sdk/Helper/SynonymDefaults.h"
#include "sdk/Helper/ContentHelper.h"
#include "sdk/Helper/SynonymDictionary.h"
#include "sdk/Helper/SynonymTable.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QThread>

#include <latch>
#include <memory>
#include <vector>

using Harbek::Helper::ContentHelper;
using Harbek::Helper::SynonymDefaults;
using Harbek::Helper::SynonymDictionary;
using Harbek::Helper::SynonymTable;

namespace {

// Mixes what the rewriting must change with what it must leave: running text in both languages and
// capitalised words change, while the href, the link's text and the content of the code element
// come out as they went in.
const QString Article
    = QStringLiteral("<h2>城市发展的重要问题</h2><p>这个美丽的城市发展迅速，解决问题的方法并不容易。</p>"
                     "<p>It is Important to help: a big, fast movie made everyone happy. "
                     "<a href=\"/fast\">fast</a> <code>easy</code> Easy.</p>");

} // namespace

// Two readers are at work here. SynonymDefaults::parse is strict and names the first bad line of
// the built-in data; SynonymTable reads the operator's looser file and also hands out the built-in
// text. Qt Test runs the slots in the order they are declared, so a slot placed above the first
// one that touches the table would load it early and leave the threads nothing to race for.
class SynonymDefaultsTest final : public QObject
{
    Q_OBJECT
private slots:
    // First in the class, so that these threads are the ones that load the table: they all
    // get the one text, read once.
    void loadedOnceForEveryThread()
    {
        constexpr int Threads = 8;
        // Holds every thread until all eight have arrived, so that their first calls overlap. The
        // count must equal the number of threads started, or the waiting ones would never be
        // released.
        std::latch start(Threads);
        // Sized before any thread starts and written at one index per thread, so the vector never
        // reallocates under them and needs no lock.
        std::vector<const QString *> seen(Threads, nullptr);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back(QThread::create([&start, &seen, i] {
                start.arrive_and_wait();
                // Keeps the address and not a copy: equal addresses prove one shared text, which
                // equal contents would not.
                seen[size_t(i)] = &SynonymDefaults::text();
            }));
            threads.back()->start();
        }
        // Every thread must have finished before seen is read below.
        for (const auto &thread : threads)
            QVERIFY(thread->wait());
        for (const QString *text : seen) {
            QCOMPARE(text, &SynonymDefaults::text());
            QCOMPARE(text->size(), SynonymDefaults::text().size());
        }
    }

    void defaultsHoldTheGroups()
    {
        const QString &text = SynonymTable::defaultText();
        const QList<QStringList> groups = SynonymTable::parse(text);
        QCOMPARE(groups.size(), 1341);
        // One group a line and nothing else: the data file's comments stay out of synonyms.txt.
        QCOMPARE(text.count(QLatin1Char('\n')), groups.size());
        QVERIFY(!text.contains(QLatin1Char('#')));
        // Checking the first and the last group pins the order of the table as well as its
        // content.
        QCOMPARE(groups.first(), QStringList({ "美丽", "漂亮", "好看" }));
        QVERIFY(groups.contains(QStringList({ "迅速", "快速", "飞快" })));
        QVERIFY(groups.contains(QStringList({ "fast", "quick", "rapid" })));
        QVERIFY(groups.contains(QStringList({ "movie", "film" })));
        QCOMPARE(groups.last(), QStringList({ "exact", "precise" }));
    }

    void parseRejectsMalformedLine_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Counted from 1, with comments and blank lines included.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("fault");
        QTest::newRow("one word") << QByteArray("fast,quick\nlonely\n") << 2 << QStringLiteral("至少要有两个词");
        QTest::newRow("two commas") << QByteArray("fast,,quick") << 1 << QStringLiteral("空词");
        QTest::newRow("leading comma") << QByteArray(",fast,quick") << 1 << QStringLiteral("空词");
        QTest::newRow("trailing comma") << QByteArray("fast,quick,") << 1 << QStringLiteral("空词");
        QTest::newRow("space after comma") << QByteArray("fast, quick") << 1 << QStringLiteral("前后有空白");
        // Lines are split at the line feed alone, so the carriage return stays attached to "quick"
        // and counts as white space around a word.
        QTest::newRow("CRLF line end") << QByteArray("fast,quick\r\nbig,large\r\n") << 1
                                       << QStringLiteral("前后有空白");
        // A # opens a comment only as the very first character; after spaces the line is read as
        // words.
        QTest::newRow("indented comment")
            << QByteArray("fast,quick\n  # big, large\n") << 2 << QStringLiteral("前后有空白");
        // Without an ASCII comma this line is a single word, yet the fault named is the full-width
        // comma, which tells the editor what to correct.
        QTest::newRow("full-width comma") << QByteArray("美丽，漂亮") << 1 << QStringLiteral("全角逗号");
        QTest::newRow("one Han character") << QByteArray("美,美丽") << 1 << QStringLiteral("只有一个汉字");
        QTest::newRow("word twice in a line") << QByteArray("fast,quick,Fast") << 1 << QStringLiteral("本行出现了两次");
        QTest::newRow("word in an earlier line")
            << QByteArray("# bright\nbright,shiny\n\nclever,BRIGHT\n") << 4 << QStringLiteral("已列在第 2 行");
        QTest::newRow("invalid UTF-8") << QByteArray("fast,quick\n\xff\xfe,big\n") << 2 << QStringLiteral("UTF-8");
    }
    void parseRejectsMalformedLine()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, line);
        QFETCH(QString, fault);
        QString error;
        QVERIFY(!SynonymDefaults::parse(data, &error));
        // The start of the message is compared exactly, to pin the line number; the fault need
        // only appear somewhere in it.
        QVERIFY2(error.startsWith(QStringLiteral("内置同义词表第 %1 行：").arg(line)), qPrintable(error));
        QVERIFY2(error.contains(fault), qPrintable(error));
    }

    void parseReadsCommentsAndGroups()
    {
        // Packs the accepted oddities into one input: a byte order mark before the first #, commas
        // within a comment, a blank line, a commented word that is listed right after, an
        // ampersand in a word and a last line without a line feed. Three groups remain.
        const QByteArray data(
            "\xEF\xBB\xBF# a comment, with commas\n\nfast,quick\n#美丽\n美丽,漂亮,好看\nR&D,research");
        QString error;
        const std::optional<QList<QStringList>> groups = SynonymDefaults::parse(data, &error);
        QVERIFY2(groups, qPrintable(error));
        const QList<QStringList> expected = { { "fast", "quick" }, { "美丽", "漂亮", "好看" }, { "R&D", "research" } };
        QCOMPARE(*groups, expected);
    }

    // The rewriting of one article by the built-in table, as the table compiled into the
    // code gave it before it became a data file.
    void replaceWordUnchanged_data()
    {
        // The seed settles which synonym is picked where a group offers several: 美丽 becomes 漂亮
        // with seed 1 and 好看 with seed 2. Groups of two, such as movie and film, come out alike
        // for each seed. Editing a group, or changing how random numbers are drawn, can therefore
        // alter these texts.
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seed 1")
            << quint64(1)
            << QStringLiteral("<h2>都市进展的关键问题</h2><p>这个漂亮的都市进展快速，化解问题的方式并不轻松。</p>"
                              "<p>It is Significant to aid: a large, quick film made everyone glad. "
                              "<a href=\"/fast\">fast</a> <code>easy</code> Simple.</p>");
        QTest::newRow("seed 2")
            << quint64(2)
            << QStringLiteral("<h2>都市进展的要紧问题</h2><p>这个好看的都市进展快速，化解问题的办法并不轻松。</p>"
                              "<p>It is Crucial to aid: a large, quick film made everyone glad. "
                              "<a href=\"/fast\">fast</a> <code>easy</code> Effortless.</p>");
        QTest::newRow("seed 99")
            << quint64(99)
            << QStringLiteral("<h2>都市进展的要紧问题</h2><p>这个漂亮的都市进展飞快，化解问题的办法并不简单。</p>"
                              "<p>It is Significant to aid: a large, quick film made everyone cheerful. "
                              "<a href=\"/fast\">fast</a> <code>easy</code> Effortless.</p>");
    }
    void replaceWordUnchanged()
    {
        QFETCH(quint64, seed);
        QFETCH(QString, expected);
        // A new helper for each row, so that the choices start from the seed and not from where an
        // earlier row stopped.
        ContentHelper content(seed);
        content.setSynonyms(
            std::make_shared<const SynonymDictionary>(SynonymDictionary::fromText(SynonymTable::defaultText())));
        QCOMPARE(content.ReplaceWord(Article), expected);
    }

    // The operator's synonyms.txt keeps its own, looser format (full-width commas, spaces,
    // CRLF, stray lines) and replaces the built-in table whole.
    void operatorTableReadAsWritten()
    {
        TempDataFolder folder(false);
        // One line for each looseness: spaces around a full-width comma with CRLF, a plain pair,
        // and a lone word that forms no group.
        QVERIFY(SynonymTable::save(folder.path(), QStringLiteral("美丽 ， 秀丽\r\nfast,swift\nlonely\n")));
        ContentHelper content(1);
        content.setSynonyms(std::make_shared<const SynonymDictionary>(
            SynonymDictionary::fromText(SynonymTable::readOrCreate(folder.path()))));
        // Each group has two words, which leaves one possible replacement. That "big" and "movie"
        // stay shows that the built-in table, which turns them into "large" and "film" above, is
        // not consulted.
        QCOMPARE(content.ReplaceWord(QStringLiteral("<p>美丽的城市, fast big movie</p>")),
            QStringLiteral("<p>秀丽的城市, swift big movie</p>"));
    }
};

POSTLOOM_TEST(SynonymDefaultsTest)
#include "SynonymDefaultsTest.moc"
