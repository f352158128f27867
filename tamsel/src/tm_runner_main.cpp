#include "tamsel/tm_runner_main.h"

#include "run_printer_data.h"
#include "tamsel/tm_main_controller.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::tamsel {
namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int runnerMain(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    RunnerEnvironment env;
    env.deviceUri = [](const std::string& printerId) {
        return wizmora::PrinterDataManager().DeviceURI(printerId).value_or("");
    };
    MainController controller(TaskDataManager::sharedDataManager(), env);
    if (!controller.willFinishLaunching(app.arguments())) {
        controller.willTerminate();
        return 0;
    }

    // SIGTERM takes the way a quit from the menu takes: asked while a run
    // goes on, at once otherwise; the finish notification follows.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&controller] {
            char byte;
            [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
            if (controller.shouldTerminate()) {
                QCoreApplication::quit();
            }
        });
        struct sigaction action {};
        action.sa_handler = onTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }

    QTimer::singleShot(0, &controller, [&controller] { controller.didFinishLaunching(); });
    app.exec();
    controller.willTerminate();
    return 0;
}

} // namespace orv::tamsel
