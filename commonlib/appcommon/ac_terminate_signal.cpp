#include "ac_terminate_signal.h"

#include <QApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::app {
namespace {

int g_signalPipe[2] = {-1, -1};

// Closes the modal alert shown, as its escape button answers it.
void closeShownAlert() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (QWidget* alert = QApplication::activeModalWidget()) {
            alert->close();
        }
    }
}

void onTerminateSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

bool handleTerminateSignal(QObject* context, std::function<void()> onTerminate) {
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return false;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onTerminate = std::move(onTerminate)] {
                         char byte;
                         [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
                         onTerminate();
                     });
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

LaunchTermination::LaunchTermination() = default;
LaunchTermination::~LaunchTermination() = default;

bool LaunchTermination::takeWhileLaunching() {
    if (!launching_) {
        return false;
    }
    requested_ = true;
    // The handler runs in an alert's own loop, or in a loop before one: the
    // launching then goes on to its end, each alert answered as refused.
    closeShownAlert();
    if (!sweep_) {
        sweep_ = std::make_unique<QTimer>();
        QObject::connect(sweep_.get(), &QTimer::timeout, [] { closeShownAlert(); });
        sweep_->start(50);
    }
    return true;
}

void LaunchTermination::launched() {
    launching_ = false;
    sweep_.reset();
}

} // namespace orv::app
