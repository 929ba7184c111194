#include "sdk/Log/ReLog.h"

#include "sdk/GlobalConfig.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <mutex>

namespace Harbek::Log {

namespace {

struct FileSink
{
    std::mutex mutex;
    QFile file;
    QString openPath;
};

FileSink &sink()
{
    static FileSink instance;
    return instance;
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
    {
        FileSink &s = sink();
        std::lock_guard lock(s.mutex);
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
    emit instance()->lineAdded(now, label, line);
}

void ReLog::CloseFile()
{
    FileSink &s = sink();
    std::lock_guard lock(s.mutex);
    s.file.close();
    s.openPath.clear();
}

} // namespace Harbek::Log
