// The connecting panel as the device work drives it: the texts by which it
// tells what a worker does, its modal run, the printer search under it and
// whom its cancel button stops. Free of widgets, so the code that talks to
// printers calls it without knowing the window (ac_connect_panel.h is the
// panel itself).
#pragma once

#include <functional>

namespace orv::app {

// Whom the cancel button addresses while no search runs under the panel:
// the device work, which stops at its next step.
class ProcCancelTarget {
public:
    virtual ~ProcCancelTarget() = default;
    virtual void setProcCancelFlag(bool cancel) = 0;
};

class ConnectView {
public:
    virtual ~ConnectView() = default;
    virtual void setEndingAppResource() = 0;
    virtual void setPaperListUpdateResouce() = 0;
    virtual void setCommonConnectingResouce(bool cancellable) = 0;
    virtual void setUpdateToPrinterDataResouce() = 0;
    virtual void seSearchPrinterDataResouce() = 0;
    virtual void setCancelConnectingResouce() = 0;
    // YES runs the panel modally until it is stopped (the call returns
    // then); NO stops it. Main thread.
    virtual void setStatusConnectingPrinter(bool connecting) = 0;
    // Runs `search` on a worker thread while the panel runs modally with
    // its cancel button pressable. True when the search ended; false when
    // the user cancelled first: the search then still runs to its end in
    // the background and must not need the caller's stack.
    virtual bool searchPrinterProgress(std::function<void()> search) = 0;
    virtual void setDVKThredProcs(ProcCancelTarget* procs) = 0;
};

} // namespace orv::app
