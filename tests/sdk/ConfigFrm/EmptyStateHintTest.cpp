#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/ListView.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using Harbek::ConfigFrm::EmptyStateHint;
using Harbek::ConfigFrm::ListView;

// The hint over an empty list: shown while the model has no rows, whatever changes them, and
// its buttons run their actions.
class EmptyStateHintTest final : public QObject
{
    Q_OBJECT
private slots:
    void showsExactlyWhileTheListIsEmpty()
    {
        ListView view({ QStringLiteral("a"), QStringLiteral("b") });
        auto *hint = new EmptyStateHint(&view, QStringLiteral("列表中没有内容。"));
        int clicked = 0;
        QPushButton *button = hint->addButton(QStringLiteral("添加…"), [&clicked] { ++clicked; });
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->geometry(), view.viewport()->rect()); // over the rows' area, not the header
        button->click();
        QCOMPARE(clicked, 1);

        view.rows()->appendRow({ { QStringLiteral("1"), {} }, { QStringLiteral("x"), {} } });
        QVERIFY(!hint->isVisible());
        view.rows()->removeRow(0);
        QVERIFY(hint->isVisible());
        view.rows()->setRows({ { { QStringLiteral("2"), {} }, { QStringLiteral("y"), {} } } });
        QVERIFY(!hint->isVisible());
        view.rows()->clear();
        QVERIFY(hint->isVisible());

        view.resize(500, 200);
        QTRY_COMPARE(hint->geometry(), view.viewport()->rect());
    }

    // A model set on the view after the hint (a page that swaps its model) is followed.
    void followsAModelSetLater()
    {
        ListView view({ QStringLiteral("a") });
        auto *hint = new EmptyStateHint(&view, QStringLiteral("空"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStandardItemModel other(0, 1);
        view.setModel(&other);
        other.appendRow(new QStandardItem(QStringLiteral("x")));
        hint->refresh();
        QVERIFY(!hint->isVisible());
        other.removeRow(0);
        QVERIFY(hint->isVisible());
    }
};

POSTLOOM_TEST(EmptyStateHintTest)
#include "EmptyStateHintTest.moc"
