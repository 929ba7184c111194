#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QToolBar;
class UrlListModel;
namespace Harbek::ConfigFrm {
class ListView;
class SearchBox;
} // namespace Harbek::ConfigFrm

// The published URLs page: the record of every successful post, by site type; the
// operator can trim it. Records are never added or changed here. The list is a model over
// the table (UrlListModel), read as it is shown; a reload costs what is painted.
class UserControl_Urls final : public QWidget
{
    Q_OBJECT
public:
    static const QString &AllTypesText();
    static const QString &UnknownTypeText();

    explicit UserControl_Urls(QWidget *parent = nullptr);

    // Refills the site-type filter, then the list.
    void GetRun();
    void loadData2();
    void loadData();

    QToolBar *menuStrip2 = nullptr;
    QComboBox *ComboBox_WebType = nullptr;
    QAction *删除记录ToolStripMenuItem = nullptr;
    Harbek::ConfigFrm::SearchBox *searchBox = nullptr; // titles or addresses containing the text
    // Columns urlid, title, url, webtype, retime (UrlListModel::Column).
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    UrlListModel *model() const { return m_model; }

public: // handlers (plain members: moc cannot read non-ASCII names)
    void ComboBox_Group_SelectedIndexChanged(int index);
    void 删除记录ToolStripMenuItem_Click();

private:
    UrlListModel *m_model = nullptr;
};
