#include "ac_exit_status.h"

#include <QCoreApplication>

namespace orv::app {

namespace {

// Main thread only, like the event loop itself.
bool eventLoopRuns = false;

} // namespace

int runEventLoop() {
    eventLoopRuns = true;
    const int status = QCoreApplication::exec();
    eventLoopRuns = false;
    return status;
}

void exitApplication(int status) {
    // QCoreApplication::exit() outside exec() would still mark the thread's
    // loops as quitting, and every later loop (a test's modal panel) would
    // return at once.
    if (eventLoopRuns) {
        QCoreApplication::exit(status);
    }
}

} // namespace orv::app
