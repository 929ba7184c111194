#pragma once

#include "groups/GroupFilter.h"

#include "sdk/WebSubmit/WebDataParam.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class ArticleListModel;
namespace Harbek::ConfigFrm {
class ListView;
class SearchBox;
} // namespace Harbek::ConfigFrm

// The articles page: the stored articles of one article group (or of all), with the commands
// that add, edit, delete, select and regroup them and import a folder of text documents. It
// is also where a send job's articles come from (GetSelectData). The main window shows one,
// and every article picker embeds one of its own. The list is a model over the table
// (ArticleListModel) that never reads a body; the editor and GetSelectData read the bodies
// they need by id.
class UserControl_Article final : public QWidget
{
    Q_OBJECT
public:
    // Group id -> id label, in the order the group query listed them.
    using GroupMap = QList<QPair<QString, QString>>;

    static const QString &AllGroupsText() { return GroupFilter::AllGroupsText(); }
    static const QString &ManageGroupsText() { return GroupFilter::ManageGroupsText(); }
    // The group cell of an article whose group does not exist.
    static const QString &NoGroupText() { return GroupFilter::NoGroupText(); }

    explicit UserControl_Article(QWidget *parent = nullptr);

    // Refills the group filter and the map, then lists every article; the filter shows no entry.
    void GetRun();
    // The selected articles as new records, top to bottom, bodies read by id.
    QList<Harbek::WebSubmit::WebDataParam> GetSelectData();
    void loadData2();
    // Refills the group filter, keeping the group chosen in it.
    void refillGroupFilter();
    void loadData();

    // The article groups of this page; empty until the first GetRun.
    GroupMap GroupDt;

    QToolBar *menuStrip2 = nullptr;
    QComboBox *ComboBox_Group = nullptr;
    QAction *添加文章ToolStripMenuItem = nullptr;
    QAction *编辑文章ToolStripMenuItem = nullptr;
    QAction *删除文章ToolStripMenuItem = nullptr;
    QAction *全部选中ToolStripMenuItem = nullptr;
    QAction *转移分组ToolStripMenuItem1 = nullptr;
    QAction *导入文章ToolStripMenuItem = nullptr; // only opens its drop-down
    QAction *导入TXT文档ToolStripMenuItem = nullptr;
    Harbek::ConfigFrm::SearchBox *searchBox = nullptr; // titles or tags containing the text
    // Columns aid, title, tags, group (ArticleListModel::Column).
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    ArticleListModel *model() const { return m_model; }

private: // handlers (plain members: moc cannot read non-ASCII names)
    void ComboBox_Group_SelectedIndexChanged(int index);
    void 添加文章ToolStripMenuItem_Click();
    void 编辑文章ToolStripMenuItem_Click();
    void 删除文章ToolStripMenuItem_Click();
    void 全部选中ToolStripMenuItem_Click();
    void 转移分组ToolStripMenuItem1_Click();
    void 导入TXT文档ToolStripMenuItem_Click();

private:
    QMenu *m_importMenu = nullptr;
    ArticleListModel *m_model = nullptr;
};
