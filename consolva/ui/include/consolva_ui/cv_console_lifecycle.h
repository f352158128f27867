// The console's start-up and shutdown steps that stand apart from its
// windows: clearing the capture files of chart print jobs whose wizard has
// gone, and the rules that decide whether the console may quit.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace orv::app {
class PrinterConnectViewController;
}

namespace orv::consolva {

using app::PrinterConnectViewController;

class QVCAPrinterManager;

// The process id a capture file's name carries ("QVCA<pid>PJob<n>_sendData.dat"),
// or -1 when the name is not one of a capture file.
int64_t captureFilePid(const std::string& name);

// Removes the capture files in `folder` whose wizard no longer runs: only
// regular files named as the wizard names them, and only when
// `processRuns(pid)` says no. A file of a wizard still printing (started
// before this console, or another user's) stays. Failures are ignored (the
// folder belongs to the driver's user); the number of files removed.
int removeLeftoverCaptureFiles(const std::string& folder,
                               const std::function<bool(int64_t)>& processRuns);
// Whether process `pid` exists (another user's counts).
bool processRuns(int64_t pid);

// What the quit rules ask about the running companions and the device.
struct QuitState {
    // A wizard (kind 0) or calibration runner (kind 1) of this user runs
    // and this console started at least one of that kind.
    std::function<bool(int kind)> companionRuns;
    QVCAPrinterManager* registry = nullptr;        // its device busy gate
    PrinterConnectViewController* panel = nullptr; // shows the quitting text
    QString workFolder;                            // removed on the way out
    // Once the quit is decided: no further device work starts and the
    // printer walk stops, so only the read under way is waited for.
    std::function<void()> stopDeviceWork;
};

// The quit rules: a running wizard ("WID019") or runner ("WID020") keeps
// the console (the companions are never told to quit); then the device work
// stops, and a held device gate shows the quitting panel until the read
// under way has ended; then the work folder is removed. True when the
// console may quit now.
bool applicationShouldTerminate(const QuitState& state);

// Shows the quitting panel until the device gate of `registry` is free
// (watched, whoever frees it); returns at once when it is free.
void waitForFreeDeviceGate(QVCAPrinterManager& registry, PrinterConnectViewController* panel);

} // namespace orv::consolva
