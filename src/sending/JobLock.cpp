#include "sending/JobLock.h"

#include <QDir>

const QString &JobLock::FileName()
{
    static const QString name = QStringLiteral("send.lock");
    return name;
}

JobLock::JobLock(const QString &path)
    : m_file(path)
{
    // A job runs for hours: its lock is never stale by age, only when its process is gone.
    m_file.setStaleLockTime(0);
}

JobLock::~JobLock()
{
    // After a failed acquire() nothing is held here, so unlock() leaves the other job's file
    // alone.
    m_file.unlock();
}

std::unique_ptr<JobLock> JobLock::acquire(const QString &dataFolder, QString *refusal, Refusal *why)
{
    const QString path = QDir(dataFolder).filePath(FileName());
    std::unique_ptr<JobLock> lock(new JobLock(path));
    if (why)
        *why = Refusal::None;
    if (lock->m_file.tryLock(0))
        return lock;
    if (why)
        *why = lock->m_file.error() == QLockFile::LockFailedError ? Refusal::OtherJob : Refusal::LockFile;
    QString message;
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->m_file.error() == QLockFile::LockFailedError && lock->m_file.getLockInfo(&pid, &host, &app))
        message = QStringLiteral("另一个发送任务正在运行（进程 %1），同一个数据文件夹一次只能运行一个发送任务。"
                                 "请等它结束或先停止它。")
                      .arg(pid);
    else if (lock->m_file.error() == QLockFile::LockFailedError)
        message = QStringLiteral("另一个发送任务正在运行，同一个数据文件夹一次只能运行一个发送任务。");
    else
        message = QStringLiteral("无法创建发送任务的锁文件 %1，请检查数据文件夹的权限。")
                      .arg(QDir::toNativeSeparators(path));
    if (refusal)
        *refusal = message;
    return nullptr;
}

QString JobLock::busy(const QString &dataFolder)
{
    QString refusal;
    // A lock taken here is released again before the answer reaches the caller, so another job may
    // still get in first.
    return acquire(dataFolder, &refusal) ? QString() : refusal;
}
