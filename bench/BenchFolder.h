#pragma once

// The data folder a benchmark's jobs run in: made under POSTLOOM_BENCH_DIR, else /var/tmp
// (a disk, not a tmpfs, so every commit reaches the disk as it would on the operator's
// machine), made the program's data folder with its tables, and removed when it goes.

#include "state/GlobalConfig.h"
#include "storage/Schema.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace Bench {

class DataFolder final
{
public:
    // `name` names the folder (postloom-<name>-XXXXXX) and the benchmark in the message said
    // when it cannot be made.
    explicit DataFolder(const char *name)
        : m_base(qEnvironmentVariableIsSet("POSTLOOM_BENCH_DIR") ? qgetenv("POSTLOOM_BENCH_DIR")
                                                                 : QByteArrayLiteral("/var/tmp"))
        , m_dir(QString::fromLocal8Bit(m_base) + QStringLiteral("/postloom-") + QString::fromLatin1(name)
              + QStringLiteral("-XXXXXX"))
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "%s: cannot make a folder under %s\n", name, m_base.constData());
            return;
        }
        GlobalConfig::setDataFolder(m_dir.path());
        Schema::ensure(GlobalConfig::dbConn);
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QByteArray m_base;
    QTemporaryDir m_dir;
};

} // namespace Bench
