#include "app/Form1.h"
#include "app/Translations.h"
#include "cli/Cli.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/Helper/ProcessGuard.h"
#include "sdk/Log/ReLog.h"
#include "sending/Shutdown.h"
#include "state/GlobalConfig.h"
#include "state/Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Postloom"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POSTLOOM_VERSION));
}

} // namespace

// Program.Main: with a command, run it headless and exit; without one, prepare the data
// folder and the database, then run the main window.
int main(int argc, char *argv[])
{
    // Before anything is created or read: the data stays the user's, and no core dump
    // carries the passwords of a job away.
    Harbek::Helper::ProcessGuard::restrictNewFiles();
    Harbek::Helper::ProcessGuard::disableCoreDumps();
    // A password a command takes from its arguments is blanked there once it has been read.
    Harbek::Helper::ProcessGuard::keepArguments(argc, argv);
    const Cli::Invocation invocation = Cli::parseInvocation(argumentsOf(argc, argv));
    if (!Cli::wantsWindow(invocation)) {
        // No display is needed or touched: a QCoreApplication, never a widget.
        QCoreApplication app(argc, argv);
        nameApplication();
        return Cli::run(invocation);
    }

    QApplication app(argc, argv);
    nameApplication();
    QApplication::setApplicationDisplayName(Form1::ProductTitle());
    QApplication::setDesktopFileName(QStringLiteral("postloom"));
    QApplication::setWindowIcon(Properties::Resources::appIcon());
    Harbek::ConfigFrm::Dialogs::setCaption(Form1::ProductTitle());
    // Before any box: even a start-up failure's OK button speaks Chinese.
    const bool qtChinese = Translations::installQtChinese(&app);

    const QString folder = invocation.dataFolder.isEmpty()
        ? GlobalConfig::chooseDataFolder()
        : QDir::cleanPath(QFileInfo(invocation.dataFolder).absoluteFilePath());
    QString message;
    if (!Startup::prepare(folder, &message)) {
        Harbek::ConfigFrm::Dialogs::error(nullptr, message);
        return 1;
    }

    if (!qtChinese)
        Harbek::Log::ReLog::Put(Translations::missingMessage(), QStringLiteral("启动"));

    // The send job ends while the application and every static it uses still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &Shutdown::run);
    int status = 0;
    {
        Form1 window;
        window.show();
        status = QApplication::exec();
    }
    Shutdown::run();
    return status;
}
