#include "ac_exit_status.h"
#include "ac_program_arguments.h"
#include "ac_terminate_signal.h"
#include "run_data_managers.h"
#include "wizmora_ui/wz_main_controller.h"

#include <QApplication>
#include <QTimer>

namespace orv::wizard {

int wizardMain(int argc, char** argv, const std::function<void(MainController&)>& launched) {
    app::ProgramArguments arguments(argc, argv);
    QApplication app(arguments.qtArgc(), arguments.qtArgv());
    app.setQuitOnLastWindowClosed(false);

    MainController controller;
    // SIGTERM (a logout, the console ending the wizard) ends an idle wizard
    // through its terminate path; during a run the progress window asks
    // first, as a quit from the menu does. Installed before the console can
    // hear of this wizard, so no SIGTERM finds the default action; while
    // launching, it ends the wizard once launching returns.
    app::LaunchTermination launch;
    app::handleTerminateSignal(&app, [&controller, &launch] {
        if (launch.takeWhileLaunching()) {
            return;
        }
        auto& status = wizmora::StatusDataManager::sharedDataManager();
        if (status.isProceeding()) {
            controller.quitAppFromMenu();
            return;
        }
        status.setCloseWindowState(false);
        controller.shouldTerminate();
    });
    const bool ready = controller.willFinishLaunching(arguments.list());
    launch.launched();
    if (!ready || launch.requested()) {
        controller.willTerminate();
        return controller.exitStatus();
    }
    if (launched) {
        launched(controller);
    }
    QTimer::singleShot(0, &controller, [&controller] { controller.didFinishLaunching(); });
    app::runEventLoop();
    controller.willTerminate();
    return controller.exitStatus();
}

} // namespace orv::wizard
