// SIGTERM (a logout, or the console ending a companion) handed to the main
// thread: the handler only writes to a socket pair, and the event loop calls
// `onTerminate` when it reads it, so the program ends through its own quit
// path.
#pragma once

#include <functional>

class QObject;

namespace orv::app {

// Installs the SIGTERM handler once per process; `onTerminate` runs on the
// thread of `context` for each SIGTERM while `context` lives. False when the
// socket pair cannot be made.
bool handleTerminateSignal(QObject* context, std::function<void()> onTerminate);

} // namespace orv::app
