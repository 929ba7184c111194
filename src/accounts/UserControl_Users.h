#pragma once

#include "groups/GroupFilter.h"

#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QGridLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QToolBar;
namespace Harbek::ConfigFrm {
class ListView;
}

// The accounts page: the stored blog accounts by account group and site type, the commands
// that add, edit, delete, import, regroup them and clear their cached logins, the send
// settings, and the send command that starts a send job with the selected accounts.
//
// The list rows are the page's working copy of the accounts. Cell 1 carries the plain
// password (an invalid tag when the stored one cannot be opened), cell 2 the site-type key
// (nothing for a key the site-type table does not hold), cell 3 the group id (empty text
// for a group that does not exist). Passwords are never shown and never logged.
class UserControl_Users final : public QWidget
{
    Q_OBJECT
public:
    static const QString &AllGroupsText() { return GroupFilter::AllGroupsText(); }
    static const QString &ManageGroupsText() { return GroupFilter::ManageGroupsText(); }
    static const QString &AllWebTypesText();
    // The cells of an account whose site type or group is unknown.
    static const QString &NoWebTypeText();
    static const QString &NoGroupText() { return GroupFilter::NoGroupText(); }
    static const QString &OpenFileTitle();
    static const QString &OpenFileFilter();

    explicit UserControl_Users(QWidget *parent = nullptr);

    // Refills both filters and the group map, then lists every account; neither filter
    // shows a choice afterwards.
    void GetRun();
    // The selected rows that can publish, as new records, top to bottom.
    QList<Harbek::WebSubmit::WebUserParam> GetSelectData();
    void loadData2();
    void loadData();
    // Refills the group filter and the group map, keeping the group chosen in it. A failure
    // to read the groups is shown, or only logged when `quiet`.
    void refillGroupFilter(bool quiet = false);

    QSplitter *splitContainer1 = nullptr;
    QToolBar *menuStrip1 = nullptr;
    QComboBox *ComboBox_Group = nullptr;
    QComboBox *ComboBox_WebType = nullptr;
    QAction *全部选中ToolStripMenuItem = nullptr;
    QAction *相关操作ToolStripMenuItem = nullptr; // only opens its drop-down
    QAction *导入帐号ToolStripMenuItem1 = nullptr;
    QAction *删除选中帐号ToolStripMenuItem = nullptr;
    QAction *toolStripMenuItem1 = nullptr; // separator
    QAction *转移选中帐号分组ToolStripMenuItem = nullptr;
    QAction *toolStripMenuItem2 = nullptr; // separator
    QAction *站点设置ToolStripMenuItem = nullptr; // FormSiteConfig
    // Columns userid, username, webtype, group.
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    QScrollArea *rightPanel = nullptr;
    QPushButton *button_Config = nullptr;
    QPushButton *button_VerCode = nullptr;
    QPushButton *button_Add = nullptr;
    QPushButton *button_Send = nullptr;
    QPushButton *button_DelCookie = nullptr;
    QPushButton *button1 = nullptr; // refresh

private slots:
    void ComboBox_Group_SelectedIndexChanged(int index);
    void button_Add_Click();
    void listView1_DoubleClick();
    void button_Del_Click();
    void button1_Click();
    void button_Config_Click();
    void button_VerCode_Click();
    void button_Send_Click();
    void button_DelCookie_Click();

private: // handlers (plain members: moc cannot read non-ASCII names)
    void 全部选中ToolStripMenuItem_Click();
    void 导入帐号ToolStripMenuItem_Click();
    void 转移分组ToolStripMenuItem_Click();
    void 站点设置ToolStripMenuItem_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitializeComponent();
    QWidget *makeButtonPanel();
    // The six buttons of the right panel in one column, or in `columns` side by side.
    void arrangeButtons(int columns);

    QMenu *m_relatedMenu = nullptr;
    QGridLayout *m_buttonGrid = nullptr;
    int m_buttonColumns = 1;
    int m_oneColumnHeight = 0; // what the panel needs with its buttons in one column
};
