#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QToolBar;
namespace Harbek::ConfigFrm {
class ListView;
}

// The published URLs page: the record of every successful post, by site type; the
// operator can trim it. Records are never added or changed here.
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
    Harbek::ConfigFrm::ListView *listView1 = nullptr;

public: // handlers (plain members: moc cannot read non-ASCII names)
    void ComboBox_Group_SelectedIndexChanged(int index);
    void 删除记录ToolStripMenuItem_Click();
};
