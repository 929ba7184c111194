#include "sdk/Log/ReLog.h"

#include "sdk/GlobalConfig.h"

#include <QDir>
#include <QFile>

#include <QList>

#include <cstdio>
#include <deque>
#include <mutex>

namespace Harbek::Log {

namespace {

struct FileSink
{
    std::mutex mutex;
    QFile file;
    QString openPath;
    std::deque<ReLog::Entry> backlog;
    qint64 nextSeq = 1;
};

FileSink &sink()
{
    // Never destroyed: a thread that logs while the process exits must still find it.
    static FileSink *instance = new FileSink;
    return *instance;
}

QString dayFilePath(const QString &folder, const QDate &day)
{
    return folder + QStringLiteral("/logs/postloom-") + day.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");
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
                s.file.close();
                s.openPath = path;
                QDir().mkpath(folder + QStringLiteral("/logs"));
                s.file.setFileName(path);
                if (!s.file.open(QIODevice::Append | QIODevice::WriteOnly))
                    s.openPath.clear(); // try again with the next line
            }
            if (s.file.isOpen()) {
                s.file.write(text);
                s.file.flush();
            }
        }
    }
    emit instance()->lineAdded(now, label, line, seq);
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
    s.file.close();
    s.openPath.clear();
}

} // namespace Harbek::Log
