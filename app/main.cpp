/*
 * Any argument sends the process down the command-line path, whose result is the exit status;
 * without one, it builds the window application and runs the main window to its end.
 */
#include "app/commandline.h"
#include "app/vexlinapp.h"
#include "app/windowapplication.h"
#include "io/hostinfo.h"
#include "io/namelookup.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

int main(int argc, char** argv) {
    // The window and the check alike look names up with the system's resolver.
    CNameLookup::SetResolver(ResolveIPv4);
    if (argc > 1) {
        return RunCommandLine(argc, argv);
    }
    // Declared before theApp, so Qt's application object is destroyed after it.
    const auto pApp = MakeWindowApplication(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvane Systems"));
    QApplication::setApplicationName(QStringLiteral("Vexlin"));
    const QString iconPath = QStringLiteral(":/vexlin/vexlin.svg");
    if (QFile::exists(iconPath)) {
        QApplication::setWindowIcon(QIcon(iconPath));
    }
    CVexlinApp theApp;
    theApp.InitInstance();
    return 0;
}
