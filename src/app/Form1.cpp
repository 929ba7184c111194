#include "app/Form1.h"

#include "accounts/UserControl_Users.h"
#include "app/LogPane.h"
#include "app/ResumeOffer.h"
#include "articles/UserControl_Article.h"
#include "campaigns/UserControl_Campaigns.h"
#include "jobs/UserControl_Jobs.h"
#include "keywords/UserControl_Urls.h"
#include "keywords/UserControl_Words.h"
#include "sdk/Api/VerCodeStore.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/GlobalConfig.h"
#include "sdk/Log/ReLog.h"
#include "sending/JobStatus.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Wraps a page control in its tab page, with the tab's inner margin and, where the tab
// scrolls its content, a scroll area that lets the page grow to fill it.
QWidget *makeTabPage(QWidget *control, int margin, bool scrolls)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    if (scrolls) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(control);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(control);
    }
    return page;
}

} // namespace

const QString &Form1::ProductTitle()
{
    static const QString title = QStringLiteral("Postloom 多账号博客发布");
    return title;
}

Form1::Form1(QWidget *parent)
    : QMainWindow(parent)
    , m_jobs(std::make_unique<SendJobController>())
{
    pname = ProductTitle();
    // The send command, the resume offer and the command-free static calls act on it.
    ThreadRun::setController(m_jobs.get());
    InitializeComponent();
}

Form1::~Form1()
{
    // In this order, so that nothing the job reports to, and nothing that holds the
    // controller, goes while the job runs:
    // 1. no one reaches the controller through ThreadRun any more;
    if (ThreadRun::controller() == m_jobs.get())
        ThreadRun::setController(nullptr);
    // 2. the job is stopped and its thread joined (a post the service confirmed meanwhile is
    //    still recorded), so no report arrives from here on;
    m_jobs->stop();
    // 3. the pages, which were given the controller, go while it still exists;
    delete tabControl1;
    tabControl1 = nullptr;
    tabPage1 = tabPage2 = tabPage3 = tabPage5 = tabPage6 = nullptr;
    userControl_Users1 = nullptr;
    userControl_Article1 = nullptr;
    userControl_Urls1 = nullptr;
    userControl_Words1 = nullptr;
    userControl_Jobs1 = nullptr;
    // 4. the status bar's clock is stopped; the controller goes with the members, and the
    //    status bar and the log pane with the window itself, after it.
    m_jobClock->stop();
}

void Form1::InitializeComponent()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(pname);

    tabControl1 = new QTabWidget(this);
    tabControl1->setObjectName(QStringLiteral("tabControl1"));
    userControl_Users1 = new UserControl_Users;
    userControl_Article1 = new UserControl_Article;
    userControl_Urls1 = new UserControl_Urls;
    userControl_Words1 = new UserControl_Words;
    userControl_Jobs1 = new UserControl_Jobs;
    userControl_Users1->setJobController(m_jobs.get());
    userControl_Jobs1->setJobController(m_jobs.get());
    userControl_Campaigns1 = new UserControl_Campaigns;
    tabPage1 = makeTabPage(userControl_Users1, 3, true);
    tabPage2 = makeTabPage(userControl_Article1, 3, true);
    tabPage3 = makeTabPage(userControl_Urls1, 3, false);
    tabPage5 = makeTabPage(userControl_Words1, 0, false);
    tabPage6 = makeTabPage(userControl_Jobs1, 3, false);
    tabPage7 = makeTabPage(userControl_Campaigns1, 0, false);
    tabControl1->addTab(tabPage1, QStringLiteral("账号管理"));
    tabControl1->addTab(tabPage2, QStringLiteral("文章管理"));
    tabControl1->addTab(tabPage3, QStringLiteral("已发布网址"));
    tabControl1->addTab(tabPage5, QStringLiteral("关键词管理"));
    tabControl1->addTab(tabPage6, QStringLiteral("发送任务"));
    tabControl1->addTab(tabPage7, QStringLiteral("计划任务"));
    tabControl1->setCurrentIndex(0);
    setCentralWidget(tabControl1);
    connect(userControl_Users1, &UserControl_Users::jobPageRequested, this,
        [this] { tabControl1->setCurrentWidget(tabPage6); });
    // Connected only now, so building the tabs reloads nothing.
    connect(tabControl1, &QTabWidget::currentChanged, this, &Form1::tabControl1_SelectedIndexChanged);

    logPane = new LogPane;
    logPane->setObjectName(QStringLiteral("logPane"));
    m_logDock = new QDockWidget(QStringLiteral("运行日志"), this);
    m_logDock->setObjectName(QStringLiteral("logDock"));
    m_logDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_logDock->setWidget(logPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_logDock);

    jobStatusLabel = new QLabel;
    jobStatusLabel->setObjectName(QStringLiteral("jobStatusLabel"));
    statusBar()->addWidget(jobStatusLabel, 1);
    m_jobClock = new QTimer(this);
    m_jobClock->setInterval(1000);
    connect(m_jobClock, &QTimer::timeout, this, &Form1::refreshJobStatus);
    // The job reports from its own thread; queued, the label changes on this one.
    connect(m_jobs.get(), &SendJobController::statusChanged, this, &Form1::refreshJobStatus);
    connect(m_jobs.get(), &SendJobController::jobEnded, this, &Form1::refreshJobStatus);
    refreshJobStatus();

    // A few lines of log at least; the page takes the rest, and the operator drags the
    // splitter between them.
    logPane->setMinimumHeight(fontMetrics().height() * 3);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize size = defaultSize(available.size());
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        resize(defaultSize(QSize(1366, 768)));
    }
    restoreLayout();
}

QSize Form1::defaultSize(const QSize &available) const
{
    // The client area is 664 by 432 at a font cell of 6 by 12 pixels, with the log under it;
    // scale with the font.
    const QFontMetrics fm = fontMetrics();
    const double sx = fm.averageCharWidth() / 6.0;
    const double sy = fm.height() / 12.0;
    QSize size(int(664 * sx), int(432 * sy) + int(150 * sy));
    // On a larger screen, room for the lists' long columns (titles, addresses, reasons):
    // most of the screen, up to about twice the design's width.
    size = size.expandedTo(QSize(std::min(int(available.width() * 0.8), int(1280 * sx)),
        std::min(int(available.height() * 0.85), int(800 * sy))));
    // A page's own width wants its tool bar whole; around it, the tab page's margins, the tab
    // widget's frame and a vertical scroll bar where the page scrolls.
    const QStyle *style = tabControl1->style();
    const int around = 2 * 3 + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabControl1)
        + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tabControl1) + 8;
    for (const QWidget *page : { static_cast<const QWidget *>(userControl_Users1),
             static_cast<const QWidget *>(userControl_Article1), static_cast<const QWidget *>(userControl_Urls1),
             static_cast<const QWidget *>(userControl_Words1), static_cast<const QWidget *>(userControl_Jobs1) })
        size.setWidth(std::max(size.width(), page->sizeHint().width() + around));
    return size.boundedTo(available * 0.95);
}

namespace {

const QString kLayoutOrganisation = QStringLiteral("postloom");
const QString kLayoutFile = QStringLiteral("window");

QString columnsKey(const QWidget *page)
{
    return QStringLiteral("columns/") + page->objectName();
}

} // namespace

void Form1::restoreLayout()
{
    const QSettings window(kLayoutOrganisation, kLayoutFile);
    // Size, position and the log pane's height as the operator left them.
    restoreGeometry(window.value(QStringLiteral("window/geometry")).toByteArray());
    m_stateRestored = restoreState(window.value(QStringLiteral("window/state")).toByteArray());
    const auto restore = [&window](QWidget *page, Harbek::ConfigFrm::ListView *list) {
        QList<int> widths;
        for (const QVariant &width : window.value(columnsKey(page)).toList())
            widths << width.toInt();
        list->restoreColumnWidths(widths);
    };
    restore(userControl_Users1, userControl_Users1->listView1);
    restore(userControl_Article1, userControl_Article1->listView1);
    restore(userControl_Urls1, userControl_Urls1->listView1);
    restore(userControl_Words1, userControl_Words1->listView1);
    restore(userControl_Jobs1, userControl_Jobs1->listView1);
}

void Form1::saveLayout() const
{
    QSettings window(kLayoutOrganisation, kLayoutFile);
    window.setValue(QStringLiteral("window/geometry"), saveGeometry());
    window.setValue(QStringLiteral("window/state"), saveState());
    const auto save = [&window](const QWidget *page, const Harbek::ConfigFrm::ListView *list) {
        QVariantList widths;
        for (int width : list->columnWidths())
            widths << width;
        window.setValue(columnsKey(page), widths);
    };
    save(userControl_Users1, userControl_Users1->listView1);
    save(userControl_Article1, userControl_Article1->listView1);
    save(userControl_Urls1, userControl_Urls1->listView1);
    save(userControl_Words1, userControl_Words1->listView1);
    save(userControl_Jobs1, userControl_Jobs1->listView1);
}

void Form1::refreshJobStatus()
{
    const JobStatus::Snapshot status = m_jobs->snapshot();
    jobStatusLabel->setText(JobStatus::describe(status, JobStatus::Clock::now()));
    if (status.running && !m_jobClock->isActive())
        m_jobClock->start();
    else if (!status.running)
        m_jobClock->stop();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (!mayCloseDuringJob()) {
        event->ignore();
        return;
    }
    saveLayout();
    QMainWindow::closeEvent(event);
}

bool Form1::mayCloseDuringJob()
{
    const auto running = [this] { return m_jobs->isRunning(); };
    if (!running())
        return true;
    const JobStatus::Snapshot status = m_jobs->snapshot();
    // The job's number once its plan is written (it is 0 before).
    const QString number = status.jobId > 0 ? QString::number(status.jobId) : QString();
    const QString text = QStringLiteral("发送任务%1正在运行（已完成 %2 / %3 篇）。\n\n"
                                        "停止并退出：停止任务后关闭窗口；正在发送的文章若网站可能已收到，记为结果不明，"
                                        "以后可以在“发送任务”页继续，继续时会先到网站上核对。\n"
                                        "取消：不关闭窗口，任务继续发送。")
                             .arg(number.isEmpty() ? number : QLatin1Char(' ') + number + QLatin1Char(' '))
                             .arg(status.counts.done())
                             .arg(status.counts.total);
    const QMessageBox::StandardButton answer = Harbek::ConfigFrm::Dialogs::choose(this, text,
        { { QMessageBox::Yes, QStringLiteral("停止并退出") }, { QMessageBox::Cancel, QStringLiteral("取消") } });
    if (answer != QMessageBox::Yes)
        return false;
    // The job may have ended while the question was open: then nothing was stopped.
    if (running()) {
        Harbek::Log::ReLog::Put(QStringLiteral("关闭窗口：停止发送任务%1（以后可以在“发送任务”页继续）")
                                    .arg(number.isEmpty() ? number : QLatin1Char(' ') + number),
            SendLabel::JobStopped);
        m_jobs->stop(); // returns once the job has ended, its last post recorded
    }
    return true;
}

void Form1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (!m_stateRestored) {
            // The log pane's first height: about eight lines, but never more than a fifth of
            // the window, so that a small screen keeps the page's buttons and list in view.
            const int lines = int(150 * fontMetrics().height() / 12.0);
            resizeDocks({ m_logDock }, { std::min(lines, height() / 5) }, Qt::Vertical);
        }
        // After the first paint, like a "shown" event.
        QTimer::singleShot(0, this, &Form1::Form1_Shown);
    }
}

void Form1::Form1_Shown()
{
    // 1. The captcha-service settings, from the operator's configuration.
    QString error;
    if (!Harbek::Api::VerCodeStore::load(GlobalConfig::dataFolder(), Harbek::GlobalConfig::VerCode, &error))
        Harbek::Log::ReLog::Put(
            QStringLiteral("验证码服务设置无法读取，已按未设置处理：%1").arg(error), QStringLiteral("设置"));
    // 2. The caption.
    setWindowTitle(pname);
    // 3. Log lines also go to standard error from here on.
    Harbek::GlobalConfig::LogConsole = true;
    // 4. The site types, then the send settings: the accounts page needs the table.
    GlobalConfig::LoadRun();
    // 5. The accounts page.
    userControl_Users1->GetRun();
    // 6. To the front, with the focus.
    raise();
    activateWindow();
    m_startedUp = true;
    // 7. A job a crash cut off is offered for resuming.
    ResumeOffer::ask(this, *m_jobs);
    // 8. The campaigns' due posts go out while the window is open.
    userControl_Campaigns1->startRunner();
}

void Form1::tabControl1_SelectedIndexChanged(int index)
{
    switch (index) {
    case 0:
        userControl_Users1->GetRun();
        break;
    case 1:
        userControl_Article1->GetRun();
        break;
    case 2:
        userControl_Urls1->GetRun();
        break;
    case 3:
        userControl_Words1->GetRun();
        break;
    case 4:
        userControl_Jobs1->GetRun();
        break;
    case 5:
        userControl_Campaigns1->GetRun();
        break;
    default:
        break;
    }
}
