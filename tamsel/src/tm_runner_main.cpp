#include "tamsel/tm_runner_main.h"

#include "ac_exit_status.h"
#include "ac_program_arguments.h"
#include "ac_terminate_signal.h"
#include "printqueue/pq_print_queues.h"
#include "tamsel/tm_main_controller.h"

#include <QApplication>
#include <QTimer>

namespace orv::tamsel {

int runnerMain(int argc, char** argv) {
    app::ProgramArguments arguments(argc, argv);
    QApplication app(arguments.qtArgc(), arguments.qtArgv());
    app.setQuitOnLastWindowClosed(false);

    RunnerEnvironment env;
    env.deviceUri = [](const std::string& printerId) {
        return printqueue::makersQueueDeviceURI(
                   printqueue::cupsPrintQueues(printqueue::kDefaultQueueTimeout), printerId)
            .value_or("");
    };
    MainController controller(TaskDataManager::sharedDataManager(), env);
    // SIGTERM takes the way a quit from the menu takes: asked while a run
    // goes on, at once otherwise; the finish notification follows. While
    // launching (the refusal alert up), it ends the runner once launching
    // returns.
    app::LaunchTermination launch;
    app::handleTerminateSignal(&app, [&controller, &launch] {
        if (launch.takeWhileLaunching()) {
            return;
        }
        if (controller.shouldTerminate()) {
            app::exitApplication(app::kExitSuccess);
        }
    });
    const bool launched = controller.willFinishLaunching(arguments.list());
    launch.launched();
    if (!launched || launch.requested()) {
        controller.willTerminate();
        return controller.exitStatus();
    }

    QTimer::singleShot(0, &controller, [&controller] { controller.didFinishLaunching(); });
    app::runEventLoop();
    controller.willTerminate();
    return controller.exitStatus();
}

} // namespace orv::tamsel
