#pragma once

#include <QMainWindow>

#include <memory>

class QTabWidget;
class QWidget;
class QDockWidget;
class QLabel;
class QTimer;
class LogPane;
class UserControl_Users;
class UserControl_Article;
class UserControl_Urls;
class UserControl_Words;
class UserControl_Jobs;
class SendJobController;
class UserControl_Campaigns;

// The main window: six pages in tabs (accounts, articles, published URLs, keywords, the send
// job, the campaigns) and the log pane docked under them.
class Form1 final : public QMainWindow
{
    Q_OBJECT
public:
    static const QString &ProductTitle();

    explicit Form1(QWidget *parent = nullptr);
    // Stops and joins the window's send job before the pages and the status bar go (see the
    // definition for the order).
    ~Form1() override;

    // The window's send job: made before the pages that show it, installed in ThreadRun for
    // the window's life, stopped and joined when the window goes.
    SendJobController &jobs() const { return *m_jobs; }

    QTabWidget *tabControl1 = nullptr;
    QWidget *tabPage1 = nullptr;
    QWidget *tabPage2 = nullptr;
    QWidget *tabPage3 = nullptr;
    QWidget *tabPage5 = nullptr;
    QWidget *tabPage6 = nullptr; // the send job
    QWidget *tabPage7 = nullptr; // the campaigns
    UserControl_Users *userControl_Users1 = nullptr;
    UserControl_Article *userControl_Article1 = nullptr;
    UserControl_Urls *userControl_Urls1 = nullptr;
    UserControl_Words *userControl_Words1 = nullptr;
    UserControl_Jobs *userControl_Jobs1 = nullptr;
    UserControl_Campaigns *userControl_Campaigns1 = nullptr;
    LogPane *logPane = nullptr;
    // The send job at a glance, in the status bar.
    QLabel *jobStatusLabel = nullptr;
    QString pname;

    // True once the first-show start-up steps have run.
    bool startedUp() const { return m_startedUp; }

    // The size the window opens at while none is kept: wide enough for the controls of every
    // page in one row (the accounts page's filters, commands and search box), the design's
    // size at the least and most of a larger screen (room for the lists' long columns),
    // never more than 95 % of `available` (the screen less its panels).
    QSize defaultSize(const QSize &available) const;
    // The window's size and position, its log pane and the column widths of every page, as
    // the operator leaves them, kept per user in QSettings ("postloom", "window"), not in the
    // data folder: they belong to the screen, and one user's window looks the same on every
    // data folder. Saved when the window closes, read back when it is made.
    void saveLayout() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void Form1_Shown();
    void tabControl1_SelectedIndexChanged(int index);

private:
    void InitializeComponent();
    void refreshJobStatus();
    // Closing while the window's send job runs asks first (停止并退出 / 取消); true when the
    // window may close, the job stopped and the log saying it was stopped by the closing.
    bool mayCloseDuringJob();
    void restoreLayout();

    // Made before the pages, which are given it, and outliving them (see ~Form1).
    std::unique_ptr<SendJobController> m_jobs;
    QDockWidget *m_logDock = nullptr;
    QTimer *m_jobClock = nullptr; // ticks the elapsed time and the wait while a job runs
    bool m_shownOnce = false;
    bool m_startedUp = false;
    bool m_stateRestored = false; // the operator's own layout of the window came back
};
