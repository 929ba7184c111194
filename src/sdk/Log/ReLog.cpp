#include "sdk/Log/ReLog.h"

#include "sdk/GlobalConfig.h"
#include "sdk/Helper/PlainText.h"
#include "sdk/Helper/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Harbek::Log {

namespace {

struct FileSink
{
    std::mutex mutex;
    QFile file;
    QString openPath;
    std::deque<ReLog::Entry> backlog;
    qint64 nextSeq = 1;
    QSet<QString> flushLabels;
    // Lines written to `file` but not yet flushed; the flusher thread flushes them.
    bool unflushed = false;
    std::condition_variable written;
    bool flusherStarted = false;
    // Set once the process exits: every later line is flushed as it is written.
    bool writeThrough = false;
    // The day file that could not be opened (empty while the day file opens), and when to try
    // it again: the log goes on in its other sinks meanwhile, without a try for every line.
    QString failedPath;
    std::chrono::steady_clock::time_point retryAt;
    // The day file was refused (a symbolic link where it or the logs folder should be): the
    // lines go to standard error instead until a day file opens again.
    bool toStderr = false;
};

// The sinks' own label, for the one line that says the day file cannot be written.
const QString &ownLabel()
{
    static const QString label = QStringLiteral("日志");
    return label;
}

constexpr auto RetryOpenAfter = std::chrono::minutes(1);

void flushLocked(FileSink &s)
{
    if (s.unflushed && s.file.isOpen())
        s.file.flush();
    s.unflushed = false;
}

FileSink &sink();

// Flushes what the lines of the last interval left in the buffer. It waits while nothing is
// buffered, so an idle log costs no wake-up.
void flusherLoop()
{
    FileSink &s = sink();
    std::unique_lock lock(s.mutex);
    while (true) {
        s.written.wait(lock, [&] { return s.unflushed; });
        s.written.wait_for(lock, std::chrono::milliseconds(ReLog::FlushIntervalMs), [&] { return !s.unflushed; });
        flushLocked(s);
    }
}

void flushAtExit()
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    flushLocked(s);
    s.writeThrough = true;
}

FileSink &sink()
{
    // Never destroyed: a thread that logs while the process exits must still find it. What is
    // buffered is flushed at exit; lines put later (by static destructors) are written through.
    static FileSink *instance = [] {
        auto *created = new FileSink;
        std::atexit(&flushAtExit);
        return created;
    }();
    return *instance;
}

QString dayFilePath(const QString &folder, const QDate &day)
{
    return folder + QStringLiteral("/logs/postloom-") + day.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");
}

QByteArray lineText(const QDateTime &time, const QString &label, const QString &line)
{
    return (time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" [") + label + QStringLiteral("] ")
        + line + QLatin1Char('\n'))
        .toUtf8();
}

enum class DayFile { Opened, Refused, Failed };

// Opens the day file at `path` in the logs folder, following neither when it is a symbolic
// link: a link there would add the log's lines to whatever file it leads to (Refused, with
// the reason in `why`). Failed: it could not be made or opened. Called with the sink's lock
// held.
DayFile openDayFile(FileSink &s, const QString &folder, const QString &path, QString *why)
{
    using Harbek::Helper::SafeFile;
    flushLocked(s);
    s.file.close();
    s.openPath = path;
    QDir().mkpath(folder);
    const QString logs = folder + QStringLiteral("/logs");
    switch (SafeFile::openForAppend(logs, path.mid(logs.size() + 1), s.file)) {
    case SafeFile::Append::Opened:
        return DayFile::Opened;
    case SafeFile::Append::Failed:
        *why = s.file.errorString();
        break;
    case SafeFile::Append::FolderIsLink:
        *why = QStringLiteral("日志文件夹 %1 是符号链接或不是文件夹").arg(QDir::toNativeSeparators(logs));
        s.openPath.clear();
        return DayFile::Refused;
    case SafeFile::Append::FileIsLink:
        *why = QStringLiteral("日志文件是符号链接，链接的目标没有改动");
        s.openPath.clear();
        return DayFile::Refused;
    case SafeFile::Append::NotRegular:
        *why = QStringLiteral("日志文件不是普通文件");
        s.openPath.clear();
        return DayFile::Refused;
    }
    s.openPath.clear();
    return DayFile::Failed;
}

} // namespace

ReLog *ReLog::instance()
{
    static ReLog *log = new ReLog; // lives until exit; views may still be connected then
    return log;
}

void ReLog::Put(const QString &givenLine, const QString &givenLabel)
{
    // A line may quote a service or a file: what would drive the terminal of stderr, or of
    // whoever reads the day file with cat or tail, is shown in every sink as "\x1b".
    const QString line = Helper::PlainText::shown(givenLine);
    const QString label = Helper::PlainText::shown(givenLabel);
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray text = lineText(now, label, line);
    qint64 seq = 0;
    std::optional<Entry> warning;
    {
        FileSink &s = sink();
        std::lock_guard lock(s.mutex);
        seq = s.nextSeq++;
        s.backlog.push_back({ seq, now, label, line });
        if (s.backlog.size() > BacklogSize)
            s.backlog.pop_front();
        if (GlobalConfig::LogConsole.load()) {
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
            std::fflush(stderr);
        }
        const QString folder = GlobalConfig::DataFolder();
        if (!folder.isEmpty()) {
            const QString path = dayFilePath(folder, now.date());
            const auto steady = std::chrono::steady_clock::now();
            if (path != s.openPath && (path != s.failedPath || steady >= s.retryAt)) {
                QString why;
                const DayFile opened = openDayFile(s, folder, path, &why);
                if (opened == DayFile::Opened) {
                    s.failedPath.clear();
                    s.toStderr = false;
                } else {
                    // A link is not written through: the lines go to standard error instead.
                    s.toStderr = opened == DayFile::Refused;
                    // Said once, in the sinks that still work (standard error whether or not
                    // the console is on, the views): the send ledger, not this file, is the
                    // record of a job, so the work goes on.
                    if (path != s.failedPath) {
                        const QString said
                            = QStringLiteral("警告：日志无法写入 %1（%2），%3；其余工作照常，发送记录仍写入数据库")
                                  .arg(QDir::toNativeSeparators(path), why,
                                      s.toStderr ? QStringLiteral("日志只输出到标准错误")
                                                 : QStringLiteral("此后的日志不再保存到文件"));
                        warning = Entry { s.nextSeq++, now, ownLabel(), said };
                        s.backlog.push_back(*warning);
                        if (s.backlog.size() > BacklogSize)
                            s.backlog.pop_front();
                        const QByteArray warned = lineText(now, ownLabel(), said);
                        std::fwrite(warned.constData(), 1, static_cast<size_t>(warned.size()), stderr);
                        std::fflush(stderr);
                    }
                    s.failedPath = path;
                    s.retryAt = steady + RetryOpenAfter;
                }
            }
            if (s.toStderr && !GlobalConfig::LogConsole.load()) {
                std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
                std::fflush(stderr);
            }
            if (s.file.isOpen()) {
                s.file.write(text);
                if (s.writeThrough || s.flushLabels.contains(label)) {
                    s.unflushed = true;
                    flushLocked(s);
                } else if (!s.unflushed) {
                    s.unflushed = true;
                    if (!s.flusherStarted) {
                        s.flusherStarted = true;
                        try {
                            std::thread(&flusherLoop).detach();
                        } catch (const std::system_error &) {
                            s.writeThrough = true; // no thread to flush later: every line now
                            flushLocked(s);
                        }
                    }
                    s.written.notify_one();
                }
            }
        }
    }
    emit instance()->lineAdded(now, label, line, seq);
    if (warning)
        emit instance()->lineAdded(warning->time, warning->label, warning->line, warning->seq);
}

void ReLog::FlushAt(const QString &label)
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    s.flushLabels.insert(label);
}

void ReLog::Flush()
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    flushLocked(s);
}

QList<ReLog::Entry> ReLog::Backlog()
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    return QList<Entry>(s.backlog.begin(), s.backlog.end());
}

void ReLog::CloseFile()
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    flushLocked(s);
    s.file.close();
    s.openPath.clear();
    s.failedPath.clear();
}

} // namespace Harbek::Log
