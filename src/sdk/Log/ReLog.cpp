#include "sdk/Log/ReLog.h"

#include "sdk/GlobalConfig.h"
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
    // The day file was refused (a symbolic link where it or the logs folder should be): the
    // lines go to standard error instead, and the warning is given once.
    bool toStderr = false;
    bool refusalWarned = false;
};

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

// Opens the day file in the logs folder, following neither when it is a symbolic link: a link
// there would add the log's lines to whatever file it leads to. Such a file is not tried
// again until the day changes; the log goes to standard error meanwhile, with one warning
// for the process. False when the file could not be opened (tried again with the next line).
bool openDayFile(FileSink &s, const QString &folder, const QString &path)
{
    using Harbek::Helper::SafeFile;
    QDir().mkpath(folder);
    const QString logs = folder + QStringLiteral("/logs");
    QString refused;
    switch (SafeFile::openForAppend(logs, path.mid(logs.size() + 1), s.file)) {
    case SafeFile::Append::Opened:
        s.toStderr = false;
        return true;
    case SafeFile::Append::Failed:
        return false;
    case SafeFile::Append::FolderIsLink:
        refused = QStringLiteral("日志文件夹 %1 是符号链接或不是文件夹").arg(QDir::toNativeSeparators(logs));
        break;
    case SafeFile::Append::FileIsLink:
        refused = QStringLiteral("日志文件 %1 是符号链接（链接的目标没有改动）").arg(QDir::toNativeSeparators(path));
        break;
    case SafeFile::Append::NotRegular:
        refused = QStringLiteral("日志文件 %1 不是普通文件").arg(QDir::toNativeSeparators(path));
        break;
    }
    s.toStderr = true;
    if (!s.refusalWarned) {
        s.refusalWarned = true;
        const QByteArray warning
            = (QStringLiteral("警告：%1，日志不会写入文件，只输出到标准错误。\n").arg(refused)).toUtf8();
        std::fwrite(warning.constData(), 1, static_cast<size_t>(warning.size()), stderr);
        std::fflush(stderr);
    }
    return true;
}

} // namespace

ReLog *ReLog::instance()
{
    static ReLog *log = new ReLog; // lives until exit; views may still be connected then
    return log;
}

void ReLog::Put(const QString &line, const QString &label)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray text = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" [") + label
        + QStringLiteral("] ") + line + QLatin1Char('\n'))
                                .toUtf8();
    qint64 seq = 0;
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
            if (path != s.openPath) {
                flushLocked(s);
                s.file.close();
                s.openPath = path;
                if (!openDayFile(s, folder, path))
                    s.openPath.clear(); // try again with the next line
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
}

} // namespace Harbek::Log
