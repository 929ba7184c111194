#pragma once

#include "groups/GroupFilter.h"

#include "keywords/FormWordEdit.h"

#include <QWidget>

class QAction;
class QComboBox;
class QToolBar;
namespace Harbek::ConfigFrm {
class ListView;
}

// The keywords page: anchor texts with their links, by group, for the links the send job
// inserts into articles.
class UserControl_Words final : public QWidget
{
    Q_OBJECT
public:
    static const QString &AllGroupsText() { return GroupFilter::AllGroupsText(); }
    static const QString &ManageGroupsText() { return GroupFilter::ManageGroupsText(); }
    static const QString &NoGroupText() { return GroupFilter::NoGroupText(); }

    explicit UserControl_Words(QWidget *parent = nullptr);

    // Refills the group filter, then the list.
    void GetRun();
    void loadData2();
    // Refills the group filter, keeping the group chosen in it.
    void refillGroupFilter();
    void loadData();

    // Group id -> id label of every keyword group, in list order.
    FormWordEdit::GroupMap GroupDt;

    QToolBar *menuStrip2 = nullptr;
    QComboBox *ComboBox_Group = nullptr;
    QAction *添加关键词ToolStripMenuItem = nullptr;
    QAction *编辑选中ToolStripMenuItem = nullptr;
    QAction *删除选中ToolStripMenuItem = nullptr;
    Harbek::ConfigFrm::ListView *listView1 = nullptr;

public: // handlers (plain members: moc cannot read non-ASCII names)
    void 添加关键词ToolStripMenuItem_Click();
    void 编辑选中ToolStripMenuItem_Click();
    void 删除选中ToolStripMenuItem_Click();
    void ComboBox_Group_SelectedIndexChanged(int index);

private:
    // The group cell of a row: the label from GroupDt carrying the id, or the fallback
    // text carrying empty text.
    QString groupLabel(const QString &groupid) const;
    void showError(const std::exception &e);
};
