// SIGTERM (a logout, or the console ending a companion) handed to the main
// thread: the handler only writes to a socket pair, and the event loop calls
// `onTerminate` when it reads it, so the program ends through its own quit
// path.
#pragma once

#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace orv::app {

// Installs the SIGTERM handler once per process; `onTerminate` runs on the
// thread of `context` for each SIGTERM while `context` lives. False when the
// socket pair cannot be made.
bool handleTerminateSignal(QObject* context, std::function<void()> onTerminate);

// A SIGTERM before the program's main event loop runs: a quit asked then is
// lost (the application is not executing yet), so a program still
// launching, its start-up refusal alert up, would stay. Its handler hands
// such a SIGTERM here: the alert shown is closed and the request kept, and
// the program ends once its launching returns. An alert the launching
// shows after that is closed too.
class LaunchTermination {
public:
    LaunchTermination();
    ~LaunchTermination();
    // In the SIGTERM handler: true when the program is still launching (the
    // request is taken here).
    bool takeWhileLaunching();
    // Launching is over: later SIGTERMs take the program's own quit path.
    void launched();
    // A SIGTERM came while launching.
    bool requested() const { return requested_; }

private:
    bool launching_ = true;
    bool requested_ = false;
    std::unique_ptr<QTimer> sweep_; // closes the launching's later alerts
};

} // namespace orv::app
