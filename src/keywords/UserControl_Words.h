#pragma once

#include "groups/GroupFilter.h"

#include "keywords/FormWordEdit.h"

#include <QWidget>

class QAction;
class QComboBox;
class QToolBar;
class KeywordListModel;
namespace Harbek::ConfigFrm {
class ListView;
class SearchBox;
} // namespace Harbek::ConfigFrm

// The keywords page: anchor texts with their links, by group, for the links the send job
// inserts into articles. The list is a model over the table (KeywordListModel).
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
    Harbek::ConfigFrm::SearchBox *searchBox = nullptr; // anchor texts or links containing the text
    // Columns wordid, word, url, group (KeywordListModel::Column).
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    KeywordListModel *model() const { return m_model; }

public: // handlers (plain members: moc cannot read non-ASCII names)
    void 添加关键词ToolStripMenuItem_Click();
    void 编辑选中ToolStripMenuItem_Click();
    void 删除选中ToolStripMenuItem_Click();
    void ComboBox_Group_SelectedIndexChanged(int index);

private:
    void showError(const std::exception &e);

    KeywordListModel *m_model = nullptr;
};
