/*
 * Checks the import of a folder's .txt files as articles, from single bytes and file names up to a
 * whole run of the page's command. The title and decode tests call ArticleImport directly, while
 * the others build an ImportPage, write files into a temporary folder, queue the answers the
 * dialogs would give and trigger the menu action. Results are then read from three places that
 * have to agree: the summary in Dialogs::shown(), the page's list and the articles table. Answers
 * must be queued before the action is triggered, and the expected row order is the file system's
 * own, taken from listingOrder.
 */
#include "ArticleTestSupport.h"

#include "articles/ArticleListModel.h"
#include "articles/TextImport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace ArticleTest;
using Harbek::ConfigFrm::Dialogs;

namespace {

// "中文测试：GBK 编码 & <p>\r\n第二行" as a Windows editor saves it in the Chinese code page.
const QByteArray kGbkBytes = QByteArray::fromHex("d6d0cec4b2e2cad4a3ba47424b20b1e0c2eb2026203c703e0d0ab5dab6fed0d0");
// Holds a `<p>`, so the import counts it as markup and must store it as it stands. The \r\n stays
// too: decoding does not change line ends.
const QString kGbkText = QStringLiteral("中文测试：GBK 编码 & <p>\r\n第二行");

// A failed check here marks the test as failed but by default only leaves this helper, so the
// caller runs on. The file is closed when `file` goes out of scope, which puts the bytes on disk
// before an import reads them. Writing to a name that exists replaces its content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes come without a byte order mark, so a row that wants one puts it in front itself.
// encode() gives a lazy result bound to the encoder; the QByteArray return type makes the
// conversion run while `encoder` still exists.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// The text documents of a folder in the order the file system lists them.
QStringList listingOrder(const QString &folder)
{
    // Hidden is needed because a file named just ".txt" is a dot file on Unix, and Files leaves
    // out a folder such as "folder.txt". Unsorted keeps the order the import is expected to store
    // in, as the tests compare rows by position.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    // remove_if keeps the remaining names in their order, which the row by row comparisons rely
    // on.
    names.erase(std::remove_if(names.begin(), names.end(),
                    [](const QString &name) { return !name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive); }),
        names.end());
    return names;
}

// A page whose filter shows one article group, ready to import into it.
struct ImportPage
{
    // The members are built in this order and each needs the ones before it: the label is made
    // from the id that addGroup returns, and the page comes last. They are destroyed in reverse,
    // so the page is gone before its data folder.
    TempDataFolder data;
    QString group = addGroup(QStringLiteral("导入"));
    QString label = GlobalConfig::MakeLabel(QStringLiteral("导入"), group);
    UserControl_Article page;

    ImportPage()
    {
        // The group is chosen only after GetRun, as choose() fails the test when the combo box
        // does not hold the label.
        page.GetRun();
        choose(page.ComboBox_Group, label);
    }
    void importFrom(const QString &folder)
    {
        // The folder dialog never opens in non-interactive mode; it takes this queued path
        // instead, so the path has to be there before the action runs.
        Dialogs::setNextFolder(folder);
        page.导入TXT文档ToolStripMenuItem->trigger();
    }
};

} // namespace

// Each slot with a _data partner runs once for every row of it, with init() before each row. A
// test builds its own ImportPage, so no row sees another row's articles.
class TextImportTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    // The shown messages are collected globally. Without this, the checks on their number would
    // also count those of earlier rows.
    void init() { Dialogs::clearShown(); }

    // The part removed is the extension exactly as the file's own ending spells it, wherever it
    // occurs. So "x.TXT.b.TXT" loses both ".TXT" and gives "x.b", while "A.TXT.txt" ends in ".txt"
    // and keeps its ".TXT".
    void titleRemovesTheExtensionWhereverItStands_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::newRow("at the end") << QStringLiteral("春天的故事.txt") << QStringLiteral("春天的故事");
        QTest::newRow("twice") << QStringLiteral("a.txt.txt") << QStringLiteral("a");
        QTest::newRow("in the middle") << QStringLiteral("x.txt.b.txt") << QStringLiteral("x.b");
        QTest::newRow("only the extension") << QStringLiteral(".txt") << QString();
        QTest::newRow("other case stays") << QStringLiteral("A.TXT.txt") << QStringLiteral("A.TXT");
        QTest::newRow("capitals") << QStringLiteral("春天的故事.TXT") << QStringLiteral("春天的故事");
        QTest::newRow("mixed case") << QStringLiteral("b.Txt") << QStringLiteral("b");
        QTest::newRow("capitals twice") << QStringLiteral("x.TXT.b.TXT") << QStringLiteral("x.b");
        QTest::newRow("lower case stays in capitals") << QStringLiteral("a.txt.TXT") << QStringLiteral("a.txt");
        // One pass from the left takes out the ".txt" after "a." and the one at the end. What is
        // left joins up to "a.txt", and that newly formed ".txt" must stay.
        QTest::newRow("no overlap rescanned") << QStringLiteral("a..txttxt.txt") << QStringLiteral("a.txt");
    }
    void titleRemovesTheExtensionWhereverItStands()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QCOMPARE(ArticleImport::TitleOf(fileName), title);
    }

    // The order of decisions under test: a mark wins and is not part of the text, then unmarked
    // UTF-16 if the zero bytes show it, then valid UTF-8, and GBK last.
    void decodeFollowsTheMarkElseUtf8ElseGbk_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString text = QStringLiteral("中文 é <b>&amp;</b>\r\n");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("UTF-8 without a mark") << text.toUtf8() << text;
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << text;
        QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE") + encoded(QStringConverter::Utf16LE, text) << text;
        QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF") + encoded(QStringConverter::Utf16BE, text) << text;
        // This mark begins with the two bytes of the UTF-16 LE mark, so the longer one has to be
        // tried first. The explicit length 4 is needed because the literal contains zero bytes, at
        // which the constructor would otherwise stop.
        QTest::newRow("UTF-32 LE mark") << QByteArray("\xFF\xFE\x00\x00", 4) + encoded(QStringConverter::Utf32LE, text)
                                        << text;
        QTest::newRow("UTF-32 BE mark") << QByteArray("\x00\x00\xFE\xFF", 4) + encoded(QStringConverter::Utf32BE, text)
                                        << text;
        // These bytes cannot pass as UTF-8: they start with d6 d0, and after d6 UTF-8 needs a byte
        // from 80 to bf.
        QTest::newRow("GBK") << kGbkBytes << kGbkText;
        // Without a mark, UTF-16 only on evidence that runs through the file.
        const QString article = QStringLiteral("<p>第一段 first</p>\r\n<p>第二段 second</p>\r\n");
        // Of the article's 37 characters 31 are ASCII, and their zero byte falls at odd places in
        // LE and at even places in BE. The character 一 (U+4E00) adds one zero on the opposite
        // side, so the detection has to tolerate a few of those.
        QTest::newRow("UTF-16 LE without a mark") << encoded(QStringConverter::Utf16LE, article) << article;
        QTest::newRow("UTF-16 BE without a mark") << encoded(QStringConverter::Utf16BE, article) << article;
        // The length is given so that the array runs past the NUL. A single NUL is too little
        // evidence for UTF-16, and the text must come back as UTF-8 with the NUL kept.
        const QByteArray strayNul("<p>a\0b</p>", 10);
        QTest::newRow("one NUL in a short text") << strayNul << QString::fromUtf8(strayNul);
        const QByteArray twoNuls("<p>a\0b\0c</p>x", 14);
        QTest::newRow("two NULs at even places") << twoNuls << QString::fromUtf8(twoNuls);
        // NULs at places 1, 3, 5 and 7 look like UTF-16 LE, but the 40 letters after them have
        // none: only 4 of the 24 odd places are zero. A detector that looked at the beginning
        // alone would misread this file.
        const QByteArray nulsAtTheStart = QByteArray("a\0b\0c\0d\0", 8) + QByteArray(40, 'x');
        QTest::newRow("NULs at the start only") << nulsAtTheStart << QString::fromUtf8(nulsAtTheStart);
    }
    void decodeFollowsTheMarkElseUtf8ElseGbk()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(ArticleImport::Decode(bytes), text);
    }

    void decodeRefusesBytesOfNeitherEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // FF starts a character neither in UTF-8 nor in GBK, so both decoders have to give up.
        QTest::newRow("no lead byte") << QByteArray("abc\xFF\xFF");
        // D6 D0 is a whole GBK character and CE a lead byte with nothing after it. As UTF-8 the
        // bytes fail at once, since D0 cannot follow D6.
        QTest::newRow("GBK cut off at the end") << QByteArray("\xD6\xD0\xCE");
        // Never read as UTF-8 with its last character silently dropped.
        QTest::newRow("UTF-8 cut off at the end") << QByteArray("\xE4\xB8\xAD\xE6\x96");
    }
    void decodeRefusesBytesOfNeitherEncoding()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(TextImportError, ArticleImport::Decode(bytes));
    }

    // Runs one import over a folder holding each kind of document at once. Of the 11 documents 3
    // are empty, so 8 are stored, and the summary, the list and the table all have to show that.
    void importsEveryDocumentDirectlyInTheFolder()
    {
        ImportPage p;
        addArticle(QStringLiteral("已有"), QStringLiteral("<p>x</p>"), QStringLiteral("签"), p.group);
        // The article was written straight to the table, so the page has to load again before its
        // list contains that row.
        p.page.loadData();
        QTemporaryDir dir;
        // An unclosed tag, a bare &, mixed line ends and trailing blank lines: text with markup
        // must reach the table without any repair. By contrast 两段.txt counts as plain text
        // although it has a "<": that is escaped, a single line end becomes <br>, and a blank line
        // starts a new <p>.
        const QString markup = QStringLiteral("<b>粗</b> & &amp; <p>未闭合\r\n第二行\n\n");
        // File -> (bytes, stored body): a text with markup stays as it is, plain text becomes
        // paragraphs, and an empty file (or one of white space) is skipped.
        const QMap<QString, QPair<QByteArray, QString>> documents {
            { QStringLiteral("一.txt"), { markup.toUtf8(), markup } },
            { QStringLiteral("x.txt.b.txt"), { QByteArrayLiteral("b"), QStringLiteral("<p>b</p>") } },
            { QStringLiteral(".txt"), { QByteArrayLiteral("only"), QStringLiteral("<p>only</p>") } },
            { QStringLiteral("空.txt"), { QByteArray(), QString() } },
            { QStringLiteral("空白.txt"), { QByteArrayLiteral(" \r\n\t\n"), QString() } },
            { QStringLiteral("带标记.txt"),
                { QByteArray("\xEF\xBB\xBF") + QStringLiteral("带BOM").toUtf8(), QStringLiteral("<p>带BOM</p>") } },
            { QStringLiteral("国标.txt"), { kGbkBytes, kGbkText } },
            { QStringLiteral("两段.txt"),
                { QStringLiteral("甲 < 乙\n丙\n\n丁").toUtf8(),
                    QStringLiteral("<p>甲 &lt; 乙<br>丙</p>\n<p>丁</p>") } },
            // Saved by a Windows editor: the extension in capitals, or mixed.
            { QStringLiteral("大写.TXT"), { QByteArrayLiteral("capitals"), QStringLiteral("<p>capitals</p>") } },
            { QStringLiteral("混合.Txt"), { QByteArrayLiteral("mixed"), QStringLiteral("<p>mixed</p>") } },
            { QStringLiteral("空的.TXT"), { QByteArray(), QString() } },
        };
        const QStringList emptyFiles { QStringLiteral("空.txt"), QStringLiteral("空白.txt"),
            QStringLiteral("空的.TXT") };
        for (auto it = documents.cbegin(); it != documents.cend(); ++it)
            writeFile(dir.filePath(it.key()), it.value().first);
        // Each of these entries misses the rule in one way: another extension, .txt not at the
        // end, a folder named like a document, and a document one level down.
        writeFile(dir.filePath(QStringLiteral("说明.md")), QByteArrayLiteral("passed over"));
        writeFile(dir.filePath(QStringLiteral("备份.txt.bak")), QByteArrayLiteral("passed over"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
        writeFile(dir.filePath(QStringLiteral("sub/子.txt")), QByteArrayLiteral("in a subfolder"));
        const QStringList order = listingOrder(dir.path());
        // Guards the test itself: if a file was not written or an entry that should be passed over
        // got in, the comparisons below would mean nothing.
        QCOMPARE(order.size(), documents.size());

        p.importFrom(dir.path());
        // One summary: the count of the folder's documents and of those stored, and each
        // empty file skipped by its name.
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Information);
        const QString summary = Dialogs::shown().first().text;
        QVERIFY2(summary.startsWith(QStringLiteral("导入了 %1 篇文章（文件夹中有 %2 个 TXT 文档）")
                                        .arg(order.size() - emptyFiles.size())
                                        .arg(order.size())),
            qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("跳过 3 个空文件")), qPrintable(summary));
        for (const QString &name : emptyFiles)
            QVERIFY2(summary.contains(QStringLiteral("“") + name + QStringLiteral("”")), qPrintable(summary));
        QVERIFY(!summary.contains(QStringLiteral("说明.md")));
        // The article that was there before stays the first row, and the imported ones follow in
        // listing order.
        QStringList titles { QStringLiteral("已有") };
        QStringList bodyTexts { QStringLiteral("<p>x</p>") };
        QStringList imported;
        for (const QString &name : order) {
            if (emptyFiles.contains(name))
                continue;
            imported << name;
            titles << ArticleImport::TitleOf(name);
            bodyTexts << documents.value(name).second;
        }
        QCOMPARE(column(p.page, 1), titles);
        QCOMPARE(bodies(p.page), bodyTexts);
        // No tags were typed, so the imported rows show an empty text here. That the column is
        // really NULL is checked in the table further down.
        QCOMPARE(column(p.page, 2), (QStringList { QStringLiteral("签") } + QStringList(imported.size(), QString())));
        QCOMPARE(column(p.page, 3), QStringList(imported.size() + 1, p.label));
        const QStringList aids = column(p.page, 0);
        // Starts at 1 because row 0 is the article that existed before and has tags.
        for (int i = 1; i < aids.size(); ++i) {
            QCOMPARE(stored(QStringLiteral("title"), aids.at(i)), titles.at(i));
            QCOMPARE(stored(QStringLiteral("content"), aids.at(i)), bodyTexts.at(i));
            QCOMPARE(stored(QStringLiteral("groupid"), aids.at(i)), p.group);
            // stored() puts its argument into the SELECT as it is, so an expression works as well
            // as a column. Reading `tags` itself would not do, as NULL and an empty text both come
            // back as an empty string.
            QCOMPARE(stored(QStringLiteral("tags IS NULL"), aids.at(i)), QStringLiteral("1"));
        }

        // A second run stores every document again.
        p.importFrom(dir.path());
        // The import does not look for duplicates: 1 article from before plus 8 from each run
        // makes 17. The second 8 are added below the first.
        QCOMPARE(count(), 1 + 2 * int(imported.size()));
        QCOMPARE(column(p.page, 1), titles + titles.mid(1));
    }

    void importThatStoresNothing_data()
    {
        QTest::addColumn<int>("filter"); // -1: nothing chosen, 0: all groups, 1: the group
        QTest::addColumn<QString>("folder"); // "missing", "none" (dialog cancelled), "plain" (an empty document)
        QTest::addColumn<int>("warnings");
        QTest::addColumn<bool>("summary"); // the import ran: its summary names the empty file it skipped
        QTest::newRow("no group chosen") << -1 << QStringLiteral("plain") << 1 << false;
        QTest::newRow("all groups") << 0 << QStringLiteral("plain") << 1 << false;
        QTest::newRow("folder dialog cancelled") << 1 << QStringLiteral("none") << 0 << false;
        QTest::newRow("folder cannot be listed") << 1 << QStringLiteral("missing") << 1 << false;
        QTest::newRow("only an empty document") << 1 << QStringLiteral("plain") << 0 << true;
    }
    void importThatStoresNothing()
    {
        QFETCH(int, filter);
        QFETCH(QString, folder);
        QFETCH(int, warnings);
        QFETCH(bool, summary);
        ImportPage p;
        // A filter of -1 or 0 is used as the index itself. For 1 the group's row is looked up by
        // its label, as its place in the box is not fixed.
        p.page.ComboBox_Group->setCurrentIndex(filter < 1 ? filter : p.page.ComboBox_Group->findText(p.label));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("空的.TXT")), QByteArray());
        // Stays empty for "none", which the import has to take as a cancelled dialog.
        QString chosen;
        if (folder == QStringLiteral("plain"))
            chosen = dir.path();
        else if (folder == QStringLiteral("missing"))
            chosen = dir.filePath(QStringLiteral("removed meanwhile"));
        Dialogs::setNextFolder(chosen);
        // A second answer, to find out whether the folder dialog was asked. If it was, it used up
        // `chosen` and the last check of this test gets the marker; if not, that check still gets
        // `chosen`.
        Dialogs::setNextFolder(QStringLiteral("marker"));
        p.page.导入TXT文档ToolStripMenuItem->trigger();

        QCOMPARE(count(), 0);
        QCOMPARE(ListReader::rows(p.page.listView1->model()), 0);
        QCOMPARE(Dialogs::shown().size(), warnings + (summary ? 1 : 0));
        if (warnings > 0)
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Warning);
        if (summary) {
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
            QVERIFY(
                Dialogs::shown().last().text.startsWith(QStringLiteral("导入了 0 篇文章（文件夹中有 1 个 TXT 文档）")));
            QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("跳过 1 个空文件：“空的.TXT”")));
        }
        if (folder == QStringLiteral("missing"))
            QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("removed meanwhile")));
        // Without a group the folder dialog is not even shown: its queued answer is still there.
        QCOMPARE(Dialogs::getExistingDirectory(nullptr, QString()), filter < 1 ? chosen : QStringLiteral("marker"));
    }

    void aFailingDocumentIsReportedAndTheOthersStored_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("badBytes");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("documents");
        // The trigger looks for '<p>bad</p>' because a plain text is wrapped in a paragraph before
        // it is stored. RAISE(IGNORE) drops the row without an error, so the insert succeeds but
        // returns no aid; RAISE(ABORT) makes the statement itself fail with the given message.
        const QString ignore = QStringLiteral("CREATE TRIGGER fault BEFORE INSERT ON articles WHEN NEW.content = "
                                              "'<p>bad</p>' BEGIN SELECT RAISE(IGNORE); END");
        const QString abort
            = QStringLiteral("CREATE TRIGGER fault BEFORE INSERT ON articles WHEN NEW.content = '<p>bad</p>'"
                             " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
        QTest::newRow("insert yields no aid") << ignore << QByteArrayLiteral("bad") << int(Dialogs::Icon::Warning) << 6;
        QTest::newRow("statement error") << abort << QByteArrayLiteral("bad") << int(Dialogs::Icon::Warning) << 6;
        QTest::newRow("undecodable file") << QString() << QByteArray("\xFF\xFF") << int(Dialogs::Icon::Warning) << 6;
        // Past the first batch: the documents of the first stay committed, the second is redone.
        QTest::newRow("in the second batch")
            << abort << QByteArrayLiteral("bad") << int(Dialogs::Icon::Warning) << ArticleImport::BatchSize + 3;
    }
    void aFailingDocumentIsReportedAndTheOthersStored()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, badBytes);
        QFETCH(int, icon);
        QFETCH(int, documents);
        ImportPage p;
        if (!fault.isEmpty())
            exec(fault);
        QTemporaryDir dir;
        for (int i = 0; i < documents; ++i)
            writeFile(dir.filePath(QStringLiteral("%1.txt").arg(i)), QByteArray::number(i));
        const QStringList order = listingOrder(dir.path());
        // The last but one in listing order, so that a document still follows the failing one and
        // shows that the import went on. With BatchSize + 3 documents this is index BatchSize + 1,
        // inside the second batch.
        const QString bad = order.at(documents - 2);
        // Only the content is replaced, after the order was taken, so the bad file keeps its name
        // and the good ones keep their numbers as bodies.
        writeFile(dir.filePath(bad), badBytes);

        p.importFrom(dir.path());
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(int(Dialogs::shown().last().icon), icon);
        QVERIFY(Dialogs::shown().last().text.contains(bad));
        // The database's own message has to reach the operator, not just the name of the file.
        if (fault.contains(QStringLiteral("refused by test")))
            QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("refused by test")));
        QVERIFY(Dialogs::shown().last().text.contains(QStringLiteral("1 个文件未能导入")));
        QStringList expected;
        for (const QString &name : order)
            if (name != bad)
                expected << ArticleImport::TitleOf(name);
        QCOMPARE(column(p.page, 1), expected);
        // Also shows that a batch done again stores nothing twice: with 6 documents exactly 5 rows
        // may exist.
        QCOMPARE(count(), documents - 1);
    }

    // The tags typed beside the folder go with every article stored, also those of a batch
    // that failed and was stored again one document at a time; no tags typed leaves the
    // column NULL, as before.
    void theImportGivesEveryArticleTheTagsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("badFile");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("two tags") << QStringLiteral("Python, Qt") << false;
        QTest::newRow("two tags, a batch stored again") << QStringLiteral("Python, Qt") << true;
    }
    void theImportGivesEveryArticleTheTagsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, badFile);
        ImportPage p;
        QTemporaryDir dir;
        for (int i = 0; i < 4; ++i)
            writeFile(dir.filePath(QStringLiteral("%1.txt").arg(i)), QByteArray::number(i));
        // One undecodable file makes its batch fail, so the four good documents go through the
        // path that stores them one at a time.
        if (badFile)
            writeFile(dir.filePath(QStringLiteral("坏的.txt")), QByteArray("\xFF\xFF"));
        Dialogs::setNextText(typed);
        p.importFrom(dir.path());
        QCOMPARE(count(), 4);
        if (typed.isEmpty())
            QCOMPARE(count(QStringLiteral("tags IS NULL")), 4);
        else
            QCOMPARE(count(QStringLiteral("tags = '%1'").arg(typed)), 4);
        // The page shows them as the editor would.
        QCOMPARE(column(p.page, ArticleListModel::Tags).count(typed), 4);
    }

    void progressCanBeCancelledAndKeepsWhatWasStored()
    {
        ImportPage p;
        QTemporaryDir dir;
        // One document more than the threshold, so that the progress dialog appears.
        const int documents = TextImport::ProgressThreshold + 1;
        for (int i = 0; i < documents; ++i)
            writeFile(dir.filePath(QStringLiteral("%1.txt").arg(i)), QByteArray::number(i));
        bool sawProgress = false;
        // Must be set up before the import starts, since importFrom returns only when the import
        // is over. The flag is checked afterwards because a failed QVERIFY in here would leave
        // only the lambda.
        whenModalShown<QProgressDialog>([&](QProgressDialog *d) {
            sawProgress = d->maximum() == documents;
            d->cancel();
        });
        p.importFrom(dir.path());
        QVERIFY(sawProgress);
        const int rows = ListReader::rows(p.page.listView1->model());
        // How many documents were stored before the cancel is not fixed, so the test only asks for
        // fewer than all, and for list, table and summary to give the same number.
        QVERIFY(rows < documents);
        QCOMPARE(count(), rows);
        QCOMPARE(Dialogs::shown().size(), 1); // the summary of what was stored
        QVERIFY(Dialogs::shown().first().text.startsWith(QStringLiteral("导入了 %1 篇文章").arg(rows)));
    }

    // A link in the folder is not followed and a file above the size limit is not read: the
    // summary names both, as a warning, and the document beside them is stored.
    void aLinkAndAnOversizedFileAreSkippedAndNamed()
    {
        ImportPage p;
        GlobalConfig::config.setImportMaxMB(1);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        writeFile(dir.filePath(QStringLiteral("正文.txt")), QByteArrayLiteral("text"));
        // 1,048,577 bytes, one more than the 1 MB limit set above.
        writeFile(dir.filePath(QStringLiteral("大文件.txt")), QByteArray(1024 * 1024 + 1, 'x'));
        // The target lies outside the folder and has no .txt ending; only the link's name looks
        // like a document.
        writeFile(elsewhere.filePath(QStringLiteral("key")), QByteArrayLiteral("PRIVATE KEY"));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("key")), dir.filePath(QStringLiteral("链接.txt"))));

        p.importFrom(dir.path());
        // The configuration is shared by all tests. It is put back before the summary is checked,
        // because a failed check returns from the test at once and would leave the 1 MB limit in
        // force.
        GlobalConfig::config.setImportMaxMB(configParam::DefaultImportMaxMB);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Icon::Warning);
        const QString summary = Dialogs::shown().first().text;
        // The link and the oversized file still count as documents of the folder, hence 3 found
        // and 1 stored.
        QVERIFY2(summary.startsWith(QStringLiteral("导入了 1 篇文章（文件夹中有 3 个")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("跳过 1 个符号链接或不是普通文件的项（导入不跟随链接）：“链接.txt”")),
            qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("跳过 1 个超过大小上限 1 MB 的文件")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("“大文件.txt”")));
        QCOMPARE(column(p.page, 1), QStringList { QStringLiteral("正文") });
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here, after the class
// is complete.
POSTLOOM_TEST(TextImportTest)
#include "TextImportTest.moc"
