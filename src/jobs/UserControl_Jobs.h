#pragma once

#include "sending/JobStatus.h"
#include "storage/Ledger.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

struct SendJobRequest;
class SendJobController;

class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class PostListModel;
namespace Harbek::ConfigFrm {
class ListView;
} // namespace Harbek::ConfigFrm

// The send job page: the job in progress or the last one (its state, progress, counts,
// elapsed time and the waits still ahead, with pause, stop, retry and export), the posts of
// that job as the ledger holds them, and the earlier jobs to open.
//
// The list is a model over the ledger's rows (PostListModel), read as it is shown. While a
// job runs, the posts it moves arrive as batches (PostChanges) and are applied at most once
// every UpdateIntervalMs: the rows that changed are read again, or, when the filter or the
// order depends on the state, the ids are read again and rows are inserted, removed or
// moved, never by a reset of the list.
//
// The figures of the window's running job (on top and in its entry of the job list) are the
// ones the status bar shows, from the same snapshot (the controller's JobStatus: the ledger's
// counts, read by the job); any other job's are read from the ledger. The commands start
// their job on the controller the page is given, without a write to disk on this thread
// (SendJobController::launch); a refusal, and for a retry the question about the posts still
// unknown after their services were looked at, come once it has ended.
class UserControl_Jobs final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int UpdateIntervalMs = 100;
    static const QString &AllStatesText();

    // The waits a job still has ahead: after each planned post the schedule's wait (a2
    // rotating; a1 full, plus a2 after each account's last post), in seconds.
    static qint64 waitsAhead(int schedule, int planned, int accountRunsLeft, int a1, int a2);
    // A duration for the operator: "2小时5分", "3分20秒", "45秒".
    static QString durationText(qint64 seconds);

    // How a post's address is opened (the desktop's browser); tests put their own.
    static void setUrlOpener(std::function<bool(const QUrl &)> opener);

    explicit UserControl_Jobs(QWidget *parent = nullptr);
    ~UserControl_Jobs() override;

    // The window's send job, which this page shows, pauses, stops, resumes and retries; it
    // must outlive the page or be replaced first. Without one no job counts as the window's
    // and the commands start nothing.
    void setJobController(SendJobController *jobs);

    // Refills the list of jobs and shows the running job, else the one shown before (when it
    // still exists), else the newest.
    void GetRun();
    // Shows a job (its header and its posts under the state filter).
    void showJob(qint64 jobId);
    qint64 shownJob() const { return m_job ? m_job->id : 0; }
    const std::optional<Ledger::Job> &job() const { return m_job; }
    PostListModel *model() const { return m_model; }
    // Live updates applied to the list since the page was made.
    int liveUpdates() const { return m_liveUpdates; }
    // A job this page started (a resume or retry) has not been seen to end yet.
    bool awaitsLaunchedJob() const { return m_launched.has_value(); }

    QComboBox *comboBox_Job = nullptr; // the jobs, newest first; item data: the job id
    QLabel *label_State = nullptr;
    QProgressBar *progressBar1 = nullptr;
    QLabel *label_Counts = nullptr;
    QLabel *label_Time = nullptr;
    QPushButton *button_Pause = nullptr; // 暂停 / 继续 while it runs; 继续发送 for a stopped job
    QPushButton *button_Stop = nullptr;
    QPushButton *button_Retry = nullptr; // failed posts again; unknown ones looked for first, then asked
    QPushButton *button_Export = nullptr;
    QComboBox *comboBox_State = nullptr; // item data: the state key, empty for every state
    Harbek::ConfigFrm::ListView *listView1 = nullptr;
    QAction *打开网址ToolStripMenuItem = nullptr;
    QAction *复制网址ToolStripMenuItem = nullptr;

private slots:
    void button_Pause_Click();
    void button_Stop_Click();
    void button_Retry_Click();
    void button_Export_Click();

private:
    void InitializeComponent();
    // Refills the job list; returns the jobs as read (with their counts).
    QList<Ledger::Job> refillJobs();
    void present(std::optional<Ledger::Job> job);
    void loadPosts();
    void scheduleUpdate();
    void applyChanges();
    void refreshHeader();
    void readJob();
    void openUrlOf(int row);
    void copyUrlOf(int row);
    bool ownJobRunning() const; // the window's job, whichever it is
    JobStatus::Snapshot jobStatus() const; // the window's job's, empty without a controller
    bool pauseRequested() const;
    bool showsRunningJob() const; // the shown job is the window's running one
    int accountRunsLeft();
    // The entry of a job in the job list, with its figures.
    void updateEntry(const Ledger::Job &job, const JobStatus::Counts &counts);

    // A job this page started, until the page has seen it end.
    struct Launched
    {
        enum class Kind { Resume, Retry, RetryUnknown };
        Kind kind = Kind::Retry;
        qint64 jobId = 0;
    };
    void launch(Launched::Kind kind, SendJobRequest request);
    void checkLaunchedEnded();
    void launchedEnded(const Launched &launched);
    void askAboutUnknown(qint64 jobId, int unknown);

    PostListModel *m_model = nullptr;
    std::optional<Ledger::Job> m_job;
    QTimer *m_update = nullptr; // one live update at most every UpdateIntervalMs
    QTimer *m_clock = nullptr; // the elapsed time while a job runs
    int m_liveUpdates = 0;
    std::optional<Launched> m_launched;
    QHash<qint64, Ledger::Job> m_listed; // the jobs of the job list, as last read
    int m_accountRunsLeft = -1; // cached for the estimate (a count over the job's posts)
    std::chrono::steady_clock::time_point m_accountRunsRead {};
    SendJobController *m_jobs = nullptr;
};
