/*
 * Runs the program under test as a child process, with a private home and data folder, and turns
 * its output into values a test can compare. Blocking runs feed standard input, wait for the exit
 * and collect both streams; a started child is left running in the caller's QProcess, so a test
 * can kill it midway. Both take the same environment and put the data folder ahead of the
 * arguments.
 */
#include "CliProcess.h"

#include <QDir>

QList<QStringList> CliProcess::Result::rows() const
{
    QList<QStringList> list;
    const QStringList lines = outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 to drop the header line: "job\tstate\n7\tfinished\n" gives the single row {7,
    // finished}. Empty fields stay, so column indexes hold.
    for (qsizetype i = 1; i < lines.size(); ++i)
        list.append(lines.at(i).split(QLatin1Char('\t')));
    return list;
}

CliProcess::CliProcess()
    : m_homePath(m_home.path())
{ }

QString CliProcess::executable()
{
    return QStringLiteral(POSTLOOM_EXECUTABLE);
}

QProcessEnvironment CliProcess::headless(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The display and session bus variables stay unset, so the child cannot inherit the desktop
    // session through them.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

CliProcess::Result CliProcess::run(const QStringList &args, const QByteArray &input) const
{
    return runIn(m_data.path(), args, input);
}

CliProcess::Result CliProcess::runIn(const QString &folder, const QStringList &args, const QByteArray &input) const
{
    QProcess process;
    process.setProcessEnvironment(headless(m_homePath));
    process.start(executable(), QStringList { QStringLiteral("--data"), folder } + args);
    Result result;
    if (!process.waitForStarted(30000))
        return result;
    process.write(input);
    // Sends end of file; a command reading standard input to its end would otherwise wait until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // exitCode() means nothing after a crash, so a signal death becomes -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void CliProcess::start(QProcess &process, const QStringList &args) const
{
    process.setProcessEnvironment(headless(m_homePath));
    process.start(executable(), QStringList { QStringLiteral("--data"), m_data.path() } + args);
    process.waitForStarted(30000);
    process.closeWriteChannel();
}
