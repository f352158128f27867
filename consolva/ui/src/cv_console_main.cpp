#include "consolva_ui/cv_console_main.h"

#include "ac_apps_operator.h"
#include "ac_exit_status.h"
#include "ac_program_arguments.h"
#include "ac_terminate_signal.h"
#include "consolva_ui/cv_main_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

namespace orv::consolva {

int consoleMain(int argc, char** argv) {
    // The console takes no options; none reaches Qt either.
    app::ProgramArguments arguments(argc, argv);
    QApplication app(arguments.qtArgc(), arguments.qtArgv());
    app.setQuitOnLastWindowClosed(false);
    // The drawn console icon for the window manager's title bars and task
    // switcher (the About panel shows the same one).
    app.setWindowIcon(QIcon(QStringLiteral(":/consolva/Consolva.png")));
    ConsoleMainController controller(QVCAPrinterManager::sharedManager(), {});

    // SIGTERM and the session's end take the way a quit from the menu takes.
    app::handleTerminateSignal(&app, [&controller] {
        if (controller.applicationShouldTerminate()) {
            app::exitApplication(app::kExitSuccess);
        }
    });
    // One console per user: the bus name is the proof of the first. Claimed
    // once SIGTERM takes the quit path, so a stop right after start is clean. Without
    // a session bus nobody can tell, and the console runs alone.
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "Consolva: no session bus; companions cannot report to it\n");
    } else if (!app::AppsOperator::announceRunning()) {
        std::fprintf(stderr, "Consolva: another console runs for this user\n");
        return app::kExitAlreadyRunning;
    }

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller,
                     [&controller](QSessionManager& session) {
                         if (!controller.applicationShouldTerminate()) {
                             session.cancel();
                         }
                     });

    QTimer::singleShot(0, &controller, [&controller] {
        // A plug-in that cannot be bound ends the console when no
        // companion of it runs.
        if (!controller.applicationDidFinishLaunching()) {
            app::exitApplication(app::kExitStartFailed);
        }
    });
    const int status = app::runEventLoop();
    controller.applicationWillTerminate();
    return status;
}

} // namespace orv::consolva
