#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One send job at a time per data folder, whoever runs it (the window or a command): the
// job holds a lock file in the data folder for as long as it runs. The file names the
// process that holds it; a file left by a process that is gone is stale and taken over.
class JobLock final
{
public:
    // The lock file's name inside the data folder.
    static const QString &FileName();

    // Why acquire() gave no lock.
    enum class Refusal {
        None, // it gave one
        OtherJob, // another job holds it
        LockFile, // the lock file cannot be created (the data folder's permissions)
    };

    // Takes the lock of `dataFolder`. Null with `refusal` set (a message for the operator
    // that names the holder's process id) and `why` when another job holds it or the file
    // cannot be written.
    static std::unique_ptr<JobLock> acquire(const QString &dataFolder, QString *refusal, Refusal *why = nullptr);

    // Empty when no other job holds the lock of `dataFolder` at this moment, else the
    // refusal acquire() would give. For a question asked before the operator picks what to
    // send; the job itself still takes the lock through acquire().
    static QString busy(const QString &dataFolder);

    ~JobLock(); // releases the lock

    JobLock(const JobLock &) = delete;
    JobLock &operator=(const JobLock &) = delete;

private:
    explicit JobLock(const QString &path);
    QLockFile m_file;
};
