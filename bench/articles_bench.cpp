// Articles benchmark: listing a large library and importing a large folder of text documents.
//
//   articles_getrun        UserControl_Article::GetRun over every article (5 KB bodies), until
//                          the list is painted
//   articles_raw_read      the least such a page must do, raw: COUNT(*), the visible rows'
//                          id, title, tags and group, painted in a plain view (the reference)
//   articles_import        the page's text import of a folder, rows appended to the list
//   articles_import_ref    reading and decoding the same files and inserting the same rows in one
//                          transaction (the reference)
//
// Usage: articles_bench [articles] [documents]   (default 20000 10000)

#include "BenchCheck.h"
#include "articles/UserControl_Article.h"
#include "articles/import/ArticleImport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/ConvertHelper.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "sdk/Helper/UserKey.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/Schema.h"
#include "storage/SqlHelper.h"
#include "storage/SqlListModel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStringConverter>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using Harbek::Helper::SQLiteHelper;

namespace {

using BenchCheck::check;
using BenchCheck::millis;

// About `bytes` of UTF-8: Chinese text with some markup, different for every article.
QString body(int i, int bytes)
{
    // Only this first line depends on i. For i = 0 it is 46 bytes, and each sentence adds 73, so a
    // request for 5000 bytes ends after 68 sentences at 5010.
    QString text = QStringLiteral("<p>第%1篇文章的正文 &amp; 内容。</p>\n").arg(i);
    const QString sentence = QStringLiteral("这是一段用于测试的中文段落，包含<b>加粗</b>与链接。");
    while (text.toUtf8().size() < bytes)
        text += sentence;
    return text;
}

// Padded to six digits, so title(42) ends in 000042. The checks call it again to get the expected
// cell.
QString title(int i)
{
    return QStringLiteral("文章标题 %1").arg(i, 6, 10, QLatin1Char('0'));
}

// Each measured part gets a folder of its own, so its row counts and ids start afresh. The folder
// is made before the tables are created in it.
void usePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    GlobalConfig::setDataFolder(folder);
    Schema::ensure(GlobalConfig::dbConn);
}

// Returns as text the value the insert yields, which callers use as the group's id.
QString addGroup(const QString &name)
{
    return SQLiteHelper::ExecuteScalar(
        GlobalConfig::dbConn, Catalogue::InsertGroup, { name, int(GlobalConfig::gtype::Articles) })
        .toString();
}

qlonglong countArticles()
{
    return SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM articles"))
        .toLongLong();
}

// GetRun against a raw read of the same rows; best of three each, alternated.
void benchGetRun(const QString &folder, int articles, double &getRun, double &rawRead)
{
    usePrivateFolder(folder);
    QStringList groups;
    for (int g = 0; g < 5; ++g)
        groups << addGroup(QStringLiteral("分组%1").arg(g));
    // One transaction for all rows, as a commit for each would make this untimed setup far slower.
    SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
        for (int i = 0; i < articles; ++i)
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticle,
                { title(i), body(i, 5000), QStringLiteral("标签%1").arg(i % 7),
                    groups.at(i % groups.size()).toLongLong() });
    });
    check(countArticles() == articles, "every article stored");

    // The page is shown and its events handled before any timing, so that the first layout is not
    // measured and the list has its real size for the plain view to copy.
    UserControl_Article page;
    page.resize(664, 432);
    page.show();
    QCoreApplication::processEvents();

    const QByteArray path = QFile::encodeName(SQLiteHelper::DatabasePath(GlobalConfig::dbConn));
    // Larger than any real time, so the first round always replaces it.
    getRun = rawRead = 1e300;
    // The least such a page must do: count the rows, read the visible ones (no body), paint
    // them in a plain view over a static model.
    QTableView plain;
    plain.resize(page.listView1->size());
    plain.show();
    QCoreApplication::processEvents();
    // The extra row covers one cut off at the bottom: 310 pixels at 24 a row give 12 + 1 = 13.
    // max() keeps a section size of zero from dividing.
    const int visible
        = page.listView1->viewport()->height() / std::max(1, page.listView1->verticalHeader()->defaultSectionSize())
        + 1;
    // Both ways run in each round, so a slow spell of the machine is likely to touch both, and the
    // minimum drops the disturbed rounds.
    for (int round = 0; round < 3; ++round) {
        qint64 counted = 0;
        rawRead = std::min(rawRead, millis([&] {
            // A new connection is opened and closed in each round, and its cost counts towards the
            // reference.
            sqlite3 *db = nullptr;
            sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM articles", -1, &stmt, nullptr);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                counted = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            auto *model = new QStandardItemModel(&plain);
            sqlite3_prepare_v2(
                db, "SELECT aid, title, tags, groupid FROM articles ORDER BY aid LIMIT ?1", -1, &stmt, nullptr);
            sqlite3_bind_int(stmt, 1, visible);
            int row = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < 4; ++c) {
                    // Fetched before sqlite3_column_bytes, so the length is that of the UTF-8
                    // text, even for the integer columns. The pointer holds only until the next
                    // step, and fromUtf8 copies from it.
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                    model->setItem(row, c, new QStandardItem(QString::fromUtf8(text, sqlite3_column_bytes(stmt, c))));
                }
                ++row;
            }
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            // setModel() does not delete the model it replaces, so without this each round would
            // keep its rows until the view goes. In the first round there is none, and deleting
            // null does nothing.
            QAbstractItemModel *old = plain.model();
            plain.setModel(model);
            delete old;
            // repaint() paints at once, where update() would leave the work to the event loop,
            // outside the timing.
            plain.repaint();
        }));
        check(counted == articles, "raw count");

        QPixmap painted;
        getRun = std::min(getRun, millis([&] {
            page.GetRun();
            // grab() renders the page before it returns, so the painting falls within the measured
            // time.
            painted = page.grab();
        }));
        check(!painted.isNull(), "the list was painted");
        QAbstractItemModel *rows = page.listView1->model();
        check(rows->rowCount() == articles, "GetRun lists every article");
        // The wait stands outside the timing: the figure ends at the painted list, while the
        // checks below also read rows far out of view.
        if (auto *list = qobject_cast<SqlListModel *>(rows))
            list->waitUntilLoaded();
        // A wrong count has already been recorded above; the indexes below would then not be those
        // of the expected rows.
        if (rows->rowCount() == articles) {
            // First, middle and last row: 0, 10000 and 19999 by default. Ids start at 1 in the
            // fresh table, so row i must show i + 1.
            for (int i : { 0, articles / 2, articles - 1 }) {
                check(rows->index(i, 0).data().toString() == QString::number(i + 1), "rows in aid order");
                check(rows->index(i, 1).data().toString() == title(i), "title cell");
                // Articles were dealt to the five groups in turn, so row 19999 belongs to group 4
                // of the page's list.
                check(rows->index(i, 3).data().toString() == page.GroupDt.at(i % groups.size()).second, "group cell");
            }
        }
    }
}

// The page's import against reading the files and inserting the rows in one transaction.
void benchImport(const QString &root, int documents, double &import, double &reference)
{
    const QString folder = QDir(root).filePath(QStringLiteral("documents"));
    QDir().mkpath(folder);
    // One in ten written as a Windows editor would in the Chinese code page.
    QStringDecoder probe("GB18030");
    QStringEncoder gbk("GB18030");
    // Qt may be built without this code page; then every document is written as UTF-8 and the
    // benchmark still runs.
    const bool withGbk = probe.isValid() && gbk.isValid();
    QStringList texts;
    texts.reserve(documents);
    for (int i = 0; i < documents; ++i) {
        // The CRLF breaks, the bare & and the tag must come back unchanged, as the stored body is
        // compared with this whole text.
        const QString text = body(i, 2000) + QStringLiteral("\r\n结尾 <br> & 行 %1\r\n").arg(i);
        QFile file(QDir(folder).filePath(QStringLiteral("文档%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly)) {
            // Returning leaves both times at zero; main() stops on the counted failure before it
            // divides by them.
            check(false, "write a document");
            return;
        }
        // encode() gives a proxy that converts only when turned into a QByteArray, which also
        // gives both branches one type.
        file.write(withGbk && i % 10 == 0 ? QByteArray(gbk.encode(text)) : text.toUtf8());
        // Indexed by document number, which need not be the order in which the paths are listed.
        texts << text;
    }
    const QStringList paths = ArticleImport::ListDocuments(folder);
    check(paths.size() == documents, "every document listed");

    usePrivateFolder(QDir(root).filePath(QStringLiteral("reference")));
    const QString refGroup = addGroup(QStringLiteral("导入"));
    reference = millis([&] {
        SQLiteHelper::InTransaction(GlobalConfig::dbConn, [&] {
            for (const QString &path : paths) {
                QFile file(path);
                check(file.open(QIODevice::ReadOnly), "reference opens a document");
                // Decoding and titles use the import's own functions, so the ratio shows what the
                // page adds around them.
                const QString text = ArticleImport::Decode(file.readAll());
                SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertArticleFromFile,
                    { ArticleImport::TitleOf(QFileInfo(path).fileName()), text, refGroup.toLongLong() });
            }
        });
    });
    check(countArticles() == documents, "reference stored every document");

    // A second empty folder, so the reference's rows are neither counted nor met by the import.
    usePrivateFolder(QDir(root).filePath(QStringLiteral("import")));
    const QString group = addGroup(QStringLiteral("导入"));
    UserControl_Article page;
    page.resize(664, 432);
    page.show();
    // GetRun() comes before the choice of group, since the label is looked up among the entries
    // the box then holds.
    page.GetRun();
    page.ComboBox_Group->setCurrentIndex(
        page.ComboBox_Group->findText(GlobalConfig::MakeLabel(QStringLiteral("导入"), group)));
    // Forgets earlier messages, so that exactly one afterwards means the import's own summary. The
    // folder set next answers the folder dialog, which nobody is there to do.
    Harbek::ConfigFrm::Dialogs::clearShown();
    Harbek::ConfigFrm::Dialogs::setNextFolder(folder);
    import = millis([&] { page.导入TXT文档ToolStripMenuItem->trigger();
});

// One summary of what was stored, nothing else.
check(Harbek::ConfigFrm::Dialogs::shown().size() == 1
        && Harbek::ConfigFrm::Dialogs::shown().first().icon == Harbek::ConfigFrm::Dialogs::Icon::Information,
    "import showed its summary alone");
check(countArticles() == documents, "import stored every document");
QAbstractItemModel *rows = page.listView1->model();
check(rows->rowCount() == documents, "import appended a row per document");
// Read back by group, so this also shows that the import put its rows in the group chosen on the
// page.
const Harbek::Helper::DataTable stored = SqlHelper::getArticles(group);
if (rows->rowCount() == documents && stored.size() == documents) {
    for (int i : { 0, documents / 3, documents - 1 }) {
        const QString name = QFileInfo(paths.at(i)).fileName();
        // Drops the two leading characters and the four of ".txt": a name of 9 characters with
        // number 123 gives mid(2, 3), "123". The number finds the original text whatever the
        // listing order.
        const int n = name.mid(2, name.size() - 6).toInt(); // 文档<n>.txt
        check(rows->index(i, 1).data().toString() == ArticleImport::TitleOf(name), "imported title");
        check(stored.Rows.at(i)[QStringLiteral("content")] == texts.at(n), "stored body, decoded");
    }
}
} // namespace

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform when constructed; a value set by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so the counts keep
    // their places. atoi() gives 0 for a word that is no number, which the check below turns away.
    const int articles = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int documents = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (articles < 2 || documents < 3) {
        std::fprintf(stderr, "articles_bench: at least 2 articles and 3 documents\n");
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "articles_bench: no temporary folder\n");
        return 2;
    }
    Harbek::Helper::UserKey::inject(QByteArray(Harbek::Helper::UserKey::KeySize, '\x42'));
    // Set before any page exists, so that no dialog waits for an answer during a timed run.
    Harbek::ConfigFrm::Dialogs::setNonInteractive(true);

    try {
        double getRun = 0, rawRead = 0, import = 0, reference = 0;
        benchGetRun(root.filePath(QStringLiteral("library")), articles, getRun, rawRead);
        benchImport(root.path(), documents, import, reference);
        // Closes this thread's database connections while the temporary folder still exists; it is
        // removed when main() returns.
        SQLiteHelper::CloseThreadConnections();
        // With a failed check no times are printed, and the divisions below never see the zeros of
        // a part that gave up early.
        if (BenchCheck::failures() != 0)
            return 1;
        std::printf("BENCH articles_getrun %.1f ms\n", getRun);
        std::printf("BENCH articles_raw_read %.1f ms\n", rawRead);
        std::printf("BENCH articles_import %.1f ms\n", import);
        std::printf("BENCH articles_import_ref %.1f ms\n", reference);
        // The goal is judged on two decimals: a ratio of 2.004 prints as 2.00 and meets it, 2.006
        // prints as 2.01 and misses.
        BenchCheck::ratio("articles_getrun", getRun / rawRead, "<=", 2);
        BenchCheck::ratio("articles_import", import / reference, "<=", 3);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "articles_bench: %s\n", e.what());
        return 1;
    }
    // Checks that failed have already returned above, so a 1 here comes from a missed goal.
    return BenchCheck::exitCode();
}
