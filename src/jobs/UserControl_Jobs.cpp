#include "jobs/UserControl_Jobs.h"

#include "jobs/PostListModel.h"
#include "jobs/PostsCsv.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/ConfigFrm/EmptyStateHint.h"
#include "sdk/ConfigFrm/ListView.h"
#include "sdk/Helper/WebUrl.h"
#include "sdk/Log/ReLog.h"
#include "sending/JobPause.h"
#include "sending/JobStatus.h"
#include "sending/PostChanges.h"
#include "sending/SendJobController.h"
#include "sending/ThreadRun.h"
#include "state/GlobalConfig.h"
#include "storage/Ledger.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using Harbek::ConfigFrm::Dialogs;

namespace {

const QString kLabel = QStringLiteral("发送任务");

QString jobStateText(const QString &state)
{
    if (state == Ledger::JobState::Running)
        return QStringLiteral("正在发送");
    if (state == Ledger::JobState::Finished)
        return QStringLiteral("已完成");
    if (state == Ledger::JobState::Stopped)
        return QStringLiteral("已停止");
    if (state == Ledger::JobState::Interrupted)
        return QStringLiteral("已中断");
    return state;
}

QString localTime(const QString &stored)
{
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : stored;
}

QString jobEntry(const Ledger::Job &job, const JobStatus::Counts &counts)
{
    return QStringLiteral("任务 %1　%2　%3　成功 %4 / 共 %5 篇")
        .arg(job.id)
        .arg(localTime(job.started), jobStateText(job.state))
        .arg(counts.sent)
        .arg(counts.total);
}

std::function<bool(const QUrl &)> &urlOpener()
{
    // Handed out by reference, so setUrlOpener() replaces the function for every page at once;
    // until then the desktop's default handler opens the address.
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

const QString &UserControl_Jobs::AllStatesText()
{
    static const QString text = QStringLiteral("全部状态");
    return text;
}

qint64 UserControl_Jobs::waitsAhead(int schedule, int planned, int accountRunsLeft, int a1, int a2)
{
    // With nothing planned there is no wait left, whatever the number of accounts.
    if (planned <= 0)
        return 0;
    // Schedule 1 counts a1 for each planned post and a2 for each account that still has some: 10
    // posts over 3 accounts with a1 = 5 and a2 = 60 give 50 + 180 = 230 seconds. The other
    // schedules count a2 for each post. The factors are widened to 64 bits before multiplying, so
    // large jobs do not overflow an int.
    if (schedule == 1)
        return qint64(planned) * a1 + qint64(std::max(accountRunsLeft, 0)) * a2;
    return qint64(planned) * a2;
}

QString UserControl_Jobs::durationText(qint64 seconds)
{
    // At most two units are shown and a zero second unit is dropped: 3725 seconds give 1小时2分 (the
    // 5 seconds are left out), 3605 give 1小时, 230 give 3分50秒. Negative input counts as 0.
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    if (hours > 0)
        return minutes > 0 ? QStringLiteral("%1小时%2分").arg(hours).arg(minutes) : QStringLiteral("%1小时").arg(hours);
    if (minutes > 0)
        return rest > 0 ? QStringLiteral("%1分%2秒").arg(minutes).arg(rest) : QStringLiteral("%1分").arg(minutes);
    return QStringLiteral("%1秒").arg(rest);
}

void UserControl_Jobs::setUrlOpener(std::function<bool(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}

UserControl_Jobs::UserControl_Jobs(QWidget *parent)
    : QWidget(parent)
{
    // Paired with unwatch() in the destructor, so that each page that starts watching also ends
    // it.
    PostChanges::watch();
    InitializeComponent();
}

UserControl_Jobs::~UserControl_Jobs()
{
    PostChanges::unwatch();
}

void UserControl_Jobs::InitializeComponent()
{
    setObjectName(QStringLiteral("UserControl_Jobs"));
    comboBox_Job = new QComboBox;
    comboBox_Job->setObjectName(QStringLiteral("comboBox_Job"));
    comboBox_Job->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboBox_Job->setPlaceholderText(QStringLiteral("还没有发送任务"));
    label_State = new QLabel;
    label_State->setObjectName(QStringLiteral("label_State"));
    QFont bold = label_State->font();
    bold.setBold(true);
    label_State->setFont(bold);
    progressBar1 = new QProgressBar;
    progressBar1->setObjectName(QStringLiteral("progressBar1"));
    progressBar1->setFormat(QStringLiteral("%v / %m"));
    progressBar1->setRange(0, 1);
    progressBar1->setValue(0);
    label_Counts = new QLabel;
    label_Counts->setObjectName(QStringLiteral("label_Counts"));
    label_Time = new QLabel;
    label_Time->setObjectName(QStringLiteral("label_Time"));

    const auto makeButton = [this](const char *name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    button_Pause = makeButton("button_Pause", QStringLiteral("暂停"));
    button_Stop = makeButton("button_Stop", QStringLiteral("停止"));
    button_Retry = makeButton("button_Retry", QStringLiteral("重试失败的文章"));
    button_Export = makeButton("button_Export", QStringLiteral("导出 CSV"));
    button_Pause->setToolTip(QStringLiteral("暂停：当前文章发完后暂停，等待中的间隔立即结束；继续：接着发送"));
    button_Stop->setToolTip(QStringLiteral("停止发送任务；以后可以继续未发的文章"));
    button_Retry->setToolTip(QStringLiteral("把失败的文章重新发送一次；结果不明的文章先到网站上核对"
                                            "（找到的记为已发布，没有的重新发送），仍不明的会询问是否重发"));
    button_Export->setToolTip(QStringLiteral("把列表中的文章（按当前的状态筛选）导出为 CSV 文件"));

    comboBox_State = new QComboBox;
    comboBox_State->setObjectName(QStringLiteral("comboBox_State"));
    comboBox_State->addItem(AllStatesText(), QString());
    for (const QString &state : { Ledger::State::Planned, Ledger::State::Sending, Ledger::State::Sent,
             Ledger::State::Failed, Ledger::State::Unknown, Ledger::State::Skipped })
        comboBox_State->addItem(PostListModel::stateText(state), state);

    m_model = new PostListModel(this);
    listView1 = new Harbek::ConfigFrm::ListView(m_model);
    listView1->setObjectName(QStringLiteral("listView1"));
    listView1->setColumnWidths({ 40, 90, 80, 150, 56, 170, 150, 110 });
    // The address takes the room the window has; the time is never cut.
    listView1->setStretchColumn(PostListModel::Url);
    listView1->fitColumnTo(PostListModel::Time, QStringLiteral("0000-00-00 00:00:00"));
    new Harbek::ConfigFrm::EmptyStateHint(listView1,
        QStringLiteral("这里列出发送任务的每一篇文章和它的结果。\n"
                       "在账号页选中账号，点“开始发送”，选好文章并确认发送计划后，任务就会出现在这里。"));
    打开网址ToolStripMenuItem = new QAction(QStringLiteral("在浏览器中打开网址(&O)"), this);
    复制网址ToolStripMenuItem = new QAction(QStringLiteral("复制网址(&C)"), this);
    listView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    listView1->addAction(打开网址ToolStripMenuItem);
    listView1->addAction(复制网址ToolStripMenuItem);

    // The job on top: which one, its state and progress, its figures, the commands.
    auto *top = new QGridLayout;
    top->setContentsMargins(6, 6, 6, 0);
    auto *jobLabel = new QLabel(QStringLiteral("任务："));
    jobLabel->setBuddy(comboBox_Job);
    top->addWidget(jobLabel, 0, 0);
    top->addWidget(comboBox_Job, 0, 1);
    top->addWidget(label_State, 0, 2);
    top->addWidget(progressBar1, 0, 3);
    top->setColumnStretch(3, 1);
    auto *figures = new QHBoxLayout;
    figures->addWidget(label_Counts);
    figures->addStretch(1);
    figures->addWidget(label_Time);
    top->addLayout(figures, 1, 0, 1, 4);
    auto *commands = new QHBoxLayout;
    commands->addWidget(button_Pause);
    commands->addWidget(button_Stop);
    commands->addWidget(button_Retry);
    commands->addWidget(button_Export);
    commands->addStretch(1);
    auto *stateLabel = new QLabel(QStringLiteral("显示："));
    stateLabel->setBuddy(comboBox_State);
    commands->addWidget(stateLabel);
    commands->addWidget(comboBox_State);
    top->addLayout(commands, 2, 0, 1, 4);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(listView1, 1);

    m_update = new QTimer(this);
    m_update->setSingleShot(true);
    m_update->setInterval(UpdateIntervalMs);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);

    connect(comboBox_Job, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            showJob(comboBox_Job->itemData(index).toLongLong());
    });
    connect(comboBox_State, &QComboBox::currentIndexChanged, this, [this] { loadPosts(); });
    connect(button_Pause, &QPushButton::clicked, this, &UserControl_Jobs::button_Pause_Click);
    connect(button_Stop, &QPushButton::clicked, this, &UserControl_Jobs::button_Stop_Click);
    connect(button_Retry, &QPushButton::clicked, this, &UserControl_Jobs::button_Retry_Click);
    connect(button_Export, &QPushButton::clicked, this, &UserControl_Jobs::button_Export_Click);
    connect(listView1, &Harbek::ConfigFrm::ListView::rowActivated, this, &UserControl_Jobs::openUrlOf);
    connect(打开网址ToolStripMenuItem, &QAction::triggered, this, [this] { openUrlOf(listView1->firstSelectedRow()); });
    connect(复制网址ToolStripMenuItem, &QAction::triggered, this, [this] { copyUrlOf(listView1->firstSelectedRow()); });
    connect(m_model, &SqlListModel::loadFailed, this, [this](const QString &message) {
        Dialogs::warning(this, QStringLiteral("加载发送任务的文章失败：") + message);
    });
    // The job reports from its own thread; queued, the batches are taken on this one.
    connect(
        PostChanges::instance(), &PostChanges::pending, this, &UserControl_Jobs::scheduleUpdate, Qt::QueuedConnection);
    connect(m_update, &QTimer::timeout, this, &UserControl_Jobs::applyChanges);
    connect(m_clock, &QTimer::timeout, this, &UserControl_Jobs::refreshHeader);
    refreshHeader();
}

void UserControl_Jobs::setJobController(SendJobController *jobs)
{
    if (m_jobs)
        disconnect(m_jobs, nullptr, this, nullptr);
    m_jobs = jobs;
    if (m_jobs) {
        // The job reports from its own thread; the controller's signals come queued to this one.
        connect(m_jobs, &SendJobController::statusChanged, this, &UserControl_Jobs::scheduleUpdate);
        connect(m_jobs, &SendJobController::jobEnded, this, &UserControl_Jobs::refreshHeader);
    }
    refreshHeader();
}

bool UserControl_Jobs::ownJobRunning() const
{
    return m_jobs && m_jobs->isRunning();
}

JobStatus::Snapshot UserControl_Jobs::jobStatus() const
{
    return m_jobs ? m_jobs->snapshot() : JobStatus::Snapshot();
}

bool UserControl_Jobs::pauseRequested() const
{
    return m_jobs && m_jobs->pause().requested();
}

bool UserControl_Jobs::showsRunningJob() const
{
    if (!m_job || !ownJobRunning())
        return false;
    const JobStatus::Snapshot status = jobStatus();
    return status.running && status.jobId == m_job->id;
}

void UserControl_Jobs::GetRun()
{
    const qint64 before = shownJob();
    const QList<Ledger::Job> jobs = refillJobs();
    const JobStatus::Snapshot status = jobStatus();
    qint64 wanted = status.running && ownJobRunning() ? status.jobId : before;
    if (comboBox_Job->findData(wanted) < 0)
        wanted = comboBox_Job->count() > 0 ? comboBox_Job->itemData(0).toLongLong() : 0;
    // The list has just counted every job's posts: the one shown needs no second count.
    std::optional<Ledger::Job> job;
    for (const Ledger::Job &candidate : jobs) {
        if (candidate.id == wanted)
            job = candidate;
    }
    present(job);
}

QList<Ledger::Job> UserControl_Jobs::refillJobs()
{
    QList<Ledger::Job> jobs;
    try {
        jobs = Ledger::jobs();
    } catch (const std::exception &e) {
        Dialogs::warning(this, QStringLiteral("读取发送任务失败：") + QString::fromUtf8(e.what()));
    }
    const QSignalBlocker block(comboBox_Job);
    comboBox_Job->clear();
    m_listed.clear();
    const JobStatus::Snapshot status = jobStatus();
    for (auto it = jobs.crbegin(); it != jobs.crend(); ++it) {
        m_listed.insert(it->id, *it);
        // The window's running job with the status bar's figures, as on top of the page.
        const bool ours = status.running && status.jobId == it->id && ownJobRunning();
        comboBox_Job->addItem(jobEntry(*it, ours ? status.counts : JobStatus::Counts::of(*it)), it->id);
    }
    comboBox_Job->setCurrentIndex(comboBox_Job->findData(shownJob()));
    return jobs;
}

void UserControl_Jobs::showJob(qint64 jobId)
{
    std::optional<Ledger::Job> job;
    // An id of 0 or less, a job the ledger does not hold and a failed read all leave `job` empty,
    // and present() then clears the page.
    if (jobId > 0) {
        try {
            job = Ledger::job(jobId);
        } catch (const std::exception &e) {
            Dialogs::warning(this, QStringLiteral("读取发送任务失败：") + QString::fromUtf8(e.what()));
        }
    }
    present(std::move(job));
}

void UserControl_Jobs::present(std::optional<Ledger::Job> job)
{
    m_job = std::move(job);
    // The cached account count belongs to the job being replaced; -1 makes accountRunsLeft() count
    // again for the new one.
    m_accountRunsLeft = -1;
    {
        // The box has to follow when the job was chosen by code. Blocked, because its handler
        // calls showJob(), which would come back here.
        const QSignalBlocker block(comboBox_Job);
        comboBox_Job->setCurrentIndex(comboBox_Job->findData(shownJob()));
    }
    // Both steps read m_job, so they must come after it is set.
    loadPosts();
    refreshHeader();
}

void UserControl_Jobs::loadPosts()
{
    // Without a job, or after a failed read, the list is emptied so that it does not go on showing
    // posts of an earlier job under the new header.
    if (!m_job) {
        m_model->clear();
        return;
    }
    try {
        m_model->showJob(m_job->id, comboBox_State->currentData().toString());
    } catch (const std::exception &e) {
        m_model->clear();
        Dialogs::warning(this, QStringLiteral("加载发送任务的文章失败：") + QString::fromUtf8(e.what()));
    }
}

void UserControl_Jobs::scheduleUpdate()
{
    // A running timer is left alone rather than restarted: restarting it at each report would put
    // the update off for as long as reports keep coming. This way a burst shares one update, at
    // the latest one interval after its first report.
    if (!m_update->isActive())
        m_update->start();
}

void UserControl_Jobs::readJob()
{
    if (!m_job)
        return;
    try {
        // A job the ledger no longer returns also keeps its last figures, so m_job never becomes
        // empty here; applyChanges() dereferences it right after the call.
        if (std::optional<Ledger::Job> fresh = Ledger::job(m_job->id))
            m_job = std::move(fresh);
    } catch (const std::exception &) {
        // The figures stay as last read; the next update reads them again.
    }
}

void UserControl_Jobs::applyChanges()
{
    const PostChanges::Batch batch = PostChanges::take();
    const JobStatus::Snapshot status = jobStatus();
    // A job just started (here, or by another process that shares the ledger) is the one to
    // watch, even when it has ended by now.
    qint64 newest = 0;
    for (qint64 id : batch.jobs) {
        if (comboBox_Job->findData(id) < 0)
            newest = std::max(newest, id);
    }
    if (newest > 0) {
        refillJobs();
        showJob(status.running && comboBox_Job->findData(status.jobId) >= 0 ? status.jobId : newest);
        return;
    }
    if (m_job && batch.jobs.contains(m_job->id)) {
        // The window's running job: its figures are the snapshot's, and the rest of its row
        // does not change until it ends, so the ledger is not counted again here.
        if (!showsRunningJob() || m_job->state != Ledger::JobState::Running)
            readJob();
        try {
            if (m_model->stateShapesRows())
                m_model->refreshIds();
            else
                m_model->recordsChanged(batch.posts);
            ++m_liveUpdates;
        } catch (const std::exception &e) {
            Harbek::Log::ReLog::Put(
                QStringLiteral("发送任务的文章列表未能更新：") + QString::fromUtf8(e.what()), kLabel);
        }
    }
    // The entries of the other jobs in the list follow them: the window's running job by the
    // status bar's figures, one that changed otherwise (it ended, or another program runs
    // it) as the ledger now has it. The shown job's entry is refreshHeader's.
    const bool oursRunning = status.running && ownJobRunning();
    for (auto it = m_listed.begin(); it != m_listed.end(); ++it) {
        if (it.key() == shownJob())
            continue;
        if (oursRunning && it.key() == status.jobId) {
            it->state = Ledger::JobState::Running;
            updateEntry(*it, status.counts);
        } else if (batch.jobs.contains(it.key())) {
            try {
                if (std::optional<Ledger::Job> fresh = Ledger::job(it.key()))
                    *it = std::move(*fresh);
            } catch (const std::exception &) {
                // The entry stays as last read; the next change reads it again.
            }
            updateEntry(*it, JobStatus::Counts::of(*it));
        }
    }
    refreshHeader();
}

void UserControl_Jobs::updateEntry(const Ledger::Job &job, const JobStatus::Counts &counts)
{
    const int at = comboBox_Job->findData(job.id);
    if (at < 0)
        return;
    const QString text = jobEntry(job, counts);
    if (comboBox_Job->itemText(at) != text)
        comboBox_Job->setItemText(at, text);
}

int UserControl_Jobs::accountRunsLeft()
{
    // A count over the job's posts: read again at most every few seconds.
    const auto now = std::chrono::steady_clock::now();
    if (m_accountRunsLeft >= 0 && now - m_accountRunsRead < std::chrono::seconds(3))
        return m_accountRunsLeft;
    try {
        m_accountRunsLeft = Ledger::accountsWithPlannedPosts(m_job->id);
    } catch (const std::exception &) {
        m_accountRunsLeft = 0;
    }
    m_accountRunsRead = now;
    return m_accountRunsLeft;
}

void UserControl_Jobs::refreshHeader()
{
    const bool running = showsRunningJob();
    const bool anyRunning = ownJobRunning();
    const JobStatus::Snapshot status = jobStatus();
    const auto now = JobStatus::Clock::now();
    if (running && !m_clock->isActive())
        m_clock->start();
    else if (!running)
        m_clock->stop();
    // The job's thread outlives its last report by a moment: jobEnded refreshes again then.
    checkLaunchedEnded();

    if (!m_job) {
        label_State->setText(QStringLiteral("没有发送任务"));
        progressBar1->setRange(0, 1);
        progressBar1->setValue(0);
        label_Counts->clear();
        label_Time->clear();
        button_Pause->setText(QStringLiteral("暂停"));
        for (QPushButton *button : { button_Pause, button_Stop, button_Retry, button_Export })
            button->setEnabled(false);
        return;
    }
    const Ledger::Job &job = *m_job;
    QString state = jobStateText(job.state);
    if (running) {
        if (status.paused)
            state = QStringLiteral("已暂停");
        else if (pauseRequested())
            state = QStringLiteral("正在暂停（当前文章发完后暂停）");
        else if (status.waitUntil > now)
            state = QStringLiteral("正在发送（等待中，还剩 %1 秒）")
                        .arg(std::chrono::ceil<std::chrono::seconds>(status.waitUntil - now).count());
    } else if (job.state == Ledger::JobState::Running) {
        state = QStringLiteral("正在运行（由另一个程序发送）");
    }
    label_State->setText(state);
    // The status bar's figures while this is the window's running job (JobStatus::describe
    // words them the same way), else the ledger's as read.
    const JobStatus::Counts c = running ? status.counts : JobStatus::Counts::of(job);
    progressBar1->setRange(0, std::max(c.total, 1));
    progressBar1->setValue(c.done());
    QString counts = QStringLiteral("成功 %1　失败 %2　结果不明 %3　跳过 %4")
                         .arg(c.sent)
                         .arg(c.failed)
                         .arg(c.unknownWhen(running))
                         .arg(c.skipped);
    if (running && c.sending > 0)
        counts += QStringLiteral("　发送中 %1").arg(c.sending);
    counts += QStringLiteral("　待发 %1　（共 %2 篇）").arg(c.planned).arg(c.total);
    label_Counts->setText(counts);
    if (running) {
        Ledger::Job entry = job;
        entry.state = Ledger::JobState::Running;
        updateEntry(entry, c);
    } else {
        updateEntry(job, c);
    }

    QString time;
    if (running) {
        time = QStringLiteral("用时 %1").arg(
            durationText(std::chrono::duration_cast<std::chrono::seconds>(now - status.started).count()));
        // The waits the job was started with (a job continued later keeps them).
        const QJsonObject settings = QJsonDocument::fromJson(job.settings.toUtf8()).object();
        const int a1 = settings.value(QStringLiteral("a1")).toInt(GlobalConfig::config.a1());
        const int a2 = settings.value(QStringLiteral("a2")).toInt(GlobalConfig::config.a2());
        qint64 ahead = waitsAhead(job.schedule, c.planned, job.schedule == 1 ? accountRunsLeft() : 0, a1, a2);
        if (status.waitUntil > now)
            ahead += std::chrono::ceil<std::chrono::seconds>(status.waitUntil - now).count();
        time += QStringLiteral("　预计剩余 %1（余下的等待）").arg(durationText(ahead));
    } else {
        const QDateTime started = QDateTime::fromString(job.started, Qt::ISODate);
        const QDateTime ended = QDateTime::fromString(job.ended, Qt::ISODate);
        if (started.isValid() && ended.isValid())
            time
                = QStringLiteral("开始于 %1，用时 %2").arg(localTime(job.started), durationText(started.secsTo(ended)));
        else if (started.isValid())
            time = QStringLiteral("开始于 %1").arg(localTime(job.started));
    }
    label_Time->setText(time);

    // The commands: pause and stop act on the running job; a job that is not running can be
    // continued or have its failures retried once no other job runs.
    const bool idle = !anyRunning && job.state != Ledger::JobState::Running;
    if (running) {
        button_Pause->setText(pauseRequested() ? QStringLiteral("继续") : QStringLiteral("暂停"));
        button_Pause->setEnabled(true);
    } else {
        button_Pause->setText(job.resumable() ? QStringLiteral("继续发送") : QStringLiteral("暂停"));
        button_Pause->setEnabled(idle && job.resumable() && job.open() > 0);
    }
    button_Stop->setEnabled(running);
    // A retry also takes the posts whose fate is open: they are looked for on their services
    // first, and what stays unknown is sent again only when the operator says so.
    const int unknown = idle ? c.unknownWhen(false) : 0;
    button_Retry->setText(unknown > 0 ? QStringLiteral("重试失败和结果不明的文章") : QStringLiteral("重试失败的文章"));
    button_Retry->setEnabled(idle && (c.failed > 0 || unknown > 0));
    button_Export->setEnabled(true);
}

void UserControl_Jobs::button_Pause_Click()
{
    if (!m_job)
        return;
    if (showsRunningJob()) {
        if (pauseRequested()) {
            m_jobs->pause().release();
        } else {
            m_jobs->pause().request();
            Harbek::Log::ReLog::Put(QStringLiteral("已请求暂停：当前文章发完后暂停"), kLabel);
        }
        refreshHeader();
        return;
    }
    launch(Launched::Kind::Resume, SendJobController::resumeRequest(m_job->id));
}

void UserControl_Jobs::button_Stop_Click()
{
    if (!showsRunningJob())
        return;
    m_jobs->stop(); // cuts a wait, aborts a transfer; returns once the job has ended
    readJob();
    scheduleUpdate();
    refreshHeader();
}

void UserControl_Jobs::button_Retry_Click()
{
    if (!m_job || (m_job->failed <= 0 && m_job->unknown + m_job->sending <= 0))
        return;
    // First the failed posts, with every post whose fate is open looked for on its service
    // (found: recorded; not there: sent). What stays unknown is asked about at the end.
    launch(Launched::Kind::Retry, SendJobController::retryRequest(m_job->id, false));
}

void UserControl_Jobs::launch(Launched::Kind kind, SendJobRequest request)
{
    if (!m_jobs)
        return;
    m_launched = Launched { kind, request.jobId };
    m_jobs->launch(std::move(request));
    scheduleUpdate();
    refreshHeader();
}

void UserControl_Jobs::checkLaunchedEnded()
{
    if (!m_launched || ownJobRunning())
        return;
    const Launched launched = *m_launched;
    m_launched.reset();
    // Not inside a refresh: what comes next may be a question.
    QTimer::singleShot(0, this, [this, launched] { launchedEnded(launched); });
}

void UserControl_Jobs::launchedEnded(const Launched &launched)
{
    if (!m_jobs)
        return;
    const SendJobResult result = m_jobs->lastResult();
    if (result.jobId != launched.jobId)
        return; // another job replaced it; that one reports for itself
    if (!result.started) {
        if (!result.error.isEmpty())
            Dialogs::warning(this,
                (launched.kind == Launched::Kind::Resume ? QStringLiteral("无法继续发送任务：")
                                                         : QStringLiteral("无法重试失败的文章："))
                    + result.error);
        return;
    }
    if (launched.kind == Launched::Kind::Retry && !result.stopped && !result.ledgerFailed && result.unknown > 0)
        askAboutUnknown(launched.jobId, result.unknown);
}

void UserControl_Jobs::askAboutUnknown(qint64 jobId, int unknown)
{
    const QString text = QStringLiteral("重试已结束。任务 %1 还有 %2 篇文章结果不明：已到网站上核对过，"
                                        "仍无法确定它们是否已经发布（该网站无法查询已发文章，或查询失败）。\n\n"
                                        "重新发送：发送前再到网站上核对一次，仍无法确定的重新发送，可能重复发布。\n"
                                        "暂不发送：它们保持结果不明，可以先到网站上核对，以后再重试。")
                             .arg(jobId)
                             .arg(unknown);
    const QMessageBox::StandardButton answer = Dialogs::choose(this, text,
        { { QMessageBox::Yes, QStringLiteral("重新发送") }, { QMessageBox::No, QStringLiteral("暂不发送") } });
    if (answer != QMessageBox::Yes) {
        Harbek::Log::ReLog::Put(
            QStringLiteral("任务 %1 的 %2 篇结果不明的文章暂不重发").arg(jobId).arg(unknown), kLabel);
        return;
    }
    Harbek::Log::ReLog::Put(
        QStringLiteral("任务 %1 的 %2 篇结果不明的文章按选择重新发送").arg(jobId).arg(unknown), kLabel);
    launch(Launched::Kind::RetryUnknown, SendJobController::retryRequest(jobId, true));
}

void UserControl_Jobs::button_Export_Click()
{
    if (!m_job)
        return;
    const QString path = Dialogs::getSaveFileName(this, QStringLiteral("导出发送任务的文章"),
        QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("发送任务%1.csv").arg(m_job->id));
    // An empty path means the dialog was cancelled, so the export ends without a message.
    if (path.isEmpty())
        return;
    int rows = 0;
    QString error;
    // The model's own criteria are handed over, so the file follows the state filter and the sort
    // order on screen. The export runs within this call and the page does not respond until it is
    // done.
    if (!PostsCsv::write(path, m_model->criteria(), &rows, &error)) {
        Dialogs::warning(this, QStringLiteral("导出失败：") + error);
        return;
    }
    Harbek::Log::ReLog::Put(
        QStringLiteral("已导出发送任务 %1 的 %2 篇文章：%3").arg(m_job->id).arg(rows).arg(path), kLabel);
}

void UserControl_Jobs::openUrlOf(int row)
{
    // With nothing selected the menu commands may pass a negative row.
    if (row < 0)
        return;
    const QString url = m_model->index(row, PostListModel::Url).data(Qt::UserRole).toString();
    // Addresses come from the services' answers: only a web page is handed to the browser.
    if (!Harbek::Helper::WebUrl::isAbsoluteHttp(url))
        return;
    urlOpener()(QUrl(url.trimmed()));
}

void UserControl_Jobs::copyUrlOf(int row)
{
    if (row < 0)
        return;
    const QString url = m_model->index(row, PostListModel::Url).data(Qt::UserRole).toString();
    // Without this test, copying from a post that has no address yet would wipe what the clipboard
    // holds. The text is copied as stored, with no check for a web address, because nothing is
    // opened here.
    if (!url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}
