#include "app/Form1.h"
#include "app/Startup.h"
#include "resources/Resources.h"
#include "sdk/ConfigFrm/Dialogs.h"
#include "sdk/WebSubmit/routines/Routines.h"
#include "state/GlobalConfig.h"

#include <QApplication>

// Program.Main: prepare the data folder and the database, then run the main window.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Postloom"));
    QApplication::setApplicationDisplayName(Form1::ProductTitle());
    QApplication::setApplicationVersion(QStringLiteral(POSTLOOM_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("postloom"));
    QApplication::setWindowIcon(Properties::Resources::appIcon());
    Harbek::ConfigFrm::Dialogs::setCaption(Form1::ProductTitle());

    QString message;
    if (!Startup::prepare(GlobalConfig::chooseDataFolder(), &message)) {
        Harbek::ConfigFrm::Dialogs::error(nullptr, message);
        return 1;
    }

    Harbek::WebSubmit::RegisterRoutines();
    Form1 window;
    window.show();
    return QApplication::exec();
}
