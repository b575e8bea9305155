// fablewick: the desktop program. Starts the engine on the default world (or
// the world named on the command line) in the main window and runs it until
// the window closes.
//
//   fablewick [/idle] [WORLD]
//
// Started with a world while another copy runs, it hands the world to that
// copy and ends.
#include <QApplication>

#include "engine/core/exit_and_defaults.h"
#include "platform/paths.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/startup_dialogs.h"
#include "shell/core/world_palettes.h"
#include "shell/dde_transport.h"
#include "shell/qt_dialog_runner.h"
#include "shell/qt_loop_host.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    UseLocaleFreeNumbers();
    QApplication::setQuitOnLastWindowClosed(true);
    CWinKMXApp::RegisterHomeFolder();
    // A world opened while the program runs goes to the running copy.
    T_COMMANDLINE line = ParseCommandLine(CommandLineText(argc, argv));
    std::string world = line.path.empty() ? std::string() : ExistingHostPath(line.path);
    if (!line.pluginMode && !world.empty() && HandWorldToRunningCopy(world)) return 0;
    QtDialogRunner runner;
    SetDialogRunner(&runner);
    SetAltKeyQuery([] { return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0; });
    gAltKeyDown = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0; };
    InstallQtLoopHost();
    CWinKMXApp app;
    int code = 0;
    if (app.InitInstance(CommandLineText(argc, argv)))
        code = app.Run();
    else
        code = app.ExitInstance();
    RunExitRoutines();
    SetDialogRunner(nullptr);
    return code;
}
