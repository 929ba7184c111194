#include "keywords/UserControl_Urls.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

using Harbek::ConfigFrm::Dialogs;
using Harbek::Helper::SQLiteHelper;

namespace {

void addUrl(const QString &title, const QString &url, const QString &type, const QString &time)
{
    SQLiteHelper::ExecuteNonQuery(GlobalConfig::dbConn, Catalogue::InsertUrl, { title, url, type, time });
}

QStringList column(const UserControl_Urls &page, int col)
{
    QStringList out;
    for (const auto &row : page.listView1->rows()->rows())
        out << row.at(col).text;
    return out;
}

} // namespace

class UrlsPageTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Dialogs::setNonInteractive(true);
        GlobalConfig::LoadRun();
    }
    void init() { Dialogs::clearShown(); }

    void emptyTableStillOffersEverySiteType()
    {
        TempDataFolder folder;
        UserControl_Urls page;
        page.GetRun();
        QCOMPARE(page.listView1->rows()->rowCount(), 0);
        QCOMPARE(page.ComboBox_WebType->count(), 16);
        QCOMPARE(page.ComboBox_WebType->itemText(0), UserControl_Urls::AllTypesText());
        QCOMPARE(page.ComboBox_WebType->itemText(1),
            GlobalConfig::MakeLabel(QStringLiteral("WordPress.com"), QStringLiteral("wordpress_com")));
        QCOMPARE(page.ComboBox_WebType->currentIndex(), -1);
    }

    void listsStoredValuesWithTheFallbackForUnknownKeys()
    {
        TempDataFolder folder;
        addUrl(QStringLiteral("标题<一>"), QStringLiteral("https://x.example/1"), QStringLiteral("cnblogs"),
            QStringLiteral("2026-12-20 09:05:01"));
        addUrl(QStringLiteral("旧站"), QStringLiteral("https://y.example/2"), QStringLiteral("gone_service"),
            QStringLiteral("20/12/2026 9:05"));
        UserControl_Urls page;
        page.GetRun();
        QCOMPARE(column(page, 1), (QStringList { "标题<一>", "旧站" }));
        QCOMPARE(column(page, 3), (QStringList { "博客园", UserControl_Urls::UnknownTypeText() }));
        QCOMPARE(page.listView1->rows()->row(0).at(3).tag.toString(), QStringLiteral("cnblogs"));
        QVERIFY(!page.listView1->rows()->row(1).at(3).tag.isValid());
        QCOMPARE(column(page, 4), (QStringList { "2026-12-20 09:05:01", "20/12/2026 9:05" })); // exactly as stored

        page.ComboBox_WebType->setCurrentIndex(page.ComboBox_WebType->findText(
            GlobalConfig::MakeLabel(QStringLiteral("博客园"), QStringLiteral("cnblogs"))));
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("标题<一>") });
        page.ComboBox_WebType->setCurrentIndex(
            page.ComboBox_WebType->findText(GlobalConfig::MakeLabel(QStringLiteral("Qiita"), QStringLiteral("qiita"))));
        QCOMPARE(page.listView1->rows()->rowCount(), 0);
        page.ComboBox_WebType->setCurrentIndex(0);
        QCOMPARE(page.listView1->rows()->rowCount(), 2);
    }

    void severalSelectedRecordsAreDeletedWithoutAQuestion()
    {
        TempDataFolder folder;
        for (int i = 0; i < 4; ++i)
            addUrl(QStringLiteral("t%1").arg(i), QStringLiteral("u%1").arg(i), QStringLiteral("devto"),
                QStringLiteral("2026-01-01 00:00:0%1").arg(i));
        UserControl_Urls page;
        page.GetRun();
        page.listView1->selectRows({ 0, 2, 3 });
        page.删除记录ToolStripMenuItem->trigger();
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(column(page, 1), QStringList { QStringLiteral("t1") });
        QCOMPARE(
            SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, QStringLiteral("SELECT count(*) FROM urls")).toInt(), 1);

        page.listView1->clearSelection();
        page.删除记录ToolStripMenuItem->trigger();
        QCOMPARE(Dialogs::shown().size(), 1);
    }
};

POSTLOOM_TEST(UrlsPageTest)
#include "UrlsPageTest.moc"
