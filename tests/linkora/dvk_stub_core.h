// A scripted printer behind the device-service bridge, for the paths the
// simulated printer cannot reach yet or cannot be made to fail on cue.
#pragma once

#include "DVKLibrary/dvk_core_bridge.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace dvktest {

struct StubPrinter {
    std::atomic<bool> online{true};
    std::atomic<int32_t> detailCode{0};
    std::atomic<int32_t> openError{0};      // core code of the admin start
    std::atomic<int32_t> jobStartError{0};  // core code of the job start
    std::atomic<uint64_t> takeLimit{~0ull}; // bytes a write takes at most
    std::atomic<int32_t> jobWriteError{0};
    std::atomic<int> openSessions{0};
    std::atomic<int> sessionsStarted{0}; // sessions opened since the script was installed
    std::atomic<int> openJobs{0};
    std::atomic<uint64_t> bytesWritten{0};
    std::atomic<uint32_t> lastJobPort{0};
    std::atomic<int> lastJobFlag{-1};
    std::atomic<int> operationDelayMs{0};
};

// The scripted printer of this process.
StubPrinter& stubPrinter();

// While set, making a core context on the calling thread throws
// std::bad_alloc, as when memory runs out there; other threads (a queue's
// worker) are served as usual.
void failContextAllocationsOnThisThread(bool fail);

// Puts the scripted printer behind the bridge and resets its script. A get
// answers, for the keys asked, "ComponentModel" ("StubModel") and "ServedBy"
// (the pid of the process that ran it), and under the vendor prefix
// "<prefix>.PrinterOnline", "<prefix>.PrinterDetailCode",
// "<prefix>.ComponentModel", "<prefix>.DeviceNumber" (the serial its device
// URI names after "serial=") and "<prefix>.SpectrophotometerState" (0).
void installStubCore();

} // namespace dvktest
