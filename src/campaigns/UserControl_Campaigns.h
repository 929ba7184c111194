#pragma once

#include "storage/CampaignStore.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <stop_token>
#include <thread>

class QAction;
class QLabel;
class QTimer;
class CampaignChart;
namespace Harbek::ConfigFrm {
class ListView;
} // namespace Harbek::ConfigFrm

// The 计划任务 page: the campaigns with their state, counts and next due post, 新建 / 编辑 /
// 暂停 / 继续 / 停止, and the picture of the selected one's days (planned and sent, the last and
// the next 14). While the window is open, a runner on a thread of its own sends what is due
// (CampaignRunner::run with stay): started by startRunner() once there is an active campaign,
// ended with the page. That runner and its status line are this page's alone, so whoever owns
// the window's jobs can take them over in one place.
class UserControl_Campaigns final : public QWidget
{
    Q_OBJECT
public:
    enum Column { Name, State, Accounts, Articles, Planned, Sent, Failed, NextDue, ColumnCount };

    explicit UserControl_Campaigns(QWidget *parent = nullptr);
    ~UserControl_Campaigns() override;

    void GetRun();
    void loadData();
    // Starts the runner when some campaign is active and none runs yet.
    void startRunner();
    bool runnerRunning() const { return m_runner.joinable() && !m_runnerDone; }

    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    CampaignChart *chart = nullptr;
    QLabel *label_Status = nullptr;
    QAction *新建ToolStripMenuItem = nullptr;
    QAction *编辑ToolStripMenuItem = nullptr;
    QAction *暂停ToolStripMenuItem = nullptr;
    QAction *继续ToolStripMenuItem = nullptr;
    QAction *停止ToolStripMenuItem = nullptr;

signals:
    void runnerNotice(const QString &line); // from the runner's thread, queued

private:
    void 新建ToolStripMenuItem_Click();
    void 编辑ToolStripMenuItem_Click();
    void setSelectedState(const QString &state);
    void showChart();
    std::optional<CampaignStore::Campaign> selected() const;
    void stopRunner();

    std::jthread m_runner;
    std::atomic<bool> m_runnerDone { false };
    QTimer *m_refresh = nullptr; // the figures while the page is shown
};
