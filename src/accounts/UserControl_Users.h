#pragma once

#include "groups/GroupFilter.h"

#include "sdk/WebSubmit/WebUserParam.h"

#include <QHash>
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
class AccountListModel;
class AccountCheckBar;
class SendJobController;
namespace Harbek::ConfigFrm {
class ListView;
class SearchBox;
} // namespace Harbek::ConfigFrm

// The accounts page: the stored blog accounts by account group and site type, the commands
// that add, edit, delete, import, regroup them and clear their cached logins, the send
// settings, and the send command that starts a send job with the selected accounts.
//
// The list is a model over the database (AccountListModel): filters, the search and the
// header's order are SQL, rows are read as they are shown, and commands over the selection
// act on the selected ids in one transaction. The list never reads a password: the editor
// opens the one it shows, the send job each one just before its post. Passwords are never
// shown and never logged.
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

    // The send job this page starts and stops (the window's); it must outlive the page or be
    // replaced first. Without one the send command starts nothing and no job counts as
    // running.
    void setJobController(SendJobController *jobs);

    // Refills both filters and the group map, then lists every account; neither filter
    // shows a choice afterwards.
    void GetRun();
    // The selected accounts of a known site type, as new records, top to bottom, each with
    // its UserId and without its password (the job opens it just before the post).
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
    // What the last check found (Qt::UserRole: AccountHealth's name); no choice: every account.
    QComboBox *ComboBox_Health = nullptr;
    QAction *检查账号ToolStripMenuItem = nullptr;
    // Under the list while a check runs: its progress and the cancel button.
    AccountCheckBar *checkBar = nullptr;
    QAction *全部选中ToolStripMenuItem = nullptr;
    QAction *相关操作ToolStripMenuItem = nullptr; // only opens its drop-down
    QAction *导入帐号ToolStripMenuItem1 = nullptr;
    QAction *删除选中帐号ToolStripMenuItem = nullptr;
    QAction *toolStripMenuItem1 = nullptr; // separator
    QAction *转移选中帐号分组ToolStripMenuItem = nullptr;
    QAction *分配代理ToolStripMenuItem = nullptr;
    QAction *toolStripMenuItem2 = nullptr; // separator
    QAction *站点设置ToolStripMenuItem = nullptr; // FormSiteConfig
    Harbek::ConfigFrm::SearchBox *searchBox = nullptr; // login names containing the text
    // Columns userid, username, webtype, group (AccountListModel::Column).
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    AccountListModel *model() const { return m_model; }
    QScrollArea *rightPanel = nullptr;
    QPushButton *button_Config = nullptr;
    QPushButton *button_VerCode = nullptr;
    QPushButton *button_Add = nullptr;
    QPushButton *button_Send = nullptr;
    QPushButton *button_StopSend = nullptr; // enabled while the window's job runs
    QPushButton *button_DelCookie = nullptr;
    QPushButton *button1 = nullptr; // refresh

signals:
    // The operator asked to watch the running job (the send job page).
    void jobPageRequested();

private slots:
    void ComboBox_Group_SelectedIndexChanged(int index);
    void button_Add_Click();
    void listView1_DoubleClick();
    void button_Del_Click();
    void button1_Click();
    void button_Config_Click();
    void button_VerCode_Click();
    void button_Send_Click();
    void button_StopSend_Click();
    void button_DelCookie_Click();

private: // handlers (plain members: moc cannot read non-ASCII names)
    void 全部选中ToolStripMenuItem_Click();
    void 导入帐号ToolStripMenuItem_Click();
    void 转移分组ToolStripMenuItem_Click();
    // Hands the proxies of a list file out to the selected accounts in turn (ProxyPool), the
    // number of accounts per proxy asked first.
    void 分配代理ToolStripMenuItem_Click();
    void 站点设置ToolStripMenuItem_Click();
    // Checks the selected accounts in the background; each row shows its result as it comes.
    void 检查账号ToolStripMenuItem_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitializeComponent();
    QWidget *makeButtonPanel();
    // The six buttons of the right panel in one column, or in `columns` side by side.
    void arrangeButtons(int columns);

    void logLoaded();
    void refreshStopSend();
    bool jobRunning() const;

    QMenu *m_relatedMenu = nullptr;
    QGridLayout *m_buttonGrid = nullptr;
    int m_buttonColumns = 1;
    int m_oneColumnHeight = 0; // what the panel needs with its buttons in one column
    QAction *m_editAction = nullptr;
    AccountListModel *m_model = nullptr;
    bool m_logWhenLoaded = false;
    QHash<qint64, int> m_checkRows; // the rows the accounts being checked stood at
    SendJobController *m_jobs = nullptr;
};
