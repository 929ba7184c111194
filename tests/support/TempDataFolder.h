#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh data folder for one test: the global state, the database connection, the SDK's
// files (log, login cache) and the sealing key all point at it while it lives. The
// database with its five tables is created in it unless `withDatabase` is false.
class TempDataFolder final
{
public:
    explicit TempDataFolder(bool withDatabase = true);
    ~TempDataFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The key every test seals with unless it injects another one.
    static QByteArray testKey();
    static QByteArray otherKey();

private:
    QTemporaryDir m_dir;
};
