/*
 * Checks which records the article picker leaves in MyDatas for the different ways of closing it.
 * Groups and articles are stored first, then the picker is created and run modally, and a callback
 * registered beforehand selects rows and triggers the commands. The callbacks wait for the list or
 * the group filter to fill before they touch it. MyDatas is read after the modal run has ended.
 */
#include "ArticleTestSupport.h"

#include "articles/FormSelectArticle.h"
#include "sdk/ConfigFrm/DialogSupport.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QAction>

using namespace ArticleTest;
using Harbek::ConfigFrm::Dialogs;

class ArticlePickerTest final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Dialogs::setNonInteractive(true); }
    void init() { Dialogs::clearShown(); }

    void startWithoutSelectionStaysOpenThenReturnsTheRowsInListOrder()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        for (int i = 1; i <= 8; ++i)
            addArticle(QStringLiteral("题%1").arg(i), QStringLiteral("<p>%1</p>").arg(i), QString(), a);
        FormSelectArticle picker;
        whenModalShown<FormSelectArticle>([](FormSelectArticle *d) {
            // Polls while events are processed, since the list need not be filled at the moment
            // the dialog appears.
            QTRY_COMPARE(ListReader::rows(d->userControl_Article1->listView1->model()), 8);
            QVERIFY(d->userControl_Article1->listView1->selectedRows().isEmpty());
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
            QVERIFY(d->isVisible());
            QCOMPARE(Dialogs::shown().size(), 1);
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Icon::Information);
            // Row numbers count from 0, so these are the articles with ids 7, 1 and 3. They come
            // back as 1, 3, 7: the order of the list decides, not the order of selection.
            d->userControl_Article1->listView1->selectRows({ 6, 0, 2 });
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
        });
        QCOMPARE(execWithTimeout(picker), int(Harbek::ConfigFrm::Yes));
        QStringList ids;
        for (const auto &record : std::as_const(picker.MyDatas))
            ids << record.DataId;
        QCOMPARE(ids, (QStringList { "1", "3", "7" }));
        // The last record is the one from row 6, which shows that ids and bodies stay paired.
        QCOMPARE(picker.MyDatas.at(2).DataContent, QStringLiteral("<p>7</p>"));
    }

    void selectAllUnderAGroupReturnsThatGroupOnly()
    {
        TempDataFolder folder;
        const QString a = addGroup(QStringLiteral("科技"));
        const QString b = addGroup(QStringLiteral("生活"));
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), a);
        addArticle(QStringLiteral("二"), QStringLiteral("<p>2</p>"), QString(), b);
        addArticle(QStringLiteral("三"), QStringLiteral("<p>3</p>"), QString(), b);
        FormSelectArticle picker;
        whenModalShown<FormSelectArticle>([&](FormSelectArticle *d) {
            // Two groups plus the two fixed entries, all groups and manage groups, make four.
            QTRY_COMPARE(d->userControl_Article1->ComboBox_Group->count(), 4);
            choose(d->userControl_Article1->ComboBox_Group, GlobalConfig::MakeLabel(QStringLiteral("生活"), b));
            // Select all covers the rows under the current filter: two of the three stored
            // articles.
            d->userControl_Article1->全部选中ToolStripMenuItem->trigger();
            d->请选择待发布的文章后点击此处开始发送ToolStripMenuItem->trigger();
        });
        QCOMPARE(execWithTimeout(picker), int(Harbek::ConfigFrm::Yes));
        QCOMPARE(picker.MyDatas.size(), 2);
        QCOMPARE(picker.MyDatas.at(0).DataTile, QStringLiteral("二"));
        QCOMPARE(picker.MyDatas.at(1).DataTile, QStringLiteral("三"));
    }

    void leavingReturnsNoRecords_data()
    {
        // The two ways out differ in their result code, No for the command and Cancel for the
        // close box, but both must return nothing.
        QTest::addColumn<bool>("byCancel");
        QTest::addColumn<int>("result");
        QTest::newRow("cancel command") << true << int(Harbek::ConfigFrm::No);
        QTest::newRow("close box") << false << int(Harbek::ConfigFrm::Cancel);
    }
    void leavingReturnsNoRecords()
    {
        QFETCH(bool, byCancel);
        QFETCH(int, result);
        TempDataFolder folder;
        addArticle(QStringLiteral("一"), QStringLiteral("<p>1</p>"), QString(), addGroup(QStringLiteral("科技")));
        FormSelectArticle picker;
        whenModalShown<FormSelectArticle>([byCancel](FormSelectArticle *d) {
            QTRY_COMPARE(ListReader::rows(d->userControl_Article1->listView1->model()), 1);
            // Everything is selected first, so an empty MyDatas proves that leaving drops the
            // selection, not that there was none.
            d->userControl_Article1->全部选中ToolStripMenuItem->trigger();
            if (byCancel)
                d->取消不发布了ToolStripMenuItem->trigger();
            else
                d->close();
        });
        QCOMPARE(execWithTimeout(picker), result);
        QVERIFY(picker.MyDatas.isEmpty());
    }
};

POSTLOOM_TEST(ArticlePickerTest)
#include "ArticlePickerTest.moc"
