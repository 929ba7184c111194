#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real `postloom` executable as a script would: no display, no keyring, a home of
// its own (so the key file lands in a temporary folder), on one data folder.
class CliProcess final
{
public:
    struct Result
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
        QString outText() const { return QString::fromUtf8(out); }
        QString errText() const { return QString::fromUtf8(err); }
        // The TSV rows of stdout without the header line.
        QList<QStringList> rows() const;
    };

    CliProcess();

    QString dataFolder() const { return m_data.path(); }
    QString home() const { return m_home.path(); }
    QString file(const QString &name) const { return m_data.filePath(name); }

    // The environment every run gets: no DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM or session
    // bus; HOME and the XDG folders inside `home`.
    static QProcessEnvironment headless(const QString &home);

    // Runs `postloom --data <folder> args…` to its end, feeding `input` on stdin.
    Result run(const QStringList &args, const QByteArray &input = {}) const;
    Result runIn(const QString &folder, const QStringList &args, const QByteArray &input = {}) const;

    // Starts `postloom --data <folder> args…` without waiting.
    void start(QProcess &process, const QStringList &args) const;

    static QString executable();

    // A different home: another user as far as the key is concerned.
    void useHome(const QString &home) { m_homePath = home; }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_home;
    QString m_homePath;
};
