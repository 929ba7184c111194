/*
 * Stores two Users groups and one Articles group, then checks that refilling
 * GlobalConfig::Group_Users yields just the two Users entries. The IDs returned by the inserts are
 * the expected keys. Labels are checked both by building them and by reading the ID back.
 */
#include "groups/GroupFilter.h"
#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "support/TempDataFolder.h"
#include "support/TestRegistry.h"

#include <QTest>

using Harbek::Helper::SQLiteHelper;

class GroupUsersTest final : public QObject
{
    Q_OBJECT
private slots:
    void refillHoldsOneEntryPerAccountGroup()
    {
        TempDataFolder folder;
        auto add = [](const QString &name, GlobalConfig::gtype kind) {
            return SQLiteHelper::ExecuteScalar(
                GlobalConfig::dbConn, Catalogue::InsertGroup, { name, static_cast<int>(kind) })
                .toString();
        };
        const QString a = add(QStringLiteral("销售"), GlobalConfig::gtype::Users);
        add(QStringLiteral("文章组"), GlobalConfig::gtype::Articles);
        const QString b = add(QStringLiteral("名字里有") + GlobalConfig::LabelClose(), GlobalConfig::gtype::Users);
        // No stored group has this ID, so a refill that only added entries would leave three.
        GlobalConfig::Group_Users.insert(QStringLiteral("999"), QStringLiteral("stale"));

        GroupFilter::readAccountGroups();
        // Read a second time: the counts must hold after repeated refills too.
        const GroupFilter::GroupMap groups = GroupFilter::readAccountGroups();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(GlobalConfig::Group_Users.size(), 2);
        QCOMPARE(GlobalConfig::Group_Users.value(a), GlobalConfig::MakeLabel(QStringLiteral("销售"), a));
        // This name ends in LabelClose() itself, and GetID must still find the ID.
        QCOMPARE(GlobalConfig::GetID(GlobalConfig::Group_Users.value(b)), b);
        QVERIFY(!GlobalConfig::Group_Users.contains(QStringLiteral("999")));
    }
};

POSTLOOM_TEST(GroupUsersTest)
#include "GroupUsersTest.moc"
